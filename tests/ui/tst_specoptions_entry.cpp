// From a first start without an attributes file to specialities offered in the record entry
// dialog: the attributes dialog at loading, the editor building the list from the sample
// workbook, and the entry dialog refreshed after each.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/Cp1251.h"
#include "core/Register.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"
#include "ui/EditDiplomUnit.h"
#include "ui/SchoolLevelUnit.h"
#include "ui/SpecOptionsUnit.h"

namespace {

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// The first entry whose text starts with the code and a space is taken.
void Choose(QComboBox* box, const QString& codePrefix) {
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).startsWith(codePrefix + QLatin1Char(' '))) {
      box->setCurrentIndex(i);
      // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
      // hand for slots connected to it.
      Q_EMIT box->activated(i);
      return;
    }
  }
  QFAIL(qPrintable(QStringLiteral("no entry ") + codePrefix));
}

}  // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end of the file, or the slots have no
// meta-object.
class SettingsToEntryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstStartThenSpecialitiesReachTheEntryDialog() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    // Without Attrib.xml loading has to ask the host; without spec.xml the entry dialog starts
    // with no specialities.
    QFile::remove(ref.SettingsPath(QStringLiteral("Attrib.xml")));
    QFile::remove(ref.SettingsPath(QStringLiteral("spec.xml")));
    ScriptedHost host;
    QString chosenName;
    // Called while LoadReferenceData runs. The form is not executed: the click runs its handler
    // directly, and result() then tells whether it was accepted. The typed 2008 differs from the
    // year of the date passed in.
    host.attributesDialog = [&](ReferenceData& r) {
      TSchoolLevelForm form(r, host, QDate(2009, 5, 1));
      form.Year_CB->setEditText(QStringLiteral("2008"));
      form.SchoolName_CB->setCurrentIndex(form.SchoolName_CB->count() - 1);
      chosenName = form.SchoolName_CB->currentText();
      form.SpeedButton1->click();
      return form.result() == QDialog::Accepted;
    };
    QVERIFY(LoadReferenceData(ref, host, MissingAttributes::AskHost).ok());
    QCOMPARE(host.attributeDialogs, 1);
    QVERIFY(QFile::exists(ref.SettingsPath(QStringLiteral("Attrib.xml"))));
    QCOMPARE(ref.IssueYear, 2008);

    Register reg;
    TEditDiplomForm entry(ref, reg, host);
    QCOMPARE(entry.SchoolNameLabel->text(), chosenName);
    QCOMPARE(entry.YearEnd_CB->currentText(), QStringLiteral("2008"));
    QCOMPARE(entry.SName_CB->count(), 0);  // no speciality list yet; the entry dialog says so
    // Dropped here so that the check after saving sees only messages raised from the editor on.
    host.messages.clear();

    TSpecOptionsForm editor(ref, host);
    // The callback holds entry by reference; entry is declared first and so outlives the editor.
    editor.SetOnSaved([&] { entry.InitVariables(); });
    Choose(editor.ComboBox1, QStringLiteral("1-40 01 01"));
    Choose(editor.ComboBox2, QStringLiteral("1-40 01 01 02"));
    // Moves ComboBox1 off the first speciality; both must still be in the saved list.
    Choose(editor.ComboBox1, QStringLiteral("1-24 01 02"));
    editor.Button2->click();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY2(host.messages.isEmpty(), qPrintable(host.messages.join(u'|')));

    // Compares the whole list, order included; the two checks below ask only for membership.
    QCOMPARE(Items(entry.SName_CB),
             (QStringList{QStringLiteral("Правоведение"),
                          QStringLiteral("Программное обеспечение информационных технологий")}));
    QVERIFY(Items(entry.Specialization_CB).contains(QStringLiteral("Веб-технологии")));
    QVERIFY(Items(entry.Kw_CB).contains(QStringLiteral("Инженер-программист")));
  }
};

QTEST_MAIN(SettingsToEntryTest)
#include "tst_specoptions_entry.moc"
