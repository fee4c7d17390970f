/*
 * Shows a list of specialities as an editable, sortable grid and writes it to spec.xml on OK. A
 * handler changes rows through SpecRowsModel, which wraps the call on its SpecOptions in Qt's
 * model notifications, so that the sort proxy and the tree view follow. Row numbers passed between
 * the handlers are source rows of SpecRowsModel, not positions on screen; CurrentRow and
 * MakeCurrent convert between the two. The second picker depends on the current row and is
 * refilled whenever that row changes.
 */
#include "ui/SpecOptionsUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>
#include <utility>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Host.h"
#include "reference/ReferenceData.h"

namespace {

// Refuses, as they are typed or pasted, the characters a field of the list file cannot hold.
class StorableTextValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Answers Invalid rather than Intermediate, because a line edit refuses Invalid input at once
  // and keeps its former text.
  State validate(QString& input, int&) const override {
    return SpecOptions::IsStorableCellText(input) ? Acceptable : Invalid;
  }
};

class StorableTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit takes a validator; another kind of editor passes through unchanged. The
    // validator is the editor's child and is deleted with it.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      line->setValidator(new StorableTextValidator(line));
    return editor;
  }
};

// Returns a reference into `row`, so the result must not outlive it. A column other than the first
// three gives the qualification.
const QByteArray& Field(const SpecRow& row, int column) {
  switch (column) {
    case SpecRowsModel::CodeColumn:
      return row.Code;
    case SpecRowsModel::SpecialityColumn:
      return row.Speciality;
    case SpecRowsModel::SpecialisationColumn:
      return row.Specialisation;
    default:
      return row.Qualification;
  }
}

// Qt's model interface numbers rows in int, the row list in qsizetype.
int AsInt(qsizetype n) { return static_cast<int>(n); }

}  // namespace

SpecRowsModel::SpecRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

int SpecRowsModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent must give 0; otherwise a tree view would
  // look for rows under each row.
  return parent.isValid() ? 0 : AsInt(std::as_const(m_options).Rows().size());
}

int SpecRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

// Decodes the row's Windows-1251 bytes on each call. The edit role gets the same text as the
// display role, so an editor opens with what the cell shows.
QVariant SpecRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return FromCp1251(Field(std::as_const(m_options).Rows()[index.row()], index.column()));
}

QVariant SpecRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case CodeColumn:
      return QStringLiteral("Код");
    case SpecialityColumn:
      return QStringLiteral("Название специальности");
    case SpecialisationColumn:
      return QStringLiteral("Название специализации");
    case QualificationColumn:
      return QStringLiteral("Название квалификации");
    default:
      return {};
  }
}

Qt::ItemFlags SpecRowsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // The same two columns are the ones setData accepts; keep both places in step.
  if (index.isValid() &&
      (index.column() == SpecialisationColumn || index.column() == QualificationColumn))
    f |= Qt::ItemIsEditable;
  return f;
}

// False means that the cell keeps its text: the column is read-only or SpecOptions did not take
// the value. dataChanged goes out only after a successful change, and it also lets the proxy move
// the row when the grid is sorted by that column.
bool SpecRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole) return false;
  const QString text = value.toString();
  bool set = false;
  if (index.column() == SpecialisationColumn) set = m_options.SetSpecialisation(index.row(), text);
  if (index.column() == QualificationColumn) set = m_options.SetQualification(index.row(), text);
  if (set) Q_EMIT dataChanged(index, index);
  return set;
}

void SpecRowsModel::Open(const QString& specListPath, const QString& filesFolder,
                         QStringList& problems) {
  // Opening replaces the whole row set, so the model is reset and views drop the indexes they
  // held.
  beginResetModel();
  m_options.Open(specListPath, filesFolder, problems);
  endResetModel();
}

qsizetype SpecRowsModel::AddSpeciality(QByteArrayView entry) {
  // New rows go to the end, and the position has to be announced before the insertion: with three
  // rows present, row 3 is announced as both first and last. This relies on SpecOptions appending
  // exactly one row.
  const int row = rowCount();
  beginInsertRows({}, row, row);
  const qsizetype added = m_options.AddSpeciality(entry);
  endInsertRows();
  return added;
}

Result<qsizetype> SpecRowsModel::AddHandMadeSpeciality(QStringView name) {
  // An announced insertion cannot be withdrawn, so the name is tested first. For an unstorable
  // name the call is made without an announcement, to get the error for the caller.
  if (!SpecOptions::IsStorableCellText(name)) return m_options.AddHandMadeSpeciality(name);
  const int row = rowCount();
  beginInsertRows({}, row, row);
  Result<qsizetype> added = m_options.AddHandMadeSpeciality(name);
  endInsertRows();
  return added;
}

void SpecRowsModel::ApplySpecialisation(qsizetype row, QByteArrayView entry) {
  // Covers the -1 that CurrentRow gives when no row is current.
  if (row < 0 || row >= std::as_const(m_options).Rows().size()) return;
  m_options.ApplySpecialisation(row, entry);
  // Reports the row from its first to its last column as changed, whichever cells the entry
  // altered.
  Q_EMIT dataChanged(index(AsInt(row), 0), index(AsInt(row), columnCount() - 1));
}

void SpecRowsModel::RemoveRow(qsizetype row) {
  // beginRemoveRows must be given an existing row, so the range is checked before anything is
  // announced.
  if (row < 0 || row >= std::as_const(m_options).Rows().size()) return;
  beginRemoveRows({}, AsInt(row), AsInt(row));
  m_options.RemoveRow(row);
  endRemoveRows();
}

// The proxy passes source indexes, so row() below is the row's number in SpecOptions and not its
// place on screen.
bool SpecRowsSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Built on the first comparison and shared by later ones, since one sort makes many.
  static const RussianCollation collation;
  const int c = collation.Compare(left.data().toString(), right.data().toString());
  if (c != 0) return c < 0;
  return left.row() < right.row();  // equal texts keep the order in which rows were added
}

TSpecOptionsForm::TSpecOptionsForm(ReferenceData& ref, Host& host, QWidget* parent)
    : QDialog(parent), m_ref(ref), m_host(host) {
  setObjectName(QStringLiteral("TSpecOptionsForm"));
  setWindowTitle(QStringLiteral("Специальности и квалификации"));
  setSizeGripEnabled(true);
  resize(900, 560);

  auto* label1 = new QLabel(QStringLiteral("Специальность"), this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setPlaceholderText(FromCp1251(SpecOptions::ChoicePrompt()));
  // Keeps the picker's width independent of its longest entry, so long names do not widen the
  // dialog.
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  label1->setBuddy(ComboBox1);
  auto* label2 = new QLabel(QStringLiteral("Специализация"), this);
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setPlaceholderText(FromCp1251(SpecOptions::ChoicePrompt()));
  ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  label2->setBuddy(ComboBox2);

  m_model = new SpecRowsModel(this);
  m_sorted = new SpecRowsSortModel(this);
  m_sorted->setSourceModel(m_model);
  dxTreeList1 = new QTreeView(this);
  dxTreeList1->setObjectName(QStringLiteral("dxTreeList1"));
  dxTreeList1->setModel(m_sorted);
  dxTreeList1->setRootIsDecorated(false);
  dxTreeList1->setUniformRowHeights(true);
  dxTreeList1->setAlternatingRowColors(true);
  dxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
  dxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
  dxTreeList1->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  // A view does not take ownership of its delegate; the parent given here does.
  dxTreeList1->setItemDelegate(new StorableTextDelegate(dxTreeList1));
  dxTreeList1->header()->setSectionsMovable(true);
  dxTreeList1->header()->setStretchLastSection(true);
  dxTreeList1->setColumnWidth(SpecRowsModel::CodeColumn, 130);
  dxTreeList1->setColumnWidth(SpecRowsModel::SpecialityColumn, 260);
  dxTreeList1->setColumnWidth(SpecRowsModel::SpecialisationColumn, 240);
  dxTreeList1->setSortingEnabled(true);
  // Sets the starting order. A click on a header changes it, and the order on screen is also the
  // one Button2Click writes.
  dxTreeList1->sortByColumn(SpecRowsModel::SpecialityColumn, Qt::AscendingOrder);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("Добавить специальность"));
  SpeedButton1->setAutoRaise(true);
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setText(QStringLiteral("Удалить специальность"));
  SpeedButton2->setAutoRaise(true);
  Button3 = new QPushButton(QStringLiteral("Отмена"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the grid could
  // then press one of them.
  Button3->setAutoDefault(false);
  Button2 = new QPushButton(QStringLiteral("ОК"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setAutoDefault(false);

  auto* pickers = new QVBoxLayout;
  pickers->addWidget(label1);
  pickers->addWidget(ComboBox1);
  pickers->addWidget(label2);
  pickers->addWidget(ComboBox2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(SpeedButton2);
  buttons->addStretch(1);
  buttons->addWidget(Button3);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pickers);
  layout->addWidget(dxTreeList1, 1);
  layout->addLayout(buttons);

  LoadRows();

  // `activated` comes only from the user's choice, not from clear() or setCurrentIndex(), so
  // refilling a picker does not run its handler. Choosing the same entry again does run it.
  connect(ComboBox1, &QComboBox::activated, this, &TSpecOptionsForm::ComboBox1Select);
  connect(ComboBox2, &QComboBox::activated, this, &TSpecOptionsForm::ComboBox2Select);
  // setModel() installs a new selection model, so this connection must come after it.
  connect(dxTreeList1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { dxTreeList1ChangeNode(CurrentRow()); });
  connect(SpeedButton1, &QToolButton::clicked, this, &TSpecOptionsForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TSpecOptionsForm::SpeedButton2Click);
  connect(Button2, &QPushButton::clicked, this, &TSpecOptionsForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TSpecOptionsForm::Button3Click);
}

void TSpecOptionsForm::LoadRows() {
  QStringList problems;
  m_model->Open(m_ref.SettingsPath(QStringLiteral("spec.xml")), m_ref.FilesFolder(), problems);
  // Each item shows the decoded text and carries the original bytes as its data, so the handlers
  // pass on exactly what SpecOptions supplied.
  for (const QByteArray& entry : m_model->Options().SpecialityPicker())
    ComboBox1->addItem(FromCp1251(entry), entry);
  // With no current item the picker shows its placeholder prompt.
  ComboBox1->setCurrentIndex(-1);
  // Reported last, when the rows and the picker are filled. This still runs inside the
  // constructor, before the dialog is shown.
  for (const QString& problem : problems) m_host.Message(problem);
}

qsizetype TSpecOptionsForm::CurrentRow() const {
  const QModelIndex current = dxTreeList1->selectionModel()->currentIndex();
  if (!current.isValid()) return -1;
  return m_sorted->mapToSource(current).row();
}

void TSpecOptionsForm::MakeCurrent(qsizetype row) {
  // Sorting may have put the row anywhere, so its source index is mapped to the proxy before the
  // view sees it.
  const QModelIndex index = m_sorted->mapFromSource(m_model->index(AsInt(row), 0));
  dxTreeList1->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  dxTreeList1->scrollTo(index);
  dxTreeList1->setFocus();
}

void TSpecOptionsForm::ComboBox1Select(int index) {
  if (index < 0) return;
  ComboBox2->clear();
  const qsizetype row = m_model->AddSpeciality(ComboBox1->itemData(index).toByteArray());
  // Fills the specialisation picker for the new row directly, without depending on the
  // currentRowChanged signal that MakeCurrent may cause.
  dxTreeList1ChangeNode(row);
  MakeCurrent(row);
}

void TSpecOptionsForm::dxTreeList1ChangeNode(qsizetype row) {
  ComboBox2->clear();
  if (row < 0) return;  // no current row: the picker stays empty
  const QList<QByteArray> entries = m_model->Options().SpecialisationPicker(row);
  for (const QByteArray& entry : entries) ComboBox2->addItem(FromCp1251(entry), entry);
  // When NoChoice is the sole entry there is nothing to decide, so it is shown as chosen.
  // Otherwise index -1 leaves the prompt visible until the user picks.
  ComboBox2->setCurrentIndex(entries == QList<QByteArray>{SpecOptions::NoChoice()} ? 0 : -1);
}

void TSpecOptionsForm::ComboBox2Select(int index) {
  if (index < 0) return;
  m_model->ApplySpecialisation(CurrentRow(), ComboBox2->itemData(index).toByteArray());
  dxTreeList1->setFocus();
}

void TSpecOptionsForm::SpeedButton1Click() {
  const std::optional<QString> name = m_host.InputBox(
      QStringLiteral("Добавить..."), QStringLiteral("Укажите название специальности"),
      QStringLiteral("Новая специальность"));
  // Cancelling gives no value; that and an empty name both end here, before anything has changed.
  if (!name || name->isEmpty()) return;
  ComboBox2->clear();
  Result<qsizetype> row = m_model->AddHandMadeSpeciality(*name);
  if (!row) {
    m_host.Message(row.error().message);
    return;
  }
  dxTreeList1ChangeNode(*row);
  MakeCurrent(*row);
}

void TSpecOptionsForm::SpeedButton2Click() {
  const qsizetype row = CurrentRow();
  if (row < 0) return;
  m_model->RemoveRow(row);
  // The selection moves to a neighbour while the removal is still being announced, when the old
  // row numbers hold. If source row 1 goes and row 2 becomes current, it is row 1 by now. After
  // the last row is gone this passes -1, which empties the picker.
  dxTreeList1ChangeNode(CurrentRow());
}

// Checks, asks, writes and only then closes. A failed check, a refused question or a failed write
// returns early and leaves the dialog open with the edits intact.
void TSpecOptionsForm::Button2Click() {
  if (Status checked = m_model->Options().CheckQualifications(); !checked) {
    m_host.Message(checked.error().message);
    return;
  }
  if (const std::optional<QString> question = m_model->Options().ReplaceUnreadListQuestion())
    if (!m_host.Confirm(*question)) return;
  // Collects source row numbers in screen order: if the grid shows source rows 2, 0, 1 from top to
  // bottom, `order` is 2, 0, 1.
  QList<qsizetype> order;
  for (int r = 0; r < m_sorted->rowCount(); ++r)
    order.append(m_sorted->mapToSource(m_sorted->index(r, 0)).row());
  if (Status written =
          m_model->Options().Write(m_ref.SettingsPath(QStringLiteral("spec.xml")), order);
      !written) {
    m_host.Message(written.error().message);
    return;
  }
  // Runs after the file is written and before the dialog closes, so the callback can already read
  // the new list.
  if (m_onSaved) m_onSaved();
  accept();
}

// Nothing is written; the edits exist only in the model, which the form owns.
void TSpecOptionsForm::Button3Click() { reject(); }
