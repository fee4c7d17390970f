#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Host.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"

// The register file (.diplom): its reader, the refill of the record list from RecordLines and
// the repeated-document report "Error.txt".

// The header line the save command writes first.
inline constexpr const char* kRegisterHeaderUtf8 = "<Список выданных документов>";
// The report's file name and its first line.
inline constexpr const char* kErrorReportName = "Error.txt";
inline constexpr const char* kErrorReportHeaderUtf8 =
    "Обнаружены записи о документах с одинаковой серией и номером.";

// ReadRecordLines (FileCommands.h) also notes in the register the encoding the file had and
// whether it held content (a line neither blank nor the header) but no record line.

// Appends the record lines of `content` to `lines`: every line that is not empty and does not
// begin with "<", unchanged. Line ends CR LF, LF or CR. The lines share content's buffer.
// When `mapping` holds the content of a large file, its pages are given back as the read
// leaves them; a smaller file's stay for the refill that follows.
// `chunkHashes`, when given, receives the content's chunk hashes as ContentHash::HexOfChunks
// takes them: the whole chunks' in order, then the rest's.
void AppendRecordLines(const QByteArray& content, QList<QByteArray>& lines,
                       const FileMapping* mapping = nullptr,
                       std::vector<quint64>* chunkHashes = nullptr);

// The refill's institution update: a record whose year of completion lies outside the period
// of the institution name it carries moves to the name in force at its date of issue. Holds
// what the update needs of the classifiers, taken once, so that threads only read plain tables.
class InstitutionUpdate {
 public:
  explicit InstitutionUpdate(const ReferenceData& ref);
  // The code the record moves to, or std::nullopt when it keeps its code (the update does not
  // apply, the code is not in the classifier, or no name was in force before the date).
  // `onDate` remembers GetSchoolOnDate's answers; each thread passes its own.
  std::optional<qint32> MovedSchool(const RecordFieldViews& fields,
                                    QHash<quint64, qint32>& onDate) const;
  // The period of the name of a classifier code, or nullptr when no row carries it.
  const SchoolPeriod* PeriodOf(qint32 code) const;
  // True when the type at this position names a duplicate ("Дубликат" in its name).
  bool IsDuplicateType(qint64 position) const;
  // ReferenceData::GetSchoolOnDate(code, date), from the update's own tables where it has
  // them, else asked and remembered in `onDate`.
  qint32 SchoolOnDate(qint32 code, const QDate& date, QHash<quint64, qint32>& onDate) const;

 private:
  // The years of a code's period, as the update compares them, and where the code's answers
  // by date lie in m_changes (count -1: none kept, ask the classifier).
  struct PeriodYears {
    int start = 0;
    int end = 0;
    qint32 firstChange = 0;
    qint32 changes = -1;
  };
  // From the day after `day` on (until the next change), the name in force is `code`.
  struct Change {
    qint64 day = 0;
    qint32 code = -1;
  };
  const PeriodYears* YearsOf(qint32 code) const;
  void KeepChanges(qint32 code, const QList<QDate>& dates, PeriodYears& years);
  qint32 OnDate(const PeriodYears* years, qint32 code, const QDate& date,
                QHash<quint64, qint32>& onDate) const;

  const ReferenceData& m_ref;
  std::vector<bool> m_typeIsDuplicate;
  QHash<qint32, SchoolPeriod> m_periods;
  // The same years found by the code itself for small codes (-1: no period), else by hash.
  std::vector<qint32> m_yearsSlot;
  std::vector<PeriodYears> m_years;
  QHash<qint32, PeriodYears> m_largeCodeYears;
  std::vector<Change> m_changes;
};

// What a refill found, for callers that need more than success.
struct RefillOutcome {
  qsizetype repeatedCount = 0;  // report lines written to Error.txt
  QString reportPath;           // Error.txt's full path when it was written
};

// Appends the record lines of reg.CurrentFileName to reg.RecordLines.
Status ReadRecordLines(Register& reg);

// The refill: institution update, refill keys appended to DuplicateKeys and sorted,
// "Error.txt" written into reg.ReportFolder or deleted there and opened through Host, the
// status text announced, progress moved (the caller shows and hides the progress window).
// `outcome`, when given, receives what it found. `threads` 0 chooses by the machine; the
// result is the same for any number.
// Told the fields of every record by a refill that goes over all the lines (not by one that
// redoes only what changed since the last): a pass that needs some fields of every record can
// take them there, while the refill has the line at hand. Record(part, i, line, fields,
// school) hears each record once, School as the refill leaves it (the moved code, when the
// record moves; the view lasts for that call only), the records of one part in ascending
// order; parts run at once, each on one thread at a time. Begin(parts, records) comes first,
// PartDone(part) after each run of records of a part.
class RefillFieldsListener {
 public:
  virtual ~RefillFieldsListener();
  virtual void Begin(int parts, qsizetype records) = 0;
  virtual void Record(int part, qsizetype i, const QByteArray& line, const RecordFieldViews& fields,
                      QByteArrayView school) = 0;
  virtual void PartDone(int part) = 0;
};

// What a whole refill tells a pass that follows its lines as they become final, on the refill's
// calling thread (either may be empty). `block(from, to, moved)` after each block of lines,
// in ascending order, once the lines [from, to) hold what the refill leaves them (their
// institution moves made); `all(moved)` once every line does, before the keys are sorted.
// `moved`: the lines moved so far, ascending. While the refill calls them, the register's list
// of lines is no one else's (it stays in its storage, and a line, once final, stays as it is):
// a pass may read the final lines from other threads, but must take no copy of the list
// before `all`. The refill changes no line after `all`; the keys and the report follow.
struct RefillLinesDone {
  std::function<void(qsizetype from, qsizetype to, const std::vector<qsizetype>& moved)> block;
  std::function<void(const std::vector<qsizetype>& moved)> all;
};

Status DrawDiplomsList_dotDiplot(const ReferenceData& ref, Register& reg, Host& host,
                                 RefillOutcome* outcome = nullptr, int threads = 0,
                                 RefillFieldsListener* listener = nullptr,
                                 const RefillLinesDone* linesDone = nullptr);

// The refill that follows the repair of a save, made line by line as the repaired lines come,
// so that each line's final content is known before the whole pass is done. It stands for
// DrawDiplomsList_dotDiplot (with no keys left by the caller) over lines that the register's
// last refill saw: a line's move depends on that line alone, and the keys, their order and
// the report stay the last refill's unless a key field changed, when Finish runs the whole
// refill over the lines as they came. Without such a refill (LineByLine() false) the caller
// runs DrawDiplomsList_dotDiplot after the repair, as for any refill.
class LineByLineRefill {
 public:
  // Takes the register's last refill; `parts` threads may call Update at once.
  LineByLineRefill(const ReferenceData& ref, Register& reg, int parts);
  // The same while that refill still makes the lines final, block by block (RefillLinesDone):
  // Update may be asked about a line once BlockDone has told its block, and Finish needs
  // LinesDone and Adopt first.
  struct FollowingRefill {};
  LineByLineRefill(const ReferenceData& ref, Register& reg, int parts, FollowingRefill);
  // The refill followed has made the lines [from, to) final; `moved` as RefillLinesDone's
  // (on the refill's calling thread, before any Update of those lines).
  void BlockDone(qsizetype from, qsizetype to, const std::vector<qsizetype>& moved);
  // It has made every line final: what the memo of the refill that is ending will hold.
  void LinesDone(const std::vector<qsizetype>& moved);
  // Takes the register's last refill in place of what the constructor was given: false, with
  // nothing taken, unless that refill is the one whose lines and moves it was given and serves
  // (reg.DuplicateKeys empty, the same classifiers). CanAdopt: the same but the keys' test,
  // taking nothing.
  bool CanAdopt() const;
  bool Adopt();
  ~LineByLineRefill();
  LineByLineRefill(const LineByLineRefill&) = delete;
  LineByLineRefill& operator=(const LineByLineRefill&) = delete;

  bool LineByLine() const;
  // Whether every line is still the one the last refill left, so that a line taken as it is
  // stays (Update would give std::nullopt). Holds while no line of the register is replaced.
  bool LinesAsLeft() const;
  // Line i as the refill leaves it, given its content now (`asIs`: the register's line i
  // itself): the moved line, or std::nullopt when it stays. Reads the register only; part is
  // the caller's thread share.
  std::optional<QByteArray> Update(qsizetype i, const QByteArray& line, bool asIs, int part);
  // Notes that line i, whose content was `before`, now holds its moved line (lines in
  // ascending order, on one thread).
  void Moved(qsizetype i, QByteArray before);
  // The pass over the lines is over (no more Update): the lines of the refill it follows are
  // let go, so that storing the pass's changes into the register's lines need not copy a list
  // that no one else holds.
  void LetLinesGo();
  // Whether a key field changed, so that Finish runs the whole refill, and changes lines
  // that others may still read.
  bool KeyChanged() const;
  // The rest of the refill, as DrawDiplomsList_dotDiplot ends: keys, report, status text,
  // progress, signals.
  Status Finish(Host& host);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// A whole decimal number with an optional leading "-", nothing else; std::nullopt otherwise.
// Inline: the refill reads several such fields of every record.
Q_ALWAYS_INLINE std::optional<qint64> ParseDecimal(QByteArrayView text) {
  const char* p = text.data();
  qsizetype n = text.size();
  const bool negative = n > 0 && p[0] == '-';
  if (negative) {
    ++p;
    --n;
  }
  if (n <= 0 || n > 18) return std::nullopt;
  qint64 value = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}
// A date of the form dd.mm.yyyy; std::nullopt when it is not one or not a real date.
std::optional<QDate> ParseIssueDate(QByteArrayView text);

// The classifier entry at a position given as the field's text, or std::nullopt when the
// text is not a number or the position lies outside the array.
// The same without a copy: the classifier's own name, or null.
const QByteArray* LevelNameAt(const ReferenceData& ref, QByteArrayView levelField);
const QByteArray* DocTypeNameAt(const ReferenceData& ref, QByteArrayView docTypeField);
std::optional<QByteArray> LevelNameOf(const ReferenceData& ref, QByteArrayView levelField);
std::optional<QByteArray> DocTypeNameOf(const ReferenceData& ref, QByteArrayView docTypeField);
