/*
 * Asks the user to replace an institution name with one from the classifier, and ends with Replace
 * or Abort. The list itself is kept by m_logic as Windows-1251 bytes; this code turns them into
 * screen text and refills SchoolCB when the date or the filter changes. The setters only fill
 * labels. A successful choice is stored in m_newSchoolCode before the window closes, so
 * NewSchoolCode() can be read once the result is Replace.
 */
#include "ui/ChangeSchoolNameUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "ui/ControlTweaks.h"

namespace {

// The parent owns the label. Only the weight of the inherited font is changed.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// The window flags ask for a title bar without a close button, leaving the two buttons as the
// visible ways out. Escape still rejects the dialog, which gives the same result as Abort because
// the two codes are equal.
TChangeSchoolForm::TChangeSchoolForm(const ReferenceData& ref, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_logic(ref) {
  setObjectName(QStringLiteral("TChangeSchoolForm"));
  setWindowTitle(QStringLiteral("Некорректное название учебного заведения..."));

  Label1 = new QLabel(QStringLiteral("ОБНАРУЖЕНО НЕСООТВЕТСТВИЕ:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QPalette red = Label1->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label1->setPalette(red);
  auto* label2 = new QLabel(QStringLiteral("Учреждение образования"), this);
  OldSchoolNameLabel = BoldLabel(QString(), this);
  OldSchoolNameLabel->setObjectName(QStringLiteral("OldSchoolNameLabel"));
  OldSchoolNameLabel->setWordWrap(true);
  // Plain text keeps Qt from reading angle brackets in a name as markup.
  OldSchoolNameLabel->setTextFormat(Qt::PlainText);
  // Reserves two lines of the bold font plus 4 pixels, so a line spacing of 16 gives 36. A
  // one-line name then takes as much height as a two-line one.
  OldSchoolNameLabel->setMinimumHeight(2 * OldSchoolNameLabel->fontMetrics().lineSpacing() + 4);
  OldSchoolNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* label5 = new QLabel(QStringLiteral("Дата выдачи документа"), this);
  YearLabel = BoldLabel(QStringLiteral("00.00.0000"), this);
  YearLabel->setObjectName(QStringLiteral("YearLabel"));
  YearLabel->setTextFormat(Qt::PlainText);
  Label3 = new QLabel(QStringLiteral("не найдено в республиканском классификаторе учебных "
                                     "заведений. Если вы уверены в коректности указанного "
                                     "названия, нажмите кнопку \"Прервать\" и сообщите о "
                                     "сложившейся ситуации в службу сопровождения."),
                      this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  BreakOperationButton = new QPushButton(QStringLiteral("Прервать"), this);
  BreakOperationButton->setObjectName(QStringLiteral("BreakOperationButton"));
  // Buttons in a QDialog are auto-default and would take over Enter when focused. Switching that
  // off here and on Button1 leaves "Заменить" as the default button.
  BreakOperationButton->setAutoDefault(false);
  Label4 = new QLabel(QStringLiteral("Если название учебного заведения было введено некорректно, "
                                     "выберите в списке корректную форму и нажмите кнопку "
                                     "\"Заменить\""),
                      this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setWordWrap(true);
  SchoolCB = new QComboBox(this);
  SchoolCB->setObjectName(QStringLiteral("SchoolCB"));
  // The width comes from the 50-character minimum below, not from the longest name, so refilling
  // the list does not change the width of the window.
  SchoolCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SchoolCB->setMinimumContentsLength(50);
  FilterEdit = new QLineEdit(this);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  Button1 = new QPushButton(QStringLiteral("Применить фильтр"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAutoDefault(false);
  ChangeSchoolNameButton = new QPushButton(QStringLiteral("Заменить"), this);
  ChangeSchoolNameButton->setObjectName(QStringLiteral("ChangeSchoolNameButton"));
  ChangeSchoolNameButton->setDefault(true);

  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(label5);
  dateRow->addWidget(YearLabel);
  dateRow->addStretch(1);
  auto* breakRow = new QHBoxLayout;
  breakRow->addStretch(1);
  breakRow->addWidget(BreakOperationButton);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(FilterEdit, 1);
  filterRow->addWidget(Button1);
  auto* replaceRow = new QHBoxLayout;
  replaceRow->addStretch(1);
  replaceRow->addWidget(ChangeSchoolNameButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(label2);
  layout->addWidget(OldSchoolNameLabel);
  layout->addLayout(dateRow);
  layout->addWidget(Label3);
  layout->addLayout(breakRow);
  layout->addSpacing(8);
  layout->addWidget(Label4);
  layout->addWidget(SchoolCB);
  layout->addLayout(filterRow);
  layout->addLayout(replaceRow);
  // The window follows the layout's size hint and cannot be resized by hand; it adapts when a
  // label text set later needs more room.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, &TChangeSchoolForm::ApplyFilterClick);
  // Enter in the filter box filters; it does not also press "Заменить".
  RunOnEnterOnly(FilterEdit, [this] { ApplyFilterClick(); });
  FitPopupsToItems(this);
  connect(ChangeSchoolNameButton, &QPushButton::clicked, this,
          &TChangeSchoolForm::ChangeSchoolNameButtonClick);
  connect(BreakOperationButton, &QPushButton::clicked, this,
          &TChangeSchoolForm::BreakOperationButtonClick);
}

// The logic must take the date first, because FillList reads the names it holds at that moment.
void TChangeSchoolForm::InitSchoolsList(const QDate& date) {
  m_logic.InitSchoolsList(date);
  FillList();
}

// The bytes are decoded for display only; the questioned name is not passed to m_logic.
void TChangeSchoolForm::SetOldSchoolName(const QByteArray& name) {
  OldSchoolNameLabel->setText(FromCp1251(name));
}

void TChangeSchoolForm::SetYearText(const QString& text) { YearLabel->setText(text); }

void TChangeSchoolForm::FillList() {
  SchoolCB->clear();
  // Each item shows the decoded text and carries the original bytes as its data, so the later
  // lookup needs no conversion back from Unicode.
  for (const QByteArray& name : m_logic.Names()) SchoolCB->addItem(FromCp1251(name), name);
  // A combo box selects the first item added to an empty list. Clearing the selection makes the
  // user choose, so "Заменить" cannot take the first name by default.
  SchoolCB->setCurrentIndex(-1);
}

void TChangeSchoolForm::ApplyFilterClick() {
  // A character Windows-1251 cannot hold is in no classifier name: nothing matches.
  const std::optional<QByteArray> filter = ToCp1251(FilterEdit->text());
  if (filter) {
    m_logic.ApplyFilter(*filter);
    FillList();
  } else {
    // Only the visible list is emptied; m_logic is not called and keeps its state.
    SchoolCB->clear();
  }
}

void TChangeSchoolForm::ChangeSchoolNameButtonClick() {
  // With nothing selected, as after each refill, the button does nothing and the window stays
  // open.
  if (SchoolCB->currentIndex() < 0) return;
  // Reset before the lookup, so that a lookup without a result leaves -1. In that case the window
  // also stays open for another choice.
  m_newSchoolCode = -1;
  if (const std::optional<qint32> code = m_logic.Replace(SchoolCB->currentData().toByteArray())) {
    m_newSchoolCode = *code;
    // Closing comes after the code is stored, since done() ends a modal exec() and the caller may
    // read the code next.
    done(Replace);
  }
}

void TChangeSchoolForm::BreakOperationButtonClick() { done(Abort); }
