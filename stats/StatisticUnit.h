#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "core/Result.h"
#include "files/DiplomFile.h"

class Host;
class ReferenceData;
struct Register;

// The counts of a register: document type (grouped by the type's name) > institution > year
// of completion > speciality, each level in the order its entries were first met.
struct CodeNameRec {
  qint32 Count = 0;
  QByteArray Name;  // the record's Spec
};
struct YearArr {
  qint32 Count = 0;
  QByteArray Year;  // at most 4 characters of the record's Stop
  QList<CodeNameRec> Specialities;
};
struct StatArray {
  qint32 Count = 0;
  QByteArray SchoolCode;  // the record's School unchanged
  QList<YearArr> Years;
};
struct DipTypesArray {
  qint32 Count = 0;
  QByteArray Name;
  QList<StatArray> Institutions;
};
using StatisticsTree = QList<DipTypesArray>;

// Builds the tree from record lines, moving the host's progress bar when one is given, and
// puts each institution's years in ascending order of their character codes. Large registers
// are grouped on `threads` threads (0: as many as the machine has); the tree is the same.
StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host = nullptr, int threads = 0);

// Groups the records as a refill tells them (see RefillFieldsListener), so that the counts need
// no pass of their own over the lines: opening a register with one gives BuildStatistics what
// it needs while the refill has each line at hand.
class StatisticsCollector : public RefillFieldsListener {
 public:
  StatisticsCollector();
  ~StatisticsCollector() override;
  StatisticsCollector(const StatisticsCollector&) = delete;
  StatisticsCollector& operator=(const StatisticsCollector&) = delete;

  void Begin(int parts, qsizetype records) override;
  void Record(int part, qsizetype i, const QByteArray& line, const RecordFieldViews& fields,
              QByteArrayView school) override;
  void PartDone(int part) override;

 private:
  friend StatisticsTree BuildStatistics(const ReferenceData&, const QList<QByteArray>&, Host*,
                                        int, StatisticsCollector*);
  struct State;
  std::unique_ptr<State> m_state;
};

// BuildStatistics over the records `collector` was told, when it was told each of
// `recordLines` once since its Begin (the lines as the refill left them); over the lines
// themselves otherwise. The tree is the same either way.
StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host, int threads, StatisticsCollector* collector);

// The report (Windows-1251, CR LF) for `recordCount` records of the file `currentFileName`,
// compiled at `compiledAt`.
QByteArray StatisticsReportText(const ReferenceData& ref, const StatisticsTree& tree,
                                qsizetype recordCount, const QString& currentFileName,
                                const QDateTime& compiledAt);

// "_" + the register's file name with its extension + ".txt".
QString StatisticsReportFileName(const QString& currentFileName);

// Counts reg.RecordLines and writes the report into reg.ReportFolder; its full path. The counts
// come from `collector` when it saw the refill of these lines (see BuildStatistics).
Result<QString> WriteStatisticsReport(const ReferenceData& ref, const Register& reg, Host& host,
                                      const QDateTime& compiledAt = QDateTime::currentDateTime(),
                                      StatisticsCollector* collector = nullptr);

// The statistics command: progress window "Сбор информации о документах", the report, then
// the report opened in the system's text editor. A write failure is told through the host.
Status FileStatisticCommand(const ReferenceData& ref, const Register& reg, Host& host,
                            const QDateTime& compiledAt = QDateTime::currentDateTime());
