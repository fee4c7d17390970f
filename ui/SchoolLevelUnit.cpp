/*
 * Lets the user choose the issue year and the school and applies both to the reference data. The
 * year decides which schools are listed: FormCreate fills the list for the stored year, a changed
 * year fills it anew, and the filter button narrows it. The list shows names in Unicode but keeps
 * their Windows-1251 bytes as item data, and those bytes are what the lookups and OkButtonClick
 * use. The reference data is handed over for change when OK is pressed, and the dialog closes only
 * if that succeeds.
 */
#include "ui/SchoolLevelUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "reference/ReferenceData.h"
#include "reference/SchoolLevel.h"
#include "ui/ControlTweaks.h"

// CustomizeWindowHint with just the title hint leaves the window without a close button.
TSchoolLevelForm::TSchoolLevelForm(ReferenceData& ref, Host& host, QDate today, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ref(ref),
      m_host(host) {
  setObjectName(QStringLiteral("TSchoolLevelForm"));
  setWindowTitle(QStringLiteral("Атрибуты учебного заведения"));

  auto* label2 = new QLabel(QStringLiteral("Дата выдачи документа об образовании"), this);
  Year_CB = new QComboBox(this);
  Year_CB->setObjectName(QStringLiteral("Year_CB"));
  Year_CB->setEditable(true);
  // A typed year stays in the edit field and is not added to the list.
  Year_CB->setInsertPolicy(QComboBox::NoInsert);
  label2->setBuddy(Year_CB);

  auto* label3 = new QLabel(
      QStringLiteral("Наименование учреждения образования, выдавшего документ об образовании"),
      this);
  label3->setWordWrap(true);
  FilterEdit = new QLineEdit(this);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  FilterButton = new QPushButton(QStringLiteral("Фильтр"), this);
  FilterButton->setObjectName(QStringLiteral("FilterButton"));
  // Push buttons in a dialog are auto-default and would take Enter when focused; this leaves Enter
  // to OK.
  FilterButton->setAutoDefault(false);
  SchoolName_CB = new QComboBox(this);
  SchoolName_CB->setObjectName(QStringLiteral("SchoolName_CB"));
  // As wide as the longest name of the list, so the chosen one shows whole.
  SchoolName_CB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  SchoolName_CB->setMinimumContentsLength(40);
  SchoolName_CB->setMaximumWidth(900);
  label3->setBuddy(SchoolName_CB);
  Label1 = new QLabel(SchoolPeriodLabelCaption(), this);
  Label1->setObjectName(QStringLiteral("Label1"));

  SpeedButton2 = new QPushButton(QStringLiteral("Отмена"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setAutoDefault(false);
  SpeedButton1 = new QPushButton(QStringLiteral("OK"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setDefault(true);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(FilterEdit, 1);
  filterRow->addWidget(FilterButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label2);
  layout->addWidget(Year_CB);
  layout->addSpacing(8);
  layout->addWidget(label3);
  layout->addLayout(filterRow);
  layout->addWidget(SchoolName_CB);
  layout->addWidget(Label1);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The dialog keeps to its size hint, so it grows and shrinks with the school box and cannot be
  // resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Runs before the signals are connected, so filling the year box does not set off Year_CBChange.
  FormCreate(today);

  connect(Year_CB, &QComboBox::editTextChanged, this, &TSchoolLevelForm::Year_CBChange);
  // activated comes from the user's choice, not from setCurrentIndex(), so code that selects a
  // school has to update the period label itself.
  connect(SchoolName_CB, &QComboBox::activated, this, &TSchoolLevelForm::SchoolName_CBChange);
  connect(FilterButton, &QPushButton::clicked, this, &TSchoolLevelForm::FilterButtonClick);
  // Enter in the filter box filters; it does not also press OK.
  RunOnEnterOnly(FilterEdit, [this] { FilterButtonClick(); });
  FitPopupsToItems(this);
  connect(SpeedButton1, &QPushButton::clicked, this, &TSchoolLevelForm::OkButtonClick);
  connect(SpeedButton2, &QPushButton::clicked, this, &TSchoolLevelForm::SpeedButton2Click);
}

void TSchoolLevelForm::FormCreate(QDate today) {
  Year_CB->addItems(SchoolLevelYears(today));
  Year_CB->setEditText(QString::number(m_ref.IssueYear));
  SelectSchools();
  // Collected in the box's own order, so the index found in this list is also the index in the
  // box.
  QList<QByteArray> names;
  for (int i = 0; i < SchoolName_CB->count(); ++i)
    names.append(SchoolName_CB->itemData(i).toByteArray());
  const qsizetype chosen = InitialSchoolIndex(m_ref, names, m_ref.InstitutionCode);
  // A negative index means no match, and the first school chosen by SelectSchools stays.
  if (chosen >= 0) SchoolName_CB->setCurrentIndex(static_cast<int>(chosen));
  if (SchoolName_CB->count() == 0)
    Label1->setText(NoSchoolInYearLabel(m_ref.IssueYear));
  else
    SchoolName_CBChange();
}

// Signals are blocked while the items are replaced. Callers set the current index afterwards,
// because adding to an empty box selects its first item.
void TSchoolLevelForm::FillSchools(const QList<QByteArray>& names) {
  const QSignalBlocker block(SchoolName_CB);
  SchoolName_CB->clear();
  for (const QByteArray& name : names) SchoolName_CB->addItem(FromCp1251(name), name);
}

// Text that is not a year leaves the present list as it is; an empty result selects nothing.
void TSchoolLevelForm::SelectSchools() {
  const std::optional<int> year = YearFromText(Year_CB->currentText());
  if (!year) return;
  FillSchools(SchoolNamesForYear(m_ref, *year));
  const QSignalBlocker block(SchoolName_CB);
  SchoolName_CB->setCurrentIndex(SchoolName_CB->count() > 0 ? 0 : -1);
}

// Runs at every keystroke, so the list is rebuilt only once CompleteYearFromText accepts the text
// and not for a half-typed year.
void TSchoolLevelForm::Year_CBChange() {
  if (CompleteYearFromText(Year_CB->currentText())) SelectSchools();
}

void TSchoolLevelForm::SchoolName_CBChange() {
  if (SchoolName_CB->currentIndex() < 0) return;
  Label1->setText(SchoolPeriodLabel(m_ref, SchoolName_CB->currentData().toByteArray()));
}

// Unlike SelectSchools it tells the user about a bad year, because the button was pressed on
// purpose.
void TSchoolLevelForm::FilterButtonClick() {
  const std::optional<int> year = YearFromText(Year_CB->currentText());
  if (!year) {
    m_host.Message(QStringLiteral("Год выдачи документов \"%1\" должен быть целым числом.")
                       .arg(Year_CB->currentText()));
    return;
  }
  // A character Windows-1251 cannot hold is in no name, so such a filter matches nothing.
  const std::optional<QByteArray> filter = ToCp1251(FilterEdit->text());
  FillSchools(filter ? FilteredSchoolNamesForYear(m_ref, *year, *filter) : QList<QByteArray>{});
  const QSignalBlocker block(SchoolName_CB);
  // Undoes the automatic selection of the first match: the user has to pick a school from the
  // filtered list, otherwise OK passes no name.
  SchoolName_CB->setCurrentIndex(-1);
}

// With no school selected, name stays empty and ApplySchoolAttributes decides what that means. On
// failure its message is shown and the dialog stays open for correction.
void TSchoolLevelForm::OkButtonClick() {
  std::optional<QByteArray> name;
  if (SchoolName_CB->currentIndex() >= 0) name = SchoolName_CB->currentData().toByteArray();
  if (Status applied = ApplySchoolAttributes(m_ref, name, Year_CB->currentText()); !applied) {
    m_host.Message(applied.error().message);
    return;
  }
  // Called after the attributes are applied and before the dialog closes, so the callback already
  // finds the new values in the reference data.
  if (m_onApplied) m_onApplied();
  accept();
}

void TSchoolLevelForm::SpeedButton2Click() { reject(); }
