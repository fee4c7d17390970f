/*
 * Checks the window that asks for a replacement when a school name is not recognised, first on the
 * form alone and then through RunChangeSchoolDialog and its modal loop. init() puts the same five
 * rows into the shared ReferenceData before each test, so the expected lists are selections from
 * those rows. InitSchoolsList fills the list for a date, the filter button fills it again, and the
 * selected name ends as a code from NewSchoolCode() or from the dialog function. Tests of the
 * modal path queue their clicks before the call, which returns after the window has closed.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "ui/ChangeSchoolNameUnit.h"
#include "ui/DialogSeams.h"

namespace {

QByteArray Cp1251(const char* utf8) { return ToCp1251(QString::fromUtf8(utf8)).value(); }

TSchoolInfo Row(qint32 code, qint32 group, QDate from, const char* name) {
  return {code, group, from, Cp1251(name)};
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// Runs `act` on the correction window once its modal loop has started.
void WhenShown(std::function<void(TChangeSchoolForm&)> act) {
  // A zero timer fires once an event loop runs, so this waits for the modal loop that the caller
  // starts next. The lambda copies act because WhenShown has returned by then.
  QTimer::singleShot(0, [act] {
    auto* form = qobject_cast<TChangeSchoolForm*>(QApplication::activeModalWidget());
    QVERIFY(form);
    act(*form);
  });
}

}  // namespace

class ChangeSchoolFormTest : public QObject {
  Q_OBJECT

 private:
  ReferenceData m_ref;

 private Q_SLOTS:
  void init() {
    // Institution 1 was renamed on 01.09.2005; two rows carry the name "Общий колледж".
    m_ref.SetSchools({
        Row(1, 1, QDate(1990, 1, 1), "Северный институт"),
        Row(2, 1, QDate(2005, 9, 1), "Северный университет"),
        Row(3, 3, QDate(1990, 1, 1), "Общий колледж"),
        Row(4, 4, QDate(1995, 1, 1), "Общий колледж"),
        Row(5, 5, QDate(2000, 1, 1), "Новая академия"),
    });
  }

  void showsTheQuestionWithItsTexts() {
    TChangeSchoolForm form(m_ref);
    QCOMPARE(form.windowTitle(), QStringLiteral("Некорректное название учебного заведения..."));
    QCOMPARE(form.Label1->text(), QStringLiteral("ОБНАРУЖЕНО НЕСООТВЕТСТВИЕ:"));
    QCOMPARE(form.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(form.OldSchoolNameLabel->font().bold());
    QVERIFY(form.OldSchoolNameLabel->wordWrap());
    QVERIFY(form.YearLabel->font().bold());
    QCOMPARE(form.YearLabel->text(), QStringLiteral("00.00.0000"));
    QVERIFY(form.Label3->text().endsWith(
        QStringLiteral("нажмите кнопку \"Прервать\" и сообщите о сложившейся ситуации в службу "
                       "сопровождения.")));
    QVERIFY(form.Label4->text().endsWith(QStringLiteral("нажмите кнопку \"Заменить\"")));
    QCOMPARE(form.SchoolListDate(), QDate(1991, 1, 1));
    QCOMPARE(form.SchoolCB->count(), 0);
    form.SetOldSchoolName(Cp1251("Старое имя"));
    QCOMPARE(form.OldSchoolNameLabel->text(), QStringLiteral("Старое имя"));
  }

  void legacyListIsForTheDateOfIssueBothEndsIncluded() {
    TChangeSchoolForm form(m_ref);
    form.InitSchoolsList(QDate(2005, 9, 1));
    // 01.09.2005 is the first day of row 2, and row 1, which it replaces, is still offered on that
    // day. Codes 3 and 4 share a name, so five rows give four items.
    QCOMPARE(
        Items(form.SchoolCB),
        (QStringList{QStringLiteral("Новая академия"), QStringLiteral("Общий колледж"),
                     QStringLiteral("Северный институт"), QStringLiteral("Северный университет")}));
    QCOMPARE(form.SchoolCB->currentIndex(), -1);
    // The filter keeps the date and is case-sensitive.
    form.FilterEdit->setText(QStringLiteral("Северный"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.SchoolCB->count(), 2);
    form.FilterEdit->setText(QStringLiteral("северный"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.SchoolCB->count(), 0);
  }

  void mergeListIsEmptyUntilTheFilter() {
    TChangeSchoolForm form(m_ref);
    QCOMPARE(form.SchoolCB->count(), 0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The form keeps its default date 01.01.1991 here. Rows 2, 4 and 5 start in 2005, 1995 and
    // 2000, which leaves rows 1 and 3 for an empty filter.
    QCOMPARE(Items(form.SchoolCB),
             (QStringList{QStringLiteral("Общий колледж"), QStringLiteral("Северный институт")}));
    form.FilterEdit->setText(QStringLiteral("нет такого"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.SchoolCB->count(), 0);
  }

  void replaceNeedsASelectionAndTakesTheLastRowOfTheName() {
    TChangeSchoolForm form(m_ref);
    form.InitSchoolsList(QDate(2001, 1, 1));
    form.show();
    QTest::mouseClick(form.ChangeSchoolNameButton, Qt::LeftButton);  // nothing selected
    QVERIFY(form.isVisible());
    QCOMPARE(form.NewSchoolCode(), -1);
    form.SchoolCB->setCurrentIndex(form.SchoolCB->findText(QStringLiteral("Общий колледж")));
    QTest::mouseClick(form.ChangeSchoolNameButton, Qt::LeftButton);
    QCOMPARE(form.result(), int(TChangeSchoolForm::Replace));
    // Rows 3 and 4 have both started by 01.01.2001 under the one name in the list, so the text
    // alone cannot tell them apart; the later row, code 4, wins.
    QCOMPARE(form.NewSchoolCode(), 4);
  }

  void legacyCallerGetsTheChosenCode() {
    SchoolQuestion question{Cp1251("Сев. институт"), QDate(2005, 9, 1), "01.09.2005"};
    WhenShown([](TChangeSchoolForm& form) {
      QCOMPARE(form.OldSchoolNameLabel->text(), QStringLiteral("Сев. институт"));
      QCOMPARE(form.YearLabel->text(), QStringLiteral("01.09.2005"));
      QCOMPARE(form.SchoolCB->count(), 4);
      form.SchoolCB->setCurrentIndex(
          form.SchoolCB->findText(QStringLiteral("Северный университет")));
      form.ChangeSchoolNameButton->click();
    });
    // The stored name differs from both names of the institution, so the code 2 can come only from
    // the selection made in the window.
    QCOMPARE(RunChangeSchoolDialog(m_ref, question, nullptr), std::optional<qint32>(2));
  }

  void mergeCallerAbortsWithNothing() {
    // Without a date the list starts empty and the label keeps its zero placeholder; an abort
    // comes back as nullopt, not as a code.
    SchoolQuestion question{Cp1251("Неизвестный вуз"), std::nullopt, {}};
    WhenShown([](TChangeSchoolForm& form) {
      QCOMPARE(form.YearLabel->text(), QStringLiteral("00.00.0000"));
      QCOMPARE(form.SchoolCB->count(), 0);
      form.BreakOperationButton->click();
    });
    QCOMPARE(RunChangeSchoolDialog(m_ref, question, nullptr), std::nullopt);
  }
};

QTEST_MAIN(ChangeSchoolFormTest)
#include "tst_changeschool.moc"
