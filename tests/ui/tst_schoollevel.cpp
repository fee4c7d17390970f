/*
 * Checks the dialog that picks the institution and the issue year against a small made-up list of
 * institutions. Qt Test calls init() ahead of each test slot, which rebuilds the reference data
 * and the scripted host; the test then makes its own form over them, drives the widgets directly
 * and reads back the lists, the label, the recorded messages and the settings file. The form
 * writes its result into the same ReferenceData, so a test sets InstitutionCode and IssueYear
 * before making the form and can compare them after OK.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"
#include "ui/SchoolLevelUnit.h"

namespace {

// The date is the day the name comes into force. The literals are read as UTF-8 and stored as
// Windows-1251, so a name must stay within that code page for value() to have a result.
TSchoolInfo Row(qint32 code, qint32 group, int y, int m, int d, const char* name) {
  return {code, group, QDate(y, m, d), ToCp1251(QString::fromUtf8(name)).value()};
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

}  // namespace

class SchoolLevelFormTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  ScriptedHost m_host;
  // Fixes the last entry of the year list at 2009, whatever day the tests run.
  const QDate m_today{2009, 3, 15};

  QString AttribPath() const { return m_ref->SettingsPath(QStringLiteral("Attrib.xml")); }

 private Q_SLOTS:
  void init() {
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("Files"));
    // m_dir lives as long as the test object, so a settings file written by one test would still
    // be there for the next, and cancelWritesNothing expects none.
    QFile::remove(m_dir.filePath(QStringLiteral("Files/VUZAttrib.xml")));
    m_ref = std::make_unique<ReferenceData>(m_dir.path());
    // Institution 1 was renamed on 01.07.2005.
    m_ref->SetSchools({
        Row(1, 1, 1990, 1, 1, "Северный институт"),
        Row(2, 1, 2005, 7, 1, "Северный университет"),
        Row(3, 3, 1990, 1, 1, "Академия искусств"),
        Row(4, 4, 2006, 9, 1, "Восточная академия"),
    });
    m_ref->InstitutionCode = 2;
    m_ref->IssueYear = 2005;
    m_host = ScriptedHost();
  }

  void opensWithTheYearsOfTheClockAndTheInstitutionSelected() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    QCOMPARE(form.windowTitle(), QStringLiteral("Атрибуты учебного заведения"));
    // 1991 to 2009 inclusive is 2009 - 1991 + 1 = 19 entries, so the last index is 18.
    QCOMPARE(form.Year_CB->count(), 19);
    QCOMPARE(form.Year_CB->itemText(0), QStringLiteral("1991"));
    QCOMPARE(form.Year_CB->itemText(18), QStringLiteral("2009"));
    QCOMPARE(form.Year_CB->currentText(), QStringLiteral("2005"));
    // The year of the change shows both names.
    QCOMPARE(Items(form.SchoolName_CB),
             (QStringList{QStringLiteral("Академия искусств"), QStringLiteral("Северный институт"),
                          QStringLiteral("Северный университет")}));
    QCOMPARE(form.SchoolName_CB->currentText(), QStringLiteral("Северный университет"));
    // No later row of group 1 ends this name, so its period runs to 01.01.2100.
    QCOMPARE(form.Label1->text(),
             QStringLiteral("Период выдачи документов: с 01.07.2005 по 01.01.2100"));
  }

  void typedYearRebuildsOnlyWhenComplete() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    const QStringList before = Items(form.SchoolName_CB);
    // Neither the emptied box nor "200" may touch the list; the fourth digit makes it 2007 and
    // sets off the rebuild.
    form.Year_CB->lineEdit()->clear();
    QTest::keyClicks(form.Year_CB->lineEdit(), QStringLiteral("200"));
    QCOMPARE(Items(form.SchoolName_CB), before);
    QTest::keyClicks(form.Year_CB->lineEdit(), QStringLiteral("7"));
    QCOMPARE(Items(form.SchoolName_CB),
             (QStringList{QStringLiteral("Академия искусств"), QStringLiteral("Восточная академия"),
                          QStringLiteral("Северный университет")}));
    // The rebuild goes to the first entry, although Северный университет, selected before, is
    // still listed at index 2.
    QCOMPARE(form.SchoolName_CB->currentIndex(), 0);
    // Choosing from the list rebuilds too; a year before 1991 lists every row.
    form.Year_CB->setEditText(QStringLiteral("1985"));
    QCOMPARE(form.SchoolName_CB->count(), 4);
  }

  void pickingANameShowsItsPeriod() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    form.SchoolName_CB->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test sends it itself.
    Q_EMIT form.SchoolName_CB->activated(1);
    // Row 1 ends on the day row 2 of the same group begins.
    QCOMPARE(form.Label1->text(),
             QStringLiteral("Период выдачи документов: с 01.01.1990 по 01.07.2005"));
  }

  void filterNeedsTheWholeYearAndLeavesNothingSelected() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    const QString label = form.Label1->text();
    QTest::mouseClick(form.FilterButton, Qt::LeftButton);
    // Neither Северный name covers 2005 from January to December: one stops and the other starts
    // on 01.07.2005. Академия искусств, in force since 1990 with no successor, does.
    QCOMPARE(Items(form.SchoolName_CB), QStringList{QStringLiteral("Академия искусств")});
    QCOMPARE(form.SchoolName_CB->currentIndex(), -1);
    QCOMPARE(form.Label1->text(), label);

    form.FilterEdit->setText(QStringLiteral("нет такого"));
    QTest::mouseClick(form.FilterButton, Qt::LeftButton);
    QCOMPARE(form.SchoolName_CB->count(), 0);
    form.FilterEdit->setText(QStringLiteral("\u2192"));  // no Windows-1251 form: no match
    QTest::mouseClick(form.FilterButton, Qt::LeftButton);
    QCOMPARE(form.SchoolName_CB->count(), 0);
    QVERIFY(m_host.messages.isEmpty());
  }

  // Enter in the filter box filters and leaves the dialog open: OK is not pressed with it.
  void enterInTheFilterBoxOnlyFilters() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    form.show();
    form.FilterEdit->setFocus();
    form.FilterEdit->setText(QStringLiteral("Академия"));
    QTest::keyClick(form.FilterEdit, Qt::Key_Return);
    QCOMPARE(Items(form.SchoolName_CB), QStringList{QStringLiteral("Академия искусств")});
    QVERIFY(form.isVisible());
    // Rejected is also the result of a dialog that has not been closed yet, so it takes
    // isVisible() as well to show that Enter closed nothing.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(m_host.messages.isEmpty());
    QVERIFY(!QFile::exists(AttribPath()));
  }

  // The institution's whole name shows in the box and in its drop-down list.
  void longInstitutionNameShowsWhole() {
    const char* longName =
        "Учреждение образования \"Северо-Западный государственный ордена Трудового Красного "
        "Знамени технологический университет\"";
    // SetSchools() replaces the whole list, so the long name is added to a copy of the rows from
    // init().
    QList<TSchoolInfo> rows = m_ref->Schools();
    rows.append(Row(5, 5, 1990, 1, 1, longName));
    m_ref->SetSchools(rows);
    m_ref->InstitutionCode = 5;
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    form.show();
    QCOMPARE(form.SchoolName_CB->currentText(), QString::fromUtf8(longName));
    const int textWidth =
        form.SchoolName_CB->fontMetrics().horizontalAdvance(QString::fromUtf8(longName));
    // The comparison is strict because the frame and the arrow of the box need room beside the
    // text. On failure both widths are printed.
    QVERIFY2(
        form.SchoolName_CB->width() > textWidth,
        qPrintable(QStringLiteral("%1 <= %2").arg(form.SchoolName_CB->width()).arg(textWidth)));
    QVERIFY(form.SchoolName_CB->view()->minimumWidth() > textWidth);
  }

  void okWritesFourLinesAndRefreshes() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    int refreshed = 0;
    form.SetOnApplied([&] { ++refreshed; });
    form.Year_CB->setEditText(QStringLiteral("2008"));
    // The new year has rebuilt the list, so the entry is looked up by its text. OK goes by the
    // current index; no activated() is needed.
    form.SchoolName_CB->setCurrentIndex(
        form.SchoolName_CB->findText(QStringLiteral("Академия искусств")));
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(refreshed, 1);
    // Caption, value, caption, value, each ended by CRLF and encoded in Windows-1251. The 3 is the
    // code of Академия искусств, not its place in the box.
    QCOMPARE(ReadBytes(AttribPath()),
             ToCp1251(QStringLiteral("<код учебного заведения по справочнику>\r\n3\r\n"
                                     "<актуальная год выдачи документов>\r\n2008\r\n"))
                 .value());
    QCOMPARE(m_ref->InstitutionCode, 3);
    QCOMPARE(m_ref->IssueYear, 2008);
  }

  void okIsRefusedWithoutAnInstitutionOrAWholeYear() {
    // Known content, so that a refused OK that still wrote the file would show.
    WriteBytes(AttribPath(), "previous");
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    int refreshed = 0;
    form.SetOnApplied([&] { ++refreshed; });
    form.show();
    QTest::mouseClick(form.FilterButton, Qt::LeftButton);  // leaves nothing selected
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QCOMPARE(m_host.messages.size(), 1);

    form.Year_CB->setEditText(QStringLiteral("2007"));  // a new year selects again
    QCOMPARE(form.SchoolName_CB->currentIndex(), 0);
    // Four characters but not a number, so length alone does not make a whole year. An institution
    // is selected again by now, which leaves the year as the reason for refusal.
    form.Year_CB->setEditText(QStringLiteral("20a5"));
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QCOMPARE(m_host.messages.size(), 2);
    QVERIFY(m_host.messages[1].contains(QStringLiteral("20a5")));

    QVERIFY(form.isVisible());
    QCOMPARE(refreshed, 0);
    QCOMPARE(ReadBytes(AttribPath()), QByteArray("previous"));
    QCOMPARE(m_ref->InstitutionCode, 2);
    QCOMPARE(m_ref->IssueYear, 2005);
  }

  void cancelWritesNothing() {
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    form.show();
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(AttribPath()));
  }

  void emptyListSaysNoInstitutionIsInForce() {
    // The one row starts in 2006, so 1995 has nothing to list and InstitutionCode 2 from init()
    // matches no row.
    m_ref->IssueYear = 1995;
    m_ref->SetSchools({Row(4, 4, 2006, 9, 1, "Восточная академия")});
    TSchoolLevelForm form(*m_ref, m_host, m_today);
    QCOMPARE(form.SchoolName_CB->count(), 0);
    QVERIFY(form.Label1->text().contains(QStringLiteral("1995")));
  }
};

QTEST_MAIN(SchoolLevelFormTest)
#include "tst_schoollevel.moc"
