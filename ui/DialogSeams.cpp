/*
 * Each function blocks in exec() on a form built on the stack and, where the caller needs an
 * answer, turns the result into a plain value before the form is destroyed.
 */
#include "ui/DialogSeams.h"

#include <QDate>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "ui/ChangeSchoolNameUnit.h"
#include "ui/SchoolLevelUnit.h"
#include "ui/SpecOptionsUnit.h"

bool RunSchoolLevelDialog(ReferenceData& ref, Host& host, QWidget* parent) {
  TSchoolLevelForm form(ref, host, QDate::currentDate(), parent);
  return form.exec() == QDialog::Accepted;
}

std::optional<qint32> RunChangeSchoolDialog(const ReferenceData& ref,
                                            const SchoolQuestion& question, QWidget* parent) {
  TChangeSchoolForm form(ref, parent);
  if (question.issueDate) form.InitSchoolsList(*question.issueDate);
  form.SetOldSchoolName(question.oldSchoolName);
  if (!question.issueDateText.isEmpty()) form.SetYearText(FromCp1251(question.issueDateText));
  // Any result other than Replace counts as no answer, and the code is read only after Replace.
  if (form.exec() != TChangeSchoolForm::Replace) return std::nullopt;
  return form.NewSchoolCode();
}

void RunSpecOptionsDialog(ReferenceData& ref, Host& host, QWidget* parent) {
  TSpecOptionsForm form(ref, host, parent);
  form.exec();
}
