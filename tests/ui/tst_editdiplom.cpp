// The record entry dialog on its own: the Enter chain, the key filters, the capitalisation of
// the names, the speciality lists and the checks on OK.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/Cp1251.h"
#include "core/Register.h"
#include "editing/RecordCommands.h"
#include "reference/ReferenceData.h"
#include "tests/support/ScriptedHost.h"
#include "ui/EditDiplomUnit.h"

namespace {

RecordLine Line(const QString& withBars) {
  // The text is converted first and the bars are replaced afterwards, so test records can be read
  // in the source while the result holds the real separator. A field that itself contains a bar
  // cannot be written this way.
  QByteArray line = Cp1251Text(withBars);
  line.replace('|', kFieldSeparator);
  return line;
}

// Lines out of order, a repeated speciality, an empty specialisation, "-" for none.
const char* const kSpecFile =
    "1-25~Экономика~Финансы~Экономист\r\n"
    "1-24~Право~-~Юрист\r\n"
    "1-25-01~Экономика~Аудит~Экономист; аудитор\r\n"
    "1-25-02~Экономика~~Экономист\r\n";

// Types a text into a widget one key at a time, as the keyboard would.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // The key code is the same for all characters, so a widget can tell them apart only by the
    // event's text. sendEvent delivers at once, which lets a test read the field right after the
    // call.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

QStringList L(std::initializer_list<const char*> utf8) {
  QStringList out;
  for (const char* t : utf8) out.append(QString::fromUtf8(t));
  return out;
}

bool HasFocus(QWidget* control) {
  // A combo box or date field may hold the focus in an inner editor, so a focused descendant
  // counts as well. With no focused widget the answer is false.
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == control || control->isAncestorOf(focus));
}

QStringList Items(const QComboBox* box) {
  QStringList out;
  for (int k = 0; k < box->count(); ++k) out.append(box->itemText(k));
  return out;
}

}  // namespace

// Each test gets a new form over a small reference folder, an empty register and a host that
// records messages instead of showing them. Tests prepare the form, act on its widgets, and then
// compare the widgets, the dialog result and the host's messages. Focus tests call ShowForm()
// first.
class TstEditDiplom : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  Register m_reg;
  ScriptedHost m_host;
  // The form keeps working with the register and the host after construction: okRunsTheChecks sets
  // DuplicateKeys later and reads new messages. It is declared last, so it is also destroyed
  // before the objects it was given.
  std::unique_ptr<TEditDiplomForm> m_form;

  void WriteSpecFile(const QByteArray& content) {
    // The temporary folder is shared by all tests of the run, so the file is truncated and written
    // anew. It closes when f goes out of scope, before init() builds the form that reads it.
    QFile f(m_ref->SettingsPath(QStringLiteral("spec.xml")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }

  void ShowForm() {
    m_form->show();
    // QApplication::focusWidget() gives nothing useful until the window is active, so the focus
    // and key tests wait for that here.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
  }

  // A complete, valid entry of a new record.
  void FillValidEntry() {
    // This call empties the personal fields and must come first, or it would wipe the values set
    // below. The result passes the checks on OK: the number has five digits and 2002 lies before
    // 2007. A test then spoils one field at a time.
    m_form->PrepareForNewRecord();
    m_form->DType_CB->setCurrentIndex(0);
    m_form->RegNo_Edit->setText(QStringLiteral("17"));
    m_form->F_Edit->setText(QStringLiteral("Иванов"));
    m_form->I_Edit->setText(QStringLiteral("Иван"));
    m_form->O_Edit->setText(QStringLiteral("Иванович"));
    m_form->DSeria_Edit->setText(QStringLiteral("АБ"));
    m_form->DNum_Edit->setText(QStringLiteral("12345"));
    m_form->IssDate_C->setDate(QDate(2007, 6, 30));
    m_form->YearBegin_CB->setEditText(QStringLiteral("2002"));
    m_form->YearEnd_CB->setEditText(QStringLiteral("2007"));
    m_form->SName_CB->setEditText(QStringLiteral("Экономика"));
    m_form->Specialization_CB->setEditText(QStringLiteral("Финансы"));
    m_form->Kw_CB->setEditText(QStringLiteral("Экономист"));
  }

 private Q_SLOTS:
  void init() {
    // WriteSpecFile opens its file for writing but creates no folder, so the folder is made first.
    // The speciality file must in turn exist before the form, whose constructor already reads it.
    QDir(m_dir.path()).mkpath(QStringLiteral("Files"));
    m_ref = std::make_unique<ReferenceData>(m_dir.path());
    m_ref->DocumentTypes = {{1, Cp1251Text(QStringLiteral("Диплом о высшем образовании"))},
                            {2, Cp1251Text(QStringLiteral("Дубликат диплома"))},
                            {3, Cp1251Text(QStringLiteral("Диплом магистра"))}};
    m_ref->EducationLevels = {{1, Cp1251Text(QStringLiteral("Высшее"))},
                              {2, Cp1251Text(QStringLiteral("Среднее специальное"))}};
    m_ref->SetSchools({{305, 305, QDate(1995, 9, 1), Cp1251Text(QStringLiteral("Университет"))}});
    m_ref->InstitutionCode = 305;
    m_ref->IssueYear = 2007;
    WriteSpecFile(Cp1251Text(QString::fromUtf8(kSpecFile)));
    m_reg = Register();
    m_reg.CreateLists();
    m_host = ScriptedHost();
    m_form = std::make_unique<TEditDiplomForm>(*m_ref, m_reg, m_host);
  }
  // The form must go before the next init() replaces m_ref, because it was built on the old
  // object.
  void cleanup() { m_form.reset(); }

  void initVariablesSetsDefaults() {
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Поля документа"));
    // No test code has called InitVariables at this point; the constructor alone must have
    // produced these defaults.
    QCOMPARE(m_form->DType_CB->currentIndex(), 0);
    QCOMPARE(Items(m_form->DType_CB).size(), 3);
    QCOMPARE(m_form->EduLevel_CB->currentText(), QStringLiteral("Высшее"));
    QCOMPARE(m_form->YearEnd_CB->currentText(), QStringLiteral("2007"));
    // With IssueYear 2007 the study ends in 2007 and begins five years earlier, in 2002. The begin
    // list stops one year before the issue year and the end list one year after it, at 2006 and
    // 2008.
    QCOMPARE(m_form->YearBegin_CB->currentText(), QStringLiteral("2002"));
    QCOMPARE(Items(m_form->YearBegin_CB).first(), QStringLiteral("1991"));
    QCOMPARE(Items(m_form->YearBegin_CB).last(), QStringLiteral("2006"));
    QCOMPARE(Items(m_form->YearEnd_CB).last(), QStringLiteral("2008"));
    QCOMPARE(m_form->IssDate_C->date(), QDate(2007, 3, 1));
    QCOMPARE(m_form->IssDate_C->text(), QStringLiteral("01.03.2007"));
    QCOMPARE(m_form->PasportEdit->text(), QStringLiteral("Не установлен"));
    QCOMPARE(m_form->SchoolNameLabel->text(), QStringLiteral("Университет"));
    QVERIFY(m_host.messages.isEmpty());
    // Each field's caption, exactly as written, names its field.
    const QList<std::pair<QWidget*, const char*>> captions = {
        {m_form->DType_CB, "Тип документа об образовании:"},
        {m_form->EduLevel_CB, "Уровень образования:"},
        {m_form->RegNo_Edit, "Регистрационный номер документа об образовании:"},
        {m_form->F_Edit, "Фамилия:"},
        {m_form->I_Edit, "Имя:"},
        {m_form->O_Edit, "Отчество:"},
        {m_form->DSeria_Edit, "Серия документа об образовании:"},
        {m_form->DNum_Edit, "Номер документа об образовании:"},
        {m_form->IssDate_C, "Дата выдачи документа (дд.мм.гггг):"},
        {m_form->YearBegin_CB, "Год поступления:"},
        {m_form->YearEnd_CB, "Год окончания:"},
        {m_form->PasportEdit, "Личный номер по паспорту:"},
        {m_form->SName_CB, "Специальность:"},
        {m_form->Specialization_CB, "Специализация:"},
        {m_form->Kw_CB, "Квалификация:"}};
    for (const auto& [control, caption] : captions) {
      QString found;
      // The buddy link ties a caption to its control. If no label has this control as buddy, found
      // stays empty and the comparison below fails.
      for (const QLabel* label : m_form->findChildren<QLabel*>())
        if (label->buddy() == control) found = label->text();
      QCOMPARE(found, QString::fromUtf8(caption));
    }
    QCOMPARE(m_form->AddDiplomButton->text(), QStringLiteral("ОК"));
    QCOMPARE(m_form->CancelButton->text(), QStringLiteral("Отмена"));
  }

  void enterMovesThroughTheFields() {
    ShowForm();
    m_form->DType_CB->setFocus();
    // The numeric order of EntryField is the order of the Enter chain: the values 0 to 14 are the
    // fifteen fields, and the fifteenth Enter lands on the OK button.
    for (int k = 0; k < 15; ++k) {
      QWidget* current = m_form->Control(static_cast<EntryField>(k));
      QVERIFY2(HasFocus(current), qPrintable(QString::number(k)));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QVERIFY(HasFocus(m_form->AddDiplomButton));
    QVERIFY(m_form->isVisible());                 // Enter moved the focus and pressed nothing
    // The list runs from 1991 to 2006, which makes 2006 - 1991 + 1 = 16 items.
    QCOMPARE(m_form->YearBegin_CB->count(), 16);  // Enter added no item to a list
  }

  void keyFilters_data() {
    // A row gives the field, the text already in it, the keys typed one by one and the text
    // expected at the end. A refused key is dropped by itself, and the keys after it still count.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    const int f = static_cast<int>(EntryField::F);
    QTest::newRow("name refuses digits and stops") << f << ""
                                                   << "Ив1а.н"
                                                   << "Иван";
    QTest::newRow("name letters, apostrophe, hyphen") << f << ""
                                                      << "д'Ар-ёЁўЎіІ z"
                                                      << "д'Ар-ёЁўЎіІ z";
    // The code page does have this letter, yet the name filter refuses it: the filter for names is
    // narrower than what the file can store.
    QTest::newRow("name refuses ї and a tab") << f << ""
                                              << "аї\tб"
                                              << "аб";
    // The euro sign exists in the code page but is no letter, so names refuse it, while the
    // registration number below accepts the same sign.
    QTest::newRow("name refuses what the file cannot hold") << f << ""
                                                            << "а字€б"
                                                            << "аб";
    const int ser = static_cast<int>(EntryField::DSeria);
    // Eight letters are typed; the first six stay and the last two are dropped.
    QTest::newRow("series stops at six") << ser << ""
                                         << "АБВГДЕЖЗ"
                                         << "АБВГДЕ";
    QTest::newRow("series refuses the key separator") << ser << ""
                                                      << "А~Б"
                                                      << "АБ";
    // The limit of six stops further typing but does not shorten a text that was set by the
    // program, so opening an old record loses nothing.
    QTest::newRow("stored long series is not extended") << ser << "АБВГДЕЖЗ"
                                                        << "И"
                                                        << "АБВГДЕЖЗ";
    const int num = static_cast<int>(EntryField::DNum);
    // Without the letter, the hyphen and the space the keys are 012345678, and the first seven
    // digits stay.
    QTest::newRow("number digits only, seven at most") << num << ""
                                                       << "01a2-34 5678"
                                                       << "0123456";
    const int reg = static_cast<int>(EntryField::RegNo);
    QTest::newRow("registration number free text") << reg << ""
                                                   << "АБ-12/3 €"
                                                   << "АБ-12/3 €";
    // The hex escape ends where the next byte is no hex digit. A digit or a letter from a to f
    // straight after it would be read as part of the escape and change the test.
    QTest::newRow("registration number refuses the rest") << reg << ""
                                                          << "1\x0f字2"
                                                          << "12";
    const int spec = static_cast<int>(EntryField::SName);
    QTest::newRow("speciality free text within the code page") << spec << ""
                                                               << "Хи字мия"
                                                               << "Химия";
    const int pasp = static_cast<int>(EntryField::Pasport);
    QTest::newRow("passport free text within the code page") << pasp << ""
                                                             << "КВ字1\t"
                                                             << "КВ1";
  }
  void keyFilters() {
    QFETCH(int, field);
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ShowForm();
    QWidget* control = m_form->Control(static_cast<EntryField>(field));
    auto* edit = qobject_cast<QLineEdit*>(control);
    // Some fields are combo boxes, and their text is typed into the inner line edit, so that is
    // the widget to fill and read.
    if (!edit) edit = qobject_cast<QComboBox*>(control)->lineEdit();
    edit->setText(initial);
    edit->setFocus();
    Type(edit, typed);
    QCOMPARE(edit->text(), expected);
  }

  void backspaceAndPaste() {
    ShowForm();
    QLineEdit* ser = m_form->DSeria_Edit;
    ser->setFocus();
    Type(ser, QStringLiteral("АБВГДЕ"));
    // The field is full at six letters here. A filter that refused all keys at the limit would
    // also block this deletion.
    QTest::keyClick(ser, Qt::Key_Backspace);
    QCOMPARE(ser->text(), QStringLiteral("АБВГД"));
    ser->setText(QStringLiteral("АБВГДЕЖЗ"));  // a stored series longer than the filter allows
    ser->end(false);
    // Eight letters become seven, which is still over the limit of six: a deletion is accepted
    // even when its result is too long to be typed.
    QTest::keyClick(ser, Qt::Key_Backspace);
    QCOMPARE(ser->text(), QStringLiteral("АБВГДЕЖ"));

    QLineEdit* f = m_form->F_Edit;
    f->setText(QStringLiteral("Ив"));
    f->end(false);
    // A pasted text is checked as a whole, unlike single keys, so one line break rejects the valid
    // letters around it too and the field keeps its old text.
    f->insert(QStringLiteral("анов\nПетров"));  // as a paste would: refused whole
    QCOMPARE(f->text(), QStringLiteral("Ив"));
    f->insert(QStringLiteral("анов"));
    QCOMPARE(f->text(), QStringLiteral("Иванов"));
  }

  void namesAreCapitalisedOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Only the first letter of the whole field becomes a capital and the rest turn small. An
    // apostrophe or a hyphen starts no new word, as the next two rows show.
    QTest::newRow("capitals") << "ИВАНОВ"
                              << "Иванов";
    QTest::newRow("apostrophe") << "д'артаньян"
                                << "Д'артаньян";
    QTest::newRow("hyphen") << "ИВАНОВА-ПЕТРОВА"
                            << "Иванова-петрова";
  }
  void namesAreCapitalisedOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ShowForm();
    for (QLineEdit* edit : {m_form->F_Edit, m_form->I_Edit, m_form->O_Edit}) {
      edit->setFocus();
      Type(edit, typed);
      QCOMPARE(edit->text(), typed);  // nothing changes while typing
      QTest::keyClick(edit, Qt::Key_Return);
      QCOMPARE(edit->text(), stored);
    }
    // The loop left the focus on another field, so F_Edit must get it back first; without the
    // focus there would be no leaving to react to.
    m_form->F_Edit->setFocus();
    m_form->F_Edit->setText(typed);
    m_form->RegNo_Edit->setFocus();  // leaving by other means than Enter
    QCOMPARE(m_form->F_Edit->text(), stored);
  }

  void specialityLists() {
    // The four lines of the file give sorted lists without repeats: the speciality on three lines
    // appears once. The empty specialisation of the last line adds no item, while "-" is an item
    // like the others.
    QCOMPARE(Items(m_form->SName_CB), L({"Право", "Экономика"}));
    QCOMPARE(Items(m_form->Specialization_CB), L({"-", "Аудит", "Финансы"}));
    QCOMPARE(Items(m_form->Kw_CB), L({"Экономист", "Экономист; аудитор", "Юрист"}));
    QCOMPARE(m_form->SName_CB->currentText(), QString());

    // Picking a speciality with two specialisations selects none of them.
    m_form->SName_CB->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user. The
    // refill hangs on that signal, so the test emits it itself.
    Q_EMIT m_form->SName_CB->activated(1);
    QCOMPARE(Items(m_form->Specialization_CB), L({"Аудит", "Финансы"}));
    QCOMPARE(m_form->Specialization_CB->currentText(), QString());
    QCOMPARE(Items(m_form->Kw_CB), L({"Экономист", "Экономист; аудитор"}));
    QCOMPARE(m_form->Kw_CB->currentText(), QString());

    // Picking a specialisation narrows the qualifications and selects the only one.
    m_form->Specialization_CB->setCurrentIndex(0);
    Q_EMIT m_form->Specialization_CB->activated(0);
    // This specialisation stands on one line of the file, so a single qualification is left and
    // there is nothing to choose between.
    QCOMPARE(Items(m_form->Kw_CB), L({"Экономист; аудитор"}));
    QCOMPARE(m_form->Kw_CB->currentText(), QStringLiteral("Экономист; аудитор"));

    // A speciality with one specialisation ("-") and one qualification selects both.
    m_form->SName_CB->setCurrentIndex(0);
    Q_EMIT m_form->SName_CB->activated(0);
    QCOMPARE(m_form->Specialization_CB->currentText(), QStringLiteral("-"));
    QCOMPARE(m_form->Kw_CB->currentText(), QStringLiteral("Юрист"));

    // Typing triggers no refill, not even a typed name of the list; InitVariables brings the
    // full lists back.
    ShowForm();
    m_form->SName_CB->setFocus();
    // The lists still belong to the speciality picked above. The typed name has two
    // specialisations, so a refill would show as a count of 2 instead of 1.
    m_form->SName_CB->setEditText(QString());
    Type(m_form->SName_CB->lineEdit(), QStringLiteral("Экономика"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!HasFocus(m_form->SName_CB));
    QCOMPARE(m_form->SName_CB->currentText(), QStringLiteral("Экономика"));
    QCOMPARE(m_form->Specialization_CB->count(), 1);
    QCOMPARE(m_form->Kw_CB->currentText(), QStringLiteral("Юрист"));
    m_form->InitVariables();
    QCOMPARE(m_form->Specialization_CB->count(), 3);
  }

  void missingSpecialityFileIsReportedOnce() {
    QFile::remove(m_ref->SettingsPath(QStringLiteral("spec.xml")));
    m_host = ScriptedHost();
    // The form from init() has already read the file, so the missing file can be seen only by a
    // form built after the removal. The new host starts with no messages.
    TEditDiplomForm form(*m_ref, m_reg, m_host);
    QCOMPARE(m_host.messages.size(), 1);
    QVERIFY(m_host.messages[0].contains(QStringLiteral("VUZspec.xml")));
    QCOMPARE(form.SName_CB->count(), 0);
    // The constructor has reported the missing file; filling the form again must stay silent, or
    // the user would get the message more than once.
    form.InitVariables();
    QCOMPARE(m_host.messages.size(), 1);
    QCOMPARE(form.DType_CB->count(), 3);  // the rest of the dialog works
  }

  void okRunsTheChecks() {
    ShowForm();
    FillValidEntry();
    m_form->F_Edit->clear();
    m_form->AddDiplomButton->click();
    QVERIFY(m_form->isVisible());  // an empty field: nothing happens
    QVERIFY(m_host.messages.isEmpty());

    FillValidEntry();
    // Four digits are too few, while the five digits of the valid entry pass.
    m_form->DNum_Edit->setText(QStringLiteral("1234"));
    // The focus is put elsewhere on purpose, so that finding it on the number field proves that
    // the check moved it.
    m_form->YearBegin_CB->setFocus();
    m_form->AddDiplomButton->click();
    QCOMPARE(m_host.messages, L({"Номер документа слишком короткий!"}));
    QVERIFY(HasFocus(m_form->DNum_Edit));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_form->DNum_Edit->text(), QStringLiteral("1234"));  // everything stays as typed

    FillValidEntry();
    // The beginning, 2008, now lies after the end, 2007. The focus goes to the end year, although
    // the test spoiled the begin year.
    m_form->YearBegin_CB->setEditText(QStringLiteral("2008"));
    m_form->AddDiplomButton->click();
    QCOMPARE(m_host.messages.last(),
             QStringLiteral("Дата окончания должна быть больше даты начала обучения "));
    QVERIFY(HasFocus(m_form->YearEnd_CB));

    FillValidEntry();
    // The key is built from the type index 0, the series, the number and, after two separators,
    // the institution 305. It matches the valid entry, so OK must refuse it.
    m_reg.DuplicateKeys = {Cp1251Text(QStringLiteral("0АБ~12345~~305"))};
    m_form->AddDiplomButton->click();
    QCOMPARE(m_host.messages.last(),
             QStringLiteral("Документ такого типа с таким номером и серией уже присутствует в "
                            "списке"));
    QVERIFY(HasFocus(m_form->DNum_Edit));

    // One changed number gives another key, and five digits with a leading zero are long enough,
    // so the same entry is now accepted.
    m_form->DNum_Edit->setText(QStringLiteral("01234"));
    m_form->AddDiplomButton->click();
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
    QVERIFY(!m_form->isVisible());
  }

  void escapeCancels() {
    ShowForm();
    // The key goes to the focused field and not to the dialog, so this also shows that the field
    // lets Escape through.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(m_form->result(), int(QDialog::Rejected));
    QVERIFY(!m_form->isVisible());
  }

  void preparedForARecord() {
    const RecordLine line = Line(QStringLiteral(
        "9|1|2|Петров|Пётр|Петрович|2001|2006|30.06.2006|ВГ|54321|-|Право|-|Юрист|999"));
    m_form->PrepareForRecord(SplitRecordLine(line));
    // The level comes before the type in the line: the second field, 1, is the level and the
    // third, 2, is the type. Both are zero-based positions in their lists.
    QCOMPARE(m_form->DType_CB->currentIndex(), 2);
    QCOMPARE(m_form->EduLevel_CB->currentIndex(), 1);
    QCOMPARE(m_form->IssDate_C->date(), QDate(2006, 6, 30));
    // isHidden() is asked because the form is not shown in this test; isVisible() would be false
    // for any of its widgets.
    QVERIFY(m_form->IssDateNote->isHidden());
    QCOMPARE(m_form->PasportEdit->text(), QStringLiteral("Не установлен"));
    QCOMPARE(m_form->SchoolNameLabel->text(), QStringLiteral("Нет в классификаторе."));
    QCOMPARE(m_form->Edited().EditedTypeIndex, 2);
    QCOMPARE(m_form->Edited().EditedSeries, Cp1251Text(QStringLiteral("ВГ")));
    QCOMPARE(m_form->Edited().EditedNumber, QByteArray("54321"));
    // The round trip must give the same bytes: the text for an unset passport goes back to "-".
    // The institution is not part of Values() and is passed in separately.
    QCOMPARE(BuildRecordLine(m_form->Values(), "999"), line);

    m_form->PrepareForRecord(SplitRecordLine(Line(
        QStringLiteral("9|1|2|Петров|Пётр|Петрович|2001|2006|-|ВГ|54321|КВ1|Право|-|Юрист|305"))));
    // The date field cannot show "-", so it falls back to the default date, and the note gives the
    // stored text. Otherwise the default could be taken for the record's own date.
    QCOMPARE(m_form->IssDate_C->date(), QDate(2007, 3, 1));
    QVERIFY(!m_form->IssDateNote->isHidden());
    QVERIFY(m_form->IssDateNote->text().contains(QStringLiteral("«-»")));
    QCOMPARE(m_form->PasportEdit->text(), QStringLiteral("КВ1"));
    QCOMPARE(m_form->SchoolNameLabel->text(), QStringLiteral("Университет"));

    // A new entry keeps type, level, years, date and speciality, and empties the rest.
    m_form->PrepareForNewRecord();
    QVERIFY(m_form->IssDateNote->isHidden());
    // A type index of -1 with an empty series means that no existing record is being edited, so
    // nothing of the last record stays behind.
    QCOMPARE(m_form->Edited().EditedTypeIndex, -1);
    QVERIFY(m_form->Edited().EditedSeries.isEmpty());
    QCOMPARE(m_form->DType_CB->currentIndex(), 2);
    QCOMPARE(m_form->YearEnd_CB->currentText(), QStringLiteral("2006"));
    QCOMPARE(m_form->SName_CB->currentText(), QStringLiteral("Право"));
    for (QLineEdit* e : {m_form->RegNo_Edit, m_form->F_Edit, m_form->I_Edit, m_form->O_Edit,
                         m_form->DSeria_Edit, m_form->DNum_Edit})
      QVERIFY(e->text().isEmpty());
    QCOMPARE(m_form->PasportEdit->text(), QStringLiteral("Не установлен"));
  }
};

QTEST_MAIN(TstEditDiplom)
#include "tst_editdiplom.moc"
