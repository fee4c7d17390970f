/*
 * Shows one check box per record column and saves the ticks on OK. Each box is reachable in two
 * ways: by zero-based index in m_boxes and by an object name numbered from one. The two bulk
 * buttons search by name, while Box and OkButtonClick use the array, so both numberings must stay
 * in step. Ticking changes only the boxes; m_ref is handed over for writing when OK is pressed.
 */
#include "ui/ColumnOptionsUnit.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "reference/ReferenceData.h"
#include "reference/SettingsFiles.h"
#include "ui/RecordColumns.h"

TColumnOptionsForm::TColumnOptionsForm(ReferenceData& ref, Host& host, QWidget* parent)
    : QDialog(parent), m_ref(ref), m_host(host) {
  setObjectName(QStringLiteral("ColumnOptionsForm"));
  setWindowTitle(QStringLiteral("Настройка отображения..."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  QFont small = font();  // the window's size is laid out for an 8 pt font
  small.setPointSize(8);
  setFont(small);

  auto* heading = new QLabel(QStringLiteral("Определите видимость полей таблицы:"), this);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  auto* grid = new QGridLayout;
  for (int i = 0; i < kRecordFieldCount; ++i) {
    auto* box = new QCheckBox(RecordColumns::LongCaption(i), this);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    // Starting from the current visibility means that OK without any change passes the same set
    // back.
    box->setChecked(ref.ColumnVisible[static_cast<size_t>(i)]);
    // Boxes fill downwards, eight to a column: index 10 lands in row 2 of the second column.
    grid->addWidget(box, i % 8, i / 8);
    m_boxes[static_cast<size_t>(i)] = box;
  }

  auto* selectAll = new QPushButton(QStringLiteral("Выделить все"), this);
  selectAll->setObjectName(QStringLiteral("SelectAllButton"));
  selectAll->setToolTip(QStringLiteral("Выбрать все поля таблицы"));
  auto* deselect = new QPushButton(QStringLiteral("Снять выделение"), this);
  deselect->setObjectName(QStringLiteral("DeselectButton"));
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setDefault(true);
  connect(selectAll, &QPushButton::clicked, this, &TColumnOptionsForm::SelectAllButtonClick);
  connect(deselect, &QPushButton::clicked, this, &TColumnOptionsForm::DeselectButtonClick);
  connect(ok, &QPushButton::clicked, this, &TColumnOptionsForm::OkButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll);
  buttons->addWidget(deselect);
  buttons->addStretch(1);
  buttons->addWidget(ok);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(rule);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // The design size, widened where this platform's font needs more room.
  const QSize hint = sizeHint();
  // The hint is taken after the layout is filled, so it covers all the boxes and buttons. A hint
  // of 450x250 gives 450x271.
  setFixedSize(std::max(420, hint.width()), std::max(271, hint.height()));
}

// An index outside the range gives null, so callers need to check the result before using it.
QCheckBox* TColumnOptionsForm::Box(int index) const {
  if (index < 0 || index >= kRecordFieldCount) return nullptr;
  return m_boxes[static_cast<size_t>(index)];
}

// The loop runs from 1 because the object names do; a name that is not found is skipped. Nothing
// is saved until OK.
void TColumnOptionsForm::SelectAllButtonClick() {
  for (int i = 1; i <= kRecordFieldCount; ++i)
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(i)))
      box->setChecked(true);
}

// Clearing every box is allowed, and OK would then pass a set with no visible column.
void TColumnOptionsForm::DeselectButtonClick() {
  for (int i = 1; i <= kRecordFieldCount; ++i)
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(i)))
      box->setChecked(false);
}

void TColumnOptionsForm::OkButtonClick() {
  // The ticks are collected into a local array first, so the writer receives the complete set in
  // one call.
  std::array<bool, kRecordFieldCount> visible{};
  for (int i = 0; i < kRecordFieldCount; ++i)
    visible[static_cast<size_t>(i)] = m_boxes[static_cast<size_t>(i)]->isChecked();
  if (Status written = WriteColumnsFile(m_ref, visible); !written) {
    m_host.Message(QStringLiteral("Не удалось сохранить настройку столбцов.\n\r%1")
                       .arg(written.error().message));
    // Returning before accept() keeps the dialog open with its ticks intact, so the user can try
    // again or close it by the frame.
    return;
  }
  accept();
}
