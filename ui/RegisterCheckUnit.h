#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "verify/CheckReport.h"
#include "verify/RegisterCheck.h"

class Host;
class QComboBox;
class QDockWidget;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class ReferenceData;
class TMainForm;
struct Register;

// The findings of one check as a table (severity icon, code, record, field, text), showing
// only the findings that pass the severity and rule filters.
class CheckFindingsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { SeverityColumn, CodeColumn, RecordColumn, FieldColumn, TextColumn, ColumnCount };

  explicit CheckFindingsModel(const Register& reg, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void SetResult(RegisterCheckResult result);
  const RegisterCheckResult& Result() const { return m_result; }
  // Shows only findings of this severity and of this rule (std::nullopt: all).
  void SetFilter(std::optional<Severity> severity, std::optional<CheckRuleId> rule);
  // The finding shown at a row, or nullptr.
  const CheckFinding* FindingAt(int row) const;

 private:
  void Refilter();

  const Register& m_reg;
  RegisterCheckResult m_result;
  std::vector<qsizetype> m_shown;  // positions in m_result.findings
  std::optional<Severity> m_severity;
  std::optional<CheckRuleId> m_rule;
};

// "Сервис → Проверка реестра": the panel docked under the record list with the findings of the
// whole-register check, their counts and the verdict, the filters and the report's saving. It
// owns the dock and its controls; the register and the window belong to the caller. Once shown
// it checks again after every change the register document tells of (add, edit, delete, undo,
// redo, open, close, save).
class TRegisterCheckUnit : public QObject {
  Q_OBJECT

 public:
  TRegisterCheckUnit(const ReferenceData& ref, const Register& reg, Host& host, TMainForm& window);

  // The menu command: shows the panel and checks the register with the progress window.
  void RegisterCheckItClick();
  // Checks again, silently (no progress window); the panel keeps its filters.
  void Recheck();
  // Makes the finding's record the list's current row and opens the entry dialog on it.
  void OpenFinding(int row);
  // Writes the report as text (Windows-1251, CR LF) or CSV (UTF-8 with a byte order mark).
  Status SaveReport(const QString& path, CheckReportFormat format) const;
  void SaveReportButtonClick();

  QDockWidget* Dock() const { return m_dock; }
  QTableView* FindingsView() const { return m_view; }
  CheckFindingsModel* Findings() const { return m_model; }
  QComboBox* SeverityFilter() const { return m_severityFilter; }
  QComboBox* RuleFilter() const { return m_ruleFilter; }
  QString CountsText() const;
  QString VerdictText() const;

  // The save dialog; tests answer it without a modal loop. Returns the path and the format.
  std::function<std::optional<std::pair<QString, CheckReportFormat>>()> askReportPath;

 private:
  void BuildPanel();
  void Run(bool showProgress);
  void ShowResult(RegisterCheckResult result);
  void ApplyFilter();
  // The list changed: checks again once the current command is over.
  void ScheduleRecheck();

  const ReferenceData& m_ref;
  const Register& m_reg;
  Host& m_host;
  TMainForm& m_window;
  QDockWidget* m_dock = nullptr;
  QTableView* m_view = nullptr;
  CheckFindingsModel* m_model = nullptr;
  QLabel* m_counts = nullptr;
  QLabel* m_verdict = nullptr;
  QComboBox* m_severityFilter = nullptr;
  QComboBox* m_ruleFilter = nullptr;
  QPushButton* m_saveButton = nullptr;
  QTimer* m_recheckTimer = nullptr;
  bool m_stale = false;  // the list changed while the panel was hidden
};
