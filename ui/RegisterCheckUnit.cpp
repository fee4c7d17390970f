/*
 * Shows the findings of the register check in a dock panel, filters them, opens the record behind
 * a finding and saves the report. Run gets a result from CheckRegister and passes it to
 * ShowResult, which fills the labels and the rule filter and hands the result to
 * CheckFindingsModel. The model keeps the whole result and a list of the positions that pass the
 * filters, so changing a filter needs no new check. Change signals of the register go through
 * ScheduleRecheck: a visible panel starts a timer that leads back to Run, a hidden one just sets
 * m_stale until it is shown.
 */
#include "ui/RegisterCheckUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"

namespace {

// Enter on a finding opens it, as a double-click does.
class EnterOpens : public QObject {
 public:
  // The view is the filter's parent and deletes it, so m_view stays valid for the filter's whole
  // life.
  EnterOpens(QTableView* view, std::function<void(int)> open)
      : QObject(view), m_view(view), m_open(std::move(open)) {}

 protected:
  // Returning true consumes the key, so the table does not handle it as well. With no current row
  // Enter passes on like other events.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          m_view->currentIndex().isValid()) {
        m_open(m_view->currentIndex().row());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTableView* m_view;
  std::function<void(int)> m_open;
};

}  // namespace

// Keeps a reference to the register, because data() looks up field values through it; the register
// has to outlive the model.
CheckFindingsModel::CheckFindingsModel(const Register& reg, QObject* parent)
    : QAbstractTableModel(parent), m_reg(reg) {}

// A valid parent means a child of a cell. A flat table has none, so Qt expects 0 there.
int CheckFindingsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CheckFindingsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// Goes from the shown row through m_shown to the finding: with m_shown = {1, 4}, row 1 is
// findings[4]. The pointer leads into m_result and must not be kept past the next SetResult.
const CheckFinding* CheckFindingsModel::FindingAt(int row) const {
  if (row < 0 || row >= static_cast<int>(m_shown.size())) return nullptr;
  return &m_result.findings[m_shown[static_cast<size_t>(row)]];
}

QVariant CheckFindingsModel::data(const QModelIndex& index, int role) const {
  const CheckFinding* f = index.isValid() ? FindingAt(index.row()) : nullptr;
  if (!f) return {};
  const CheckRule& rule = RuleOf(f->rule);
  // Answered before the column is looked at, so the hint appears over the whole row.
  if (role == Qt::ToolTipRole)
    return QStringLiteral("Как исправить: ") + QString::fromUtf8(rule.hintUtf8);
  switch (index.column()) {
    case SeverityColumn:
      if (role == Qt::DecorationRole)
        return QApplication::style()->standardIcon(rule.severity == Severity::Error
                                                       ? QStyle::SP_MessageBoxCritical
                                                       : QStyle::SP_MessageBoxWarning);
      // The column shows just an icon, so the severity in words is given to screen readers and to
      // callers that ask for UserRole.
      if (role == Qt::AccessibleTextRole || role == Qt::UserRole)
        return SeverityText(rule.severity);
      return {};
    case CodeColumn:
      if (role == Qt::DisplayRole) return QLatin1String(rule.code);
      return {};
    case RecordColumn:
      if (role == Qt::DisplayRole) return static_cast<qlonglong>(f->line + 1);
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case FieldColumn:
      if (role == Qt::DisplayRole) {
        // A negative field stands for no single field of the record, so there is a title but no
        // value to quote.
        if (f->field < 0) return FieldTitle(f->field);
        return QStringLiteral("%1 «%2»").arg(FieldTitle(f->field),
                                             FromCp1251(FindingValue(m_reg, *f)));
      }
      return {};
    case TextColumn:
      if (role == Qt::DisplayRole) return m_result.Text(*f);
      return {};
    default:
      return {};
  }
}

QVariant CheckFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case SeverityColumn:
      return QString();
    case CodeColumn:
      return QStringLiteral("Код");
    case RecordColumn:
      return QStringLiteral("Запись");
    case FieldColumn:
      return QStringLiteral("Поле");
    case TextColumn:
      return QStringLiteral("Что не так");
    default:
      return {};
  }
}

// m_shown holds positions in the old findings, so it is rebuilt inside the same reset; a view
// reading between the two steps would be sent to wrong or absent findings. The filters set earlier
// stay in force.
void CheckFindingsModel::SetResult(RegisterCheckResult result) {
  beginResetModel();
  m_result = std::move(result);
  Refilter();
  endResetModel();
}

// Replaces both filters at once. The reset also drops the view's current row and selection.
void CheckFindingsModel::SetFilter(std::optional<Severity> severity,
                                   std::optional<CheckRuleId> rule) {
  beginResetModel();
  m_severity = severity;
  m_rule = rule;
  Refilter();
  endResetModel();
}

// A finding has to pass both filters, and an unset one lets everything through. The findings keep
// the order of the check.
void CheckFindingsModel::Refilter() {
  m_shown.clear();
  for (qsizetype k = 0; k < m_result.findings.size(); ++k) {
    const CheckFinding& f = m_result.findings[k];
    if (m_rule && f.rule != *m_rule) continue;
    if (m_severity && RuleOf(f.rule).severity != *m_severity) continue;
    m_shown.push_back(k);
  }
}

TRegisterCheckUnit::TRegisterCheckUnit(const ReferenceData& ref, const Register& reg, Host& host,
                                       TMainForm& window)
    : QObject(&window), m_ref(ref), m_reg(reg), m_host(host), m_window(window) {
  setObjectName(QStringLiteral("RegisterCheckUnit"));
  // Created before BuildPanel, whose visibility handler can start it; the dock in turn has to
  // exist before the register's signals are connected, because ScheduleRecheck asks whether it is
  // visible.
  m_recheckTimer = new QTimer(this);
  m_recheckTimer->setSingleShot(true);
  // A command may still be running when the timer fires. ScheduleRecheck then waits another 50 ms,
  // or sets m_stale if the panel has been closed meanwhile.
  connect(m_recheckTimer, &QTimer::timeout, this, [this] {
    if (m_window.IsBusy())
      ScheduleRecheck();
    else
      Recheck();
  });
  BuildPanel();
  // The register document tells of every change: the list rebuilt (open, close, save, import)
  // and the record count after every add, edit, delete, undo and redo.
  connect(&m_reg, &Register::RecordsChanged, this, &TRegisterCheckUnit::ScheduleRecheck);
  connect(&m_reg, &Register::StatusChanged, this, &TRegisterCheckUnit::ScheduleRecheck);
  askReportPath = [this]() -> std::optional<std::pair<QString, CheckReportFormat>> {
    const QString text = QStringLiteral("Текст (*.txt)");
    const QString csv = QStringLiteral("Таблица CSV (*.csv)");
    QString chosen = text;
    // The report is proposed next to the register. completeBaseName() drops just the last suffix,
    // so "C:/data/a.b.txt" gives "C:/data/Проверка_a.b.txt".
    const QString folder = QFileInfo(m_reg.CurrentFileName).absolutePath();
    const QString name = QFileInfo(m_reg.CurrentFileName).completeBaseName();
    const QString path = QFileDialog::getSaveFileName(
        &m_window, QStringLiteral("Сохранить отчёт проверки"),
        folder + QStringLiteral("/Проверка_") + name + QStringLiteral(".txt"),
        text + QStringLiteral(";;") + csv, &chosen);
    if (path.isEmpty()) return std::nullopt;
    // Either sign is enough for CSV: the chosen file type or a typed ".csv" ending. A name ending
    // in ".txt" with the CSV type chosen is still written as CSV.
    const bool asCsv = chosen == csv || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    return std::make_pair(path, asCsv ? CheckReportFormat::Csv : CheckReportFormat::Text);
  };
}

void TRegisterCheckUnit::BuildPanel() {
  m_dock = new QDockWidget(QStringLiteral("Проверка реестра"), &m_window);
  m_dock->setObjectName(QStringLiteral("RegisterCheckDock"));
  m_dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  // DockWidgetFloatable is left out, so the panel can be moved between the top and bottom areas
  // but not torn off as a separate window.
  m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);

  auto* panel = new QWidget(m_dock);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  m_verdict = new QLabel(panel);
  m_verdict->setObjectName(QStringLiteral("VerdictLabel"));
  QFont bold = m_verdict->font();
  bold.setBold(true);
  m_verdict->setFont(bold);
  m_counts = new QLabel(panel);
  m_counts->setObjectName(QStringLiteral("CountsLabel"));
  top->addWidget(m_verdict);
  top->addSpacing(12);
  top->addWidget(m_counts);
  top->addStretch(1);

  auto* severityLabel = new QLabel(QStringLiteral("&Вид:"), panel);
  m_severityFilter = new QComboBox(panel);
  m_severityFilter->setObjectName(QStringLiteral("SeverityFilter"));
  // This item carries no data, so currentData() is invalid for it, which ApplyFilter reads as "no
  // filter".
  m_severityFilter->addItem(QStringLiteral("все"));
  m_severityFilter->addItem(QStringLiteral("ошибки"), int(Severity::Error));
  m_severityFilter->addItem(QStringLiteral("предупреждения"), int(Severity::Warning));
  severityLabel->setBuddy(m_severityFilter);
  auto* ruleLabel = new QLabel(QStringLiteral("П&равило:"), panel);
  m_ruleFilter = new QComboBox(panel);
  m_ruleFilter->setObjectName(QStringLiteral("RuleFilter"));
  // ShowResult replaces the items after a check, so the box has to adapt its width to the new
  // texts.
  m_ruleFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ruleLabel->setBuddy(m_ruleFilter);
  m_saveButton = new QPushButton(QStringLiteral("Со&хранить отчёт…"), panel);
  m_saveButton->setObjectName(QStringLiteral("SaveReportButton"));
  top->addWidget(severityLabel);
  top->addWidget(m_severityFilter);
  top->addWidget(ruleLabel);
  top->addWidget(m_ruleFilter);
  top->addWidget(m_saveButton);
  layout->addLayout(top);

  m_model = new CheckFindingsModel(m_reg, this);
  m_view = new QTableView(panel);
  m_view->setObjectName(QStringLiteral("FindingsView"));
  m_view->setModel(m_model);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setSelectionMode(QAbstractItemView::SingleSelection);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setWordWrap(false);
  m_view->setShowGrid(false);
  m_view->setAlternatingRowColors(true);
  // Tab leaves the table for the next control instead of walking through the cells.
  m_view->setTabKeyNavigation(false);
  m_view->verticalHeader()->hide();
  m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
  QHeaderView* header = m_view->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(true);
  // Column widths follow the font: with letters 7 pixels wide the icon column gets 3 * 7 + 16 = 37
  // and the code column 98. The text column takes the rest through setStretchLastSection.
  const int letter = m_view->fontMetrics().averageCharWidth();
  header->resizeSection(CheckFindingsModel::SeverityColumn, 3 * letter + 16);
  header->resizeSection(CheckFindingsModel::CodeColumn, 14 * letter);
  header->resizeSection(CheckFindingsModel::RecordColumn, 8 * letter);
  header->resizeSection(CheckFindingsModel::FieldColumn, 34 * letter);
  layout->addWidget(m_view, 1);
  m_dock->setWidget(panel);
  // Starts hidden, so changes of the register cost no check until the user opens the panel.
  m_dock->hide();
  m_window.addDockWidget(Qt::BottomDockWidgetArea, m_dock);

  connect(m_view, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OpenFinding(index.row()); });
  m_view->installEventFilter(new EnterOpens(m_view, [this](int row) { OpenFinding(row); }));
  connect(m_severityFilter, &QComboBox::currentIndexChanged, this,
          &TRegisterCheckUnit::ApplyFilter);
  connect(m_ruleFilter, &QComboBox::currentIndexChanged, this, &TRegisterCheckUnit::ApplyFilter);
  connect(m_saveButton, &QPushButton::clicked, this, &TRegisterCheckUnit::SaveReportButtonClick);
  // A panel shown again after changes it missed checks again.
  connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible && m_stale) ScheduleRecheck();
  });
}

// Showing the panel may schedule a recheck if it was stale. Run clears the mark and stops the
// timer, so the register is not checked a second time. The focus goes to the table last, so that
// Enter opens a finding straight away.
void TRegisterCheckUnit::RegisterCheckItClick() {
  m_dock->show();
  m_dock->raise();
  Run(true);
  m_view->setFocus();
}

void TRegisterCheckUnit::Recheck() { Run(false); }

void TRegisterCheckUnit::Run(bool showProgress) {
  // Both are cleared before the check begins: this run covers the changes so far, and a change
  // reported while it is running can schedule the next one.
  m_stale = false;
  m_recheckTimer->stop();
  if (!m_reg.FileIsOpen) {
    // Empties the table first; ShowResult writes both labels itself, so the text for a closed
    // register has to follow it.
    ShowResult({});
    m_verdict->setText(QStringLiteral("Нет открытого реестра"));
    m_counts->clear();
    return;
  }
  CheckOptions options;
  options.showProgress = showProgress;
  ShowResult(CheckRegister(m_ref, m_reg, m_host, options));
}

// Fills the filter and the labels before the result is moved into the model, since they read from
// it.
void TRegisterCheckUnit::ShowResult(RegisterCheckResult result) {
  // The rule list offers the rules that found something, keeping the chosen one.
  const QVariant chosenRule = m_ruleFilter->currentData();
  {
    // clear() and addItem() change the current index. Unblocked, they would run ApplyFilter on a
    // half-built list and lose the chosen rule.
    const QSignalBlocker blocker(m_ruleFilter);
    m_ruleFilter->clear();
    m_ruleFilter->addItem(QStringLiteral("все"));
    for (const CheckRule& rule : CheckRules()) {
      const qsizetype count = result.counts[static_cast<size_t>(rule.id)];
      // The chosen rule stays in the list even when it no longer finds anything. If its last
      // finding has just been corrected, it is shown with "(0)" over an empty table and the filter
      // does not jump to another choice.
      if (count == 0 && chosenRule != QVariant(int(rule.id))) continue;
      m_ruleFilter->addItem(QStringLiteral("%1 — %2 (%3)")
                                .arg(QLatin1String(rule.code), QString::fromUtf8(rule.textUtf8))
                                .arg(count),
                            int(rule.id));
    }
    // No chosen rule means item 0, "все"; findData() returns -1 for a rule that is not in the
    // list, which falls back to the same item.
    const int at = chosenRule.isValid() ? m_ruleFilter->findData(chosenRule) : 0;
    m_ruleFilter->setCurrentIndex(at < 0 ? 0 : at);
  }
  m_verdict->setText(result.Verdict());
  // The colour depends on errors alone: a register with warnings but no errors is still shown in
  // green.
  m_verdict->setStyleSheet(result.errorCount > 0 ? QStringLiteral("color: #b00000")
                                                 : QStringLiteral("color: #006400"));
  m_counts->setText(QStringLiteral("Записей: %1. Ошибок: %2, предупреждений: %3")
                        .arg(result.recordCount)
                        .arg(result.errorCount)
                        .arg(result.warningCount));
  // result is moved from here on and must not be read below this line.
  m_model->SetResult(std::move(result));
  // The signal of the rule box was blocked above, so the model has to be given the filters
  // explicitly.
  ApplyFilter();
}

// Translates the data of the two boxes into optional filters; an invalid value becomes
// std::nullopt.
void TRegisterCheckUnit::ApplyFilter() {
  const QVariant severity = m_severityFilter->currentData();
  const QVariant rule = m_ruleFilter->currentData();
  m_model->SetFilter(
      severity.isValid() ? std::optional(static_cast<Severity>(severity.toInt())) : std::nullopt,
      rule.isValid() ? std::optional(static_cast<CheckRuleId>(rule.toInt())) : std::nullopt);
}

// Starting a running timer restarts it, so several signals from one command end in one check. A
// delay of 0 fires when control returns to the event loop; while the window is busy it tries again
// after 50 ms.
void TRegisterCheckUnit::ScheduleRecheck() {
  if (!m_dock->isVisible()) {
    m_stale = true;
    return;
  }
  // After the command that changed the register has ended, once for all its changes.
  m_recheckTimer->start(m_window.IsBusy() ? 50 : 0);
}

// Does nothing for a row without a finding or while a command is running.
void TRegisterCheckUnit::OpenFinding(int row) {
  const CheckFinding* f = m_model->FindingAt(row);
  if (!f || m_window.IsBusy()) return;
  // The list is sorted, so a line number is not a row number; a negative result means the record
  // has no row to go to.
  const int listRow = m_window.Model()->RowOfLine(f->line);
  if (listRow < 0) return;
  m_window.FocusRow(listRow, f->field);
  // The action is triggered without naming a record, so FocusRow has to come first. Going through
  // the action keeps the window's enabling rules. An edit can lead to a new check, so f must not
  // be used after this.
  if (QAction* edit = m_window.Action(QStringLiteral("EditIt")); edit && edit->isEnabled())
    edit->trigger();
}

QString TRegisterCheckUnit::CountsText() const { return m_counts->text(); }
QString TRegisterCheckUnit::VerdictText() const { return m_verdict->text(); }

Status TRegisterCheckUnit::SaveReport(const QString& path, CheckReportFormat format) const {
  SafeFileWriter writer(path);
  if (Status s = writer.Open(); !s) return s;
  const bool text = format == CheckReportFormat::Text;
  // Takes the whole stored result, not just the rows that pass the filters. The report arrives in
  // pieces of UTF-8; the callback converts them for the text format and passes them on unchanged
  // for CSV.
  WriteCheckReport(
      m_model->Result(), m_reg, format, QFileInfo(m_reg.CurrentFileName).fileName(),
      [&](QByteArrayView utf8) {
        // The text report is one of the program's text files: Windows-1251.
        if (text)
          writer.Write(ToCp1251ForDisplay(QString::fromUtf8(utf8)));
        else
          writer.Write(utf8);
      },
      "\r\n");
  // A failure at the end is reported through this status, so the caller has to look at it even
  // after a successful Open().
  return writer.Commit();
}

void TRegisterCheckUnit::SaveReportButtonClick() {
  // An empty answer means the user cancelled, which is no error and shows no message.
  const auto chosen = askReportPath();
  if (!chosen) return;
  if (Status s = SaveReport(chosen->first, chosen->second); !s) m_host.Message(s.error().message);
}
