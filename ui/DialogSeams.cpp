#include "ui/DialogSeams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

#include "core/Cp1251.h"
#include "core/SafeFile.h"
#include "reference/ReferenceData.h"

// A minimal attributes dialog: the institution's code and the year of issue.
bool RunSchoolLevelDialog(ReferenceData& ref, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Учреждение образования"));
  auto* code = new QSpinBox(&dialog);
  code->setRange(-1, 999999);
  code->setValue(ref.InstitutionCode);
  auto* year = new QSpinBox(&dialog);
  year->setRange(1991, 2100);
  year->setValue(std::max(ref.IssueYear, 1991));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Код учебного заведения:"), code);
  form->addRow(QStringLiteral("Год выдачи документов:"), year);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const QString text = QStringLiteral(
                             "<код учебного заведения по справочнику>\r\n%1\r\n"
                             "<актуальная год выдачи документов>\r\n%2\r\n")
                             .arg(code->value())
                             .arg(year->value());
    const Status written =
        WriteFileSafely(ref.SettingsPath(QStringLiteral("Attrib.xml")), *ToCp1251(text));
    if (!written) {
      QMessageBox::warning(&dialog, dialog.windowTitle(), written.error().message);
      return;
    }
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted) return false;
  ref.InstitutionCode = code->value();
  ref.IssueYear = year->value();
  return true;
}

std::optional<qint32> RunChangeSchoolDialog(const ReferenceData&, const SchoolQuestion&, QWidget*) {
  return std::nullopt;
}

void RunSpecOptionsDialog(ReferenceData&, QWidget* parent) {
  QMessageBox::information(parent, QStringLiteral("Специальности и квалификации"),
                           QStringLiteral("Редактор специальностей пока недоступен."));
}
