#include "ui/DialogSeams.h"

#include <QApplication>
#include <QDate>
#include <QInputDialog>
#include <QMessageBox>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "ui/ChangeSchoolNameUnit.h"
#include "ui/GuiHost.h"
#include "ui/SchoolLevelUnit.h"
#include "ui/SpecOptionsUnit.h"

namespace {

// The messages and input boxes of a settings window, centred on that window.
class DialogHost : public GuiHost {
 public:
  // Until the window exists, boxes are centred on `parent`.
  explicit DialogHost(QWidget* parent) : m_dialog(parent) {}
  void SetDialog(QWidget* dialog) { m_dialog = dialog; }

  void Message(const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), BoxText(text),
                    QMessageBox::Ok, m_dialog);
    box.exec();
  }
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override {
    QInputDialog dialog(m_dialog);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  }

 private:
  QWidget* m_dialog;
};

}  // namespace

bool RunSchoolLevelDialog(ReferenceData& ref, QWidget* parent) {
  DialogHost host(parent);
  TSchoolLevelForm form(ref, host, QDate::currentDate(), parent);
  host.SetDialog(&form);
  return form.exec() == QDialog::Accepted;
}

std::optional<qint32> RunChangeSchoolDialog(const ReferenceData& ref,
                                            const SchoolQuestion& question, QWidget* parent) {
  TChangeSchoolForm form(ref, parent);
  if (question.issueDate) form.InitSchoolsList(*question.issueDate);
  form.SetOldSchoolName(question.oldSchoolName);
  if (!question.issueDateText.isEmpty()) form.SetYearText(FromCp1251(question.issueDateText));
  if (form.exec() != TChangeSchoolForm::Replace) return std::nullopt;
  return form.NewSchoolCode();
}

void RunSpecOptionsDialog(ReferenceData& ref, QWidget* parent) {
  DialogHost host(parent);
  TSpecOptionsForm form(ref, host, parent);
  host.SetDialog(&form);
  form.exec();
}
