#include "ui/DialogSeams.h"

#include <QDate>

#include "reference/ReferenceData.h"
#include "ui/SchoolLevelUnit.h"
#include "ui/SpecOptionsUnit.h"

bool RunSchoolLevelDialog(ReferenceData& ref, Host& host, QWidget* parent) {
  TSchoolLevelForm form(ref, host, QDate::currentDate(), parent);
  return form.exec() == QDialog::Accepted;
}

// Until the correction dialog is part of the program, the question is answered "Прервать".
std::optional<qint32> RunChangeSchoolDialog(const ReferenceData&, const SchoolQuestion&, QWidget*) {
  return std::nullopt;
}

void RunSpecOptionsDialog(ReferenceData& ref, Host& host, QWidget* parent) {
  TSpecOptionsForm form(ref, host, parent);
  form.exec();
}
