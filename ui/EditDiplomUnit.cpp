/*
 * Builds the entry dialog in code and moves values between its controls and an EntryValues, with
 * QString on screen and Windows-1251 bytes outside. The constructor creates the controls and fills
 * the lists; a Prepare function then loads the fields and sets m_edited, and OK hands Values() and
 * m_edited to ValidateEntry. m_chain serves as Enter order, tab order and the lookup from
 * EntryField to control. m_specLines, read from the speciality file, feeds the three dependent
 * lists.
 */
#include "ui/EditDiplomUnit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/Register.h"
#include "editing/RecordCommands.h"
#include "reference/ReferenceData.h"
#include "ui/ControlTweaks.h"

namespace {

// What a text control lets the user type or paste. Characters the Windows-1251 file cannot
// hold and control characters are refused everywhere; names pass FilterNameChar; the series
// refuses "~" (the key separator) and grows to six characters at most, the number takes
// digits only and grows to seven at most. Only what the user's edit inserts is checked, so a
// stored text that breaks a rule can still be corrected; texts the dialog sets itself pass.
class EntryFilter : public QObject {
 public:
  enum Kind { Text, Name, Series, Number };

  EntryFilter(Kind kind, QLineEdit* edit)
      : QObject(edit), m_kind(kind), m_edit(edit), m_last(edit->text()) {
    // A user's edit reports textEdited before textChanged, so m_last is still the text
    // before the edit when it is checked.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { Check(text); });
    // Fires for setText as well, which does not emit textEdited, so m_last also follows texts the
    // dialog sets itself.
    connect(edit, &QLineEdit::textChanged, this, [this] { m_last = m_edit->text(); });
  }

 private:
  // Isolates the inserted part by stripping the beginning and end that the old and new texts
  // share. "Иван" edited to "Ив5ан" gives prefix 2 and suffix 2, so only "5" is checked. One
  // refused character undoes the whole edit, a paste included.
  void Check(const QString& text) {
    qsizetype prefix = 0;
    while (prefix < text.size() && prefix < m_last.size() && text[prefix] == m_last[prefix])
      ++prefix;
    // The suffix may not overlap the prefix. When "аа" becomes "ааа" the prefix is 2 and nothing
    // of the old text is left for the suffix, so the third letter is still checked.
    qsizetype suffix = 0;
    while (suffix < text.size() - prefix && suffix < m_last.size() - prefix &&
           text[text.size() - 1 - suffix] == m_last[m_last.size() - 1 - suffix])
      ++suffix;
    bool refused = false;
    for (qsizetype k = prefix; k < text.size() - suffix && !refused; ++k)
      refused = !Allowed(text[k]);
    // -1 means no limit.
    const qsizetype limit =
        m_kind == Series ? kMaxSeriesLength : (m_kind == Number ? kMaxNumberLength : -1);
    // An overlong text is refused only if the edit made it longer: a stored number of nine digits
    // can be cut to eight, though eight is still above seven.
    if (limit > 0 && text.size() > limit && text.size() > m_last.size()) refused = true;
    if (!refused) return;
    // A copy, because setText fires textChanged, whose handler assigns m_last during the call.
    // setText does not emit textEdited, so Check is not entered again. The cursor returns to where
    // the edit began.
    const QString before = m_last;
    m_edit->setText(before);
    m_edit->setCursorPosition(static_cast<int>(prefix));
  }

  bool Allowed(QChar c) const {
    const std::optional<char> byte = ToCp1251Char(c);
    // The cast matters where char is signed: "А" is byte 0xC0, which would read as -64 and be
    // refused as a control character.
    if (!byte || static_cast<unsigned char>(*byte) < 32 || *byte == '\x7f') return false;
    switch (m_kind) {
      case Name:
        return FilterNameChar(*byte) != '\0';
      case Series:
        return *byte != '~';
      case Number:
        return *byte >= '0' && *byte <= '9';
      case Text:
        break;
    }
    return true;
  }

  Kind m_kind;
  QLineEdit* m_edit;
  QString m_last;
};

// The edit owns the filter as its parent, so no pointer is kept.
void SetFilter(QLineEdit* edit, EntryFilter::Kind kind) { new EntryFilter(kind, edit); }

QString Text(const QByteArray& bytes) { return FromCp1251(bytes); }

// The filters keep every typed character within Windows-1251; a character that still has no
// form there is stored as "?" rather than dropped.
QByteArray Bytes(const QString& text) {
  // The whole text is converted in one go if possible; the loop runs only when that fails, and
  // keeps one byte per QChar.
  if (auto bytes = ToCp1251(text)) return *bytes;
  QByteArray out;
  for (const QChar c : text) out.append(ToCp1251Char(c).value_or('?'));
  return out;
}

// Qt selects the first item added to an empty box, so callers must follow with ClearSelection or
// SelectOnlyItem to settle what is shown.
void FillList(QComboBox* box, const QList<QByteArray>& values) {
  box->clear();
  for (const QByteArray& v : values) box->addItem(Text(v));
}

// Selects the only item of a list, or nothing (an empty text) when it holds more or none.
void SelectOnlyItem(QComboBox* box) {
  if (box->count() == 1) {
    box->setCurrentIndex(0);
  } else {
    box->setCurrentIndex(-1);
    box->setEditText(QString());
  }
}

void ClearSelection(QComboBox* box) {
  box->setCurrentIndex(-1);
  box->setEditText(QString());
}

QComboBox* FreeTextCombo(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  // With Qt's default policy, Enter would add the typed text to the list.
  box->setInsertPolicy(QComboBox::NoInsert);
  // Leaving the box would otherwise pick the item equal to the typed text and report it as a
  // choice from the list; typing never refills the lists and keeps the text as typed.
  QObject::disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
  SetFilter(box->lineEdit(), EntryFilter::Text);
  return box;
}

}  // namespace

TEditDiplomForm::TEditDiplomForm(const ReferenceData& ref, const Register& reg, Host& host,
                                 QWidget* parent)
    : QDialog(parent), m_ref(ref), m_reg(reg), m_host(host) {
  // The control pointers hold nothing usable until BuildControls has run, so it must come before
  // InitVariables.
  BuildControls();
  InitVariables();
}

TEditDiplomForm::~TEditDiplomForm() {
  // Hiding the dialog while it is destroyed moves the focus; no slot of it may run then.
  for (QComboBox* box : {SName_CB, Specialization_CB}) box->disconnect(this);
}

// Works in a fixed order: controls first, then filters, m_chain, layout and signals, since each
// later step uses the controls made before it.
void TEditDiplomForm::BuildControls() {
  setWindowTitle(QStringLiteral("Поля документа"));
  setFixedSize(686, 511);

  DType_CB = new QComboBox(this);
  EduLevel_CB = new QComboBox(this);
  RegNo_Edit = new QLineEdit(this);
  F_Edit = new QLineEdit(this);
  I_Edit = new QLineEdit(this);
  O_Edit = new QLineEdit(this);
  DSeria_Edit = new QLineEdit(this);
  DNum_Edit = new QLineEdit(this);
  IssDate_C = new QDateEdit(this);
  IssDate_C->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  IssDate_C->setCalendarPopup(true);
  IssDate_C->setMinimumDate(QDate(1900, 1, 1));
  IssDateNote = new QLabel(this);
  IssDateNote->setWordWrap(true);
  IssDateNote->setStyleSheet(QStringLiteral("color: #a00000;"));
  IssDateNote->hide();
  YearBegin_CB = FreeTextCombo(this);
  YearEnd_CB = FreeTextCombo(this);
  // The years are suggestions; the boxes are editable, so a year outside the list can be typed or
  // set by the dialog.
  for (int year = 1991; year <= 2006; ++year) YearBegin_CB->addItem(QString::number(year));
  for (int year = 1991; year <= 2008; ++year) YearEnd_CB->addItem(QString::number(year));
  PasportEdit = new QLineEdit(PaspUnsetText(), this);
  SName_CB = FreeTextCombo(this);
  Specialization_CB = FreeTextCombo(this);
  Kw_CB = FreeTextCombo(this);
  SchoolNameLabel = new QLabel(this);
  SchoolNameLabel->setWordWrap(true);
  AddDiplomButton = new QPushButton(QStringLiteral("ОК"), this);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);

  SetFilter(RegNo_Edit, EntryFilter::Text);
  SetFilter(F_Edit, EntryFilter::Name);
  SetFilter(I_Edit, EntryFilter::Name);
  SetFilter(O_Edit, EntryFilter::Name);
  SetFilter(DSeria_Edit, EntryFilter::Series);
  SetFilter(DNum_Edit, EntryFilter::Number);
  SetFilter(PasportEdit, EntryFilter::Text);

  // The position of each control must equal the numeric value of its EntryField, because Control()
  // uses that value as an index. Moving an entry here changes the Enter order, the tab order and
  // the field that receives the focus after a refusal.
  m_chain = {DType_CB,    EduLevel_CB,       RegNo_Edit, F_Edit,         I_Edit,     O_Edit,
             DSeria_Edit, DNum_Edit,         IssDate_C,  YearBegin_CB,   YearEnd_CB, PasportEdit,
             SName_CB,    Specialization_CB, Kw_CB,      AddDiplomButton};
  QFont bold = font();
  bold.setBold(true);
  for (qsizetype k = 0; k < m_chain.size(); ++k) {
    QWidget* w = m_chain[k];
    // The last entry, the OK button, is left out: it gets no filter, so Enter on it presses it as
    // usual.
    if (k + 1 < m_chain.size()) {
      w->setFont(bold);
      w->installEventFilter(this);
      // An editable list or the date picker may hand the keys to its inner text box.
      for (QLineEdit* inner : w->findChildren<QLineEdit*>()) inner->installEventFilter(this);
    }
    if (k > 0) setTabOrder(m_chain[k - 1], w);
  }
  setTabOrder(AddDiplomButton, CancelButton);
  SchoolNameLabel->setFont(bold);

  // Laid out in the order Enter moves through the fields: left to right, top to bottom.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(3);
  int row = 0;
  // Puts the caption in the current row and the control in the row below. The span widens the
  // caption alone. row is captured by reference, so each next() moves later calls down by the two
  // rows a pair takes.
  auto place = [&](int column, const QString& caption, QWidget* control, int span = 1) {
    auto* label = new QLabel(caption, this);
    label->setWordWrap(true);  // a caption too long for its column takes two lines
    label->setBuddy(control);
    grid->addWidget(label, row, column, 1, span, Qt::AlignBottom);
    grid->addWidget(control, row + 1, column);
  };
  auto next = [&] { row += 2; };
  place(0, QStringLiteral("Тип документа об образовании:"), DType_CB);
  place(1, QStringLiteral("Уровень образования:"), EduLevel_CB);
  next();
  place(0, QStringLiteral("Регистрационный номер документа об образовании:"), RegNo_Edit, 2);
  next();
  place(0, QStringLiteral("Фамилия:"), F_Edit);
  place(1, QStringLiteral("Имя:"), I_Edit);
  next();
  place(0, QStringLiteral("Отчество:"), O_Edit);
  place(1, QStringLiteral("Серия документа об образовании:"), DSeria_Edit);
  next();
  place(0, QStringLiteral("Номер документа об образовании:"), DNum_Edit);
  place(1, QStringLiteral("Дата выдачи документа (дд.мм.гггг):"), IssDate_C);
  next();
  // The note takes one row of its own, hence the single step instead of next(). While hidden it
  // takes up no height.
  grid->addWidget(IssDateNote, row, 0, 1, 2);
  ++row;
  place(0, QStringLiteral("Год поступления:"), YearBegin_CB);
  place(1, QStringLiteral("Год окончания:"), YearEnd_CB);
  next();
  place(0, QStringLiteral("Личный номер по паспорту:"), PasportEdit);
  place(1, QStringLiteral("Специальность:"), SName_CB);
  next();
  place(0, QStringLiteral("Специализация:"), Specialization_CB);
  place(1, QStringLiteral("Квалификация:"), Kw_CB);
  next();
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* schoolCaption = new QLabel(
      QStringLiteral("Наименование учреждения образования, выдавшего документ об образовании:"),
      this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AddDiplomButton);
  buttons->addWidget(CancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addWidget(schoolCaption);
  layout->addWidget(SchoolNameLabel);
  layout->addStretch();
  layout->addLayout(buttons);

  AddDiplomButton->setAutoDefault(true);
  CancelButton->setAutoDefault(false);
  connect(AddDiplomButton, &QPushButton::clicked, this, &TEditDiplomForm::AddDiplomButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TEditDiplomForm::CancelButtonClick);
  // activated reports choices made by the user and not setCurrentIndex or setEditText, so filling
  // the dialog from code does not refill the dependent lists.
  connect(SName_CB, &QComboBox::activated, this, &TEditDiplomForm::SName_CBSelect);
  connect(Specialization_CB, &QComboBox::activated, this,
          &TEditDiplomForm::Specialization_CBSelect);
  // Must follow the creation of the boxes, because it looks them up as children. Later refills
  // reach the popup width through the model's signals.
  FitPopupsToItems(this);
}

QDate TEditDiplomForm::DefaultIssueDate() const { return QDate(m_ref.IssueYear, 3, 1); }

// May be called again after the reference data changes: the lists are cleared first, and
// SetComboBoxes(0) reads the speciality file anew. m_edited is left as it was.
void TEditDiplomForm::InitVariables() {
  DType_CB->clear();
  for (const TClassifier& type : m_ref.DocumentTypes) DType_CB->addItem(Text(type.Name));
  // An empty list gets index -1, which Values() then passes on as the type index.
  DType_CB->setCurrentIndex(DType_CB->count() > 0 ? 0 : -1);
  EduLevel_CB->clear();
  for (const TClassifier& level : m_ref.EducationLevels) EduLevel_CB->addItem(Text(level.Name));
  EduLevel_CB->setCurrentIndex(EduLevel_CB->count() > 0 ? 0 : -1);
  YearEnd_CB->setEditText(QString::number(m_ref.IssueYear));
  // An issue year of 2008, for example, gives 2003 as the year of entry.
  YearBegin_CB->setEditText(QString::number(m_ref.IssueYear - 5));
  IssDate_C->setDate(DefaultIssueDate());
  SetComboBoxes(0);
  SchoolNameLabel->setText(Text(m_ref.GetSchoolName(m_ref.InstitutionCode)));
}

// Reports a failure once, not on every reload. A successful read resets the flag, so a file that
// fails twice, loads and then fails again produces two messages. A failure also drops the lines
// read earlier, so the lists do become empty as the message says.
void TEditDiplomForm::LoadSpecialityFile() {
  const QString path = m_ref.SettingsPath(QStringLiteral("spec.xml"));
  Result<QList<SpecialityLine>> lines = ReadSpecialityLines(path);
  if (lines) {
    m_specLines = std::move(*lines);
    m_specFileReported = false;
    return;
  }
  m_specLines.clear();
  if (m_specFileReported) return;
  m_specFileReported = true;
  m_host.Message(lines.error().message +
                 QStringLiteral("\nСписки специальностей, специализаций и квалификаций будут "
                                "пустыми."));
}

// Each mode refills only the boxes below the one the user chose from. A speciality with one
// specialisation and two qualifications gets the specialisation filled in and the qualification
// left blank. That automatic selection does not trigger mode 2, so the qualifications remain those
// of the whole speciality. Modes above 2 do nothing.
void TEditDiplomForm::SetComboBoxes(quint8 mode) {
  const QByteArray speciality = Bytes(SName_CB->currentText());
  switch (mode) {
    case 0: {
      LoadSpecialityFile();
      // Choices are worked out from m_specLines, so the file has to be loaded first.
      const SpecialityChoices all = AllSpecialityChoices(m_specLines);
      FillList(SName_CB, all.specialities);
      FillList(Specialization_CB, all.specialisations);
      FillList(Kw_CB, all.qualifications);
      ClearSelection(SName_CB);
      ClearSelection(Specialization_CB);
      ClearSelection(Kw_CB);
      break;
    }
    case 1: {
      const SpecialityChoices chosen = ChoicesForSpeciality(m_specLines, speciality);
      FillList(Specialization_CB, chosen.specialisations);
      FillList(Kw_CB, chosen.qualifications);
      SelectOnlyItem(Specialization_CB);
      SelectOnlyItem(Kw_CB);
      break;
    }
    case 2: {
      const SpecialityChoices chosen = ChoicesForSpecialisation(
          m_specLines, speciality, Bytes(Specialization_CB->currentText()));
      FillList(Kw_CB, chosen.qualifications);
      SelectOnlyItem(Kw_CB);
      break;
    }
    default:
      break;
  }
}

void TEditDiplomForm::SName_CBSelect() { SetComboBoxes(1); }
void TEditDiplomForm::Specialization_CBSelect() { SetComboBoxes(2); }

void TEditDiplomForm::PrepareForNewRecord() {
  F_Edit->clear();
  I_Edit->clear();
  O_Edit->clear();
  DSeria_Edit->clear();
  DNum_Edit->clear();
  RegNo_Edit->clear();
  PasportEdit->setText(PaspUnsetText());
  SchoolNameLabel->setText(Text(m_ref.GetSchoolName(m_ref.InstitutionCode)));
  IssDateNote->hide();
  // Drops what an earlier PrepareForRecord left, so the new record is not checked as a correction
  // of that one.
  m_edited = {};
  RegNo_Edit->setFocus();
}

// The type and level lists must already be filled, because their counts are passed to
// EntryFromRecord along with the default date. Texts are set from code and so bypass the entry
// filters, which lets a stored value that breaks a rule appear as it is.
void TEditDiplomForm::PrepareForRecord(const RecordFields& fields) {
  const RecordEntry entry =
      EntryFromRecord(fields, static_cast<int>(DType_CB->count()),
                      static_cast<int>(EduLevel_CB->count()), DefaultIssueDate());
  const EntryValues& v = entry.values;
  bool schoolIsNumber = false;
  const qint32 school = fields[RecordField::School].toInt(&schoolIsNumber);
  // A school field that is not a number is looked up as code -1.
  SchoolNameLabel->setText(
      Text(schoolIsNumber ? m_ref.GetSchoolName(school) : m_ref.GetSchoolName(-1)));
  DType_CB->setCurrentIndex(v.typeIndex);
  EduLevel_CB->setCurrentIndex(v.levelIndex);
  RegNo_Edit->setText(Text(v.regNum));
  F_Edit->setText(Text(v.f));
  I_Edit->setText(Text(v.i));
  O_Edit->setText(Text(v.o));
  DSeria_Edit->setText(Text(v.ser));
  DNum_Edit->setText(Text(v.num));
  // A readable date outside the picker's range is treated like an unreadable one: 31.12.1899 lies
  // before the minimum of 01.01.1900, so the default date and the note are shown.
  const bool dateFits = !entry.dateUnreadable && v.issueDate >= IssDate_C->minimumDate() &&
                        v.issueDate <= IssDate_C->maximumDate();
  IssDate_C->setDate(dateFits ? v.issueDate : DefaultIssueDate());
  if (dateFits) {
    IssDateNote->hide();
  } else {
    IssDateNote->setText(
        QStringLiteral("В записи дата выдачи «%1» не является датой; показана дата по "
                       "умолчанию. Проверьте её.")
            .arg(Text(fields[RecordField::Create])));
    IssDateNote->show();
  }
  YearBegin_CB->setEditText(Text(v.start));
  YearEnd_CB->setEditText(Text(v.stop));
  PasportEdit->setText(Text(v.pasp));
  // Sets the text alone: no item is chosen, and the dependent lists keep what they were last
  // filled with.
  SName_CB->setEditText(Text(v.spec));
  Specialization_CB->setEditText(Text(v.spz));
  Kw_CB->setEditText(Text(v.kw));
  // A long text shows from its beginning.
  for (QComboBox* box : {SName_CB, Specialization_CB, Kw_CB})
    if (QLineEdit* edit = box->lineEdit()) edit->setCursorPosition(0);
  bool typeIsNumber = false;
  const int storedType = fields[RecordField::DocType].toInt(&typeIsNumber);
  // Taken from the stored record and not from the controls, so the check on OK knows the original
  // type, series and number even after the user has changed them. A type that is not a number
  // becomes -1.
  m_edited = {typeIsNumber ? storedType : -1, fields[RecordField::Ser], fields[RecordField::Num]};
  RegNo_Edit->setFocus();
}

// Editable boxes are read by their text and not by index, so typed values count as much as chosen
// ones. The type and level are passed as list positions.
EntryValues TEditDiplomForm::Values() const {
  EntryValues v;
  v.typeIndex = DType_CB->currentIndex();
  v.levelIndex = EduLevel_CB->currentIndex();
  v.regNum = Bytes(RegNo_Edit->text());
  v.f = Bytes(F_Edit->text());
  v.i = Bytes(I_Edit->text());
  v.o = Bytes(O_Edit->text());
  v.ser = Bytes(DSeria_Edit->text());
  v.num = Bytes(DNum_Edit->text());
  v.issueDate = IssDate_C->date();
  v.start = Bytes(YearBegin_CB->currentText());
  v.stop = Bytes(YearEnd_CB->currentText());
  v.pasp = Bytes(PasportEdit->text());
  v.spec = Bytes(SName_CB->currentText());
  v.spz = Bytes(Specialization_CB->currentText());
  v.kw = Bytes(Kw_CB->currentText());
  return v;
}

QWidget* TEditDiplomForm::Control(EntryField field) const {
  return m_chain[static_cast<qsizetype>(field)];
}

void TEditDiplomForm::AddDiplomButtonClick() {
  // The controls are read afresh on each click, so corrections made after a refusal are taken into
  // account.
  const EntryCheck check = ValidateEntry(m_ref, m_reg, Values(), m_edited);
  switch (check.verdict) {
    case EntryCheck::Accept:
      accept();
      break;
    // The dialog stays open without a message.
    case EntryCheck::Incomplete:
      break;
    case EntryCheck::Refused:
      m_host.Message(check.message);
      // Set after the message, so that the focus ends on the field at fault.
      Control(check.focus)->setFocus(Qt::OtherFocusReason);
      break;
  }
}

void TEditDiplomForm::CancelButtonClick() { reject(); }

void TEditDiplomForm::CapitaliseField(QLineEdit* edit) {
  if (edit->text().isEmpty()) return;
  const QString capitalised = Text(CapitaliseName(Bytes(edit->text())));
  // An unchanged text is not set again, since setText would move the cursor and drop the undo
  // history.
  if (capitalised != edit->text()) edit->setText(capitalised);
}

bool TEditDiplomForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that flag is masked out. Enter with Shift,
    // Ctrl or Alt does not move on and gets the usual handling.
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      for (qsizetype k = 0; k + 1 < m_chain.size(); ++k) {
        QWidget* w = m_chain[k];
        // The key may arrive at the text box inside a combo box or date picker. For the one inside
        // YearEnd_CB the ancestor test matches YearEnd_CB, and the focus goes to PasportEdit.
        if (watched == w ||
            (watched->isWidgetType() && w->isAncestorOf(static_cast<QWidget*>(watched)))) {
          m_chain[k + 1]->setFocus(Qt::TabFocusReason);
          // Consuming the key keeps it from also pressing the dialog's default button.
          return true;
        }
      }
    }
  } else if (event->type() == QEvent::FocusOut) {
    // The comparison also justifies the cast: each of the three is a QLineEdit.
    if (watched == F_Edit || watched == I_Edit || watched == O_Edit)
      CapitaliseField(static_cast<QLineEdit*>(watched));
  }
  return QDialog::eventFilter(watched, event);
}

// Repeats the focus request of the Prepare functions at the moment of showing, so each showing
// starts at the registration number.
void TEditDiplomForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RegNo_Edit->setFocus(Qt::OtherFocusReason);
}
