#include "files/DiplomFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_LINES_SSE2 1
#endif

#include "core/Cp1251.h"
#include "core/FileFingerprint.h"
#include "core/Parallel.h"
#include "core/Platform.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "files/FileCommands.h"
#include "files/KeySort.h"
#include "files/RecordDisplay.h"
#include "files/SharedSlice.h"

namespace {

const QByteArray& DuplicateMarker() {
  static const QByteArray marker = Cp1251Text("Дубликат");
  return marker;
}

// Whether `text` is QByteArray::number(value), without making it.
bool IsDecimalText(qint32 value, QByteArrayView text) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  return QByteArrayView(digits, written.ptr - digits) == text;
}

// Year fields read as whole numbers, 0 when they are not one.
qint64 YearOf(QByteArrayView field) { return ParseDecimal(field).value_or(0); }

}  // namespace

InstitutionUpdate::InstitutionUpdate(const ReferenceData& ref) : m_ref(ref) {
  for (const TClassifier& type : ref.DocumentTypes)
    m_typeIsDuplicate.push_back(type.Name.contains(DuplicateMarker()));
  for (const TSchoolInfo& row : ref.Schools()) {
    if (m_periods.contains(row.Code)) continue;
    if (const std::optional<SchoolPeriod> period = ref.GetSchoolPeriod(row.Code))
      m_periods.insert(row.Code, *period);
  }
  constexpr qint32 kTableCodes = 1 << 20;
  qint32 largest = -1;
  for (auto it = m_periods.cbegin(); it != m_periods.cend(); ++it)
    if (it.key() >= 0 && it.key() < kTableCodes) largest = std::max(largest, it.key());
  m_yearsSlot.assign(static_cast<size_t>(largest + 1), -1);
  // The dates of each group, and the groups of each code.
  QHash<qint32, QList<QDate>> groupDates;
  QHash<qint32, QList<qint32>> codeGroups;
  for (const TSchoolInfo& row : ref.Schools()) {
    groupDates[row.GroupCode].append(row.ValidFrom);
    QList<qint32>& groups = codeGroups[row.Code];
    if (!groups.contains(row.GroupCode)) groups.append(row.GroupCode);
  }
  // Codes whose groups hold very many rows are left to be asked record by record before
  // their dates are joined and sorted: with thousands of codes in one large group, joining
  // every code's dates would cost far more than the records ever ask.
  constexpr qsizetype kMostJoinedDates = 1024;
  for (auto it = m_periods.cbegin(); it != m_periods.cend(); ++it) {
    PeriodYears years{it->start.year(), it->end.year()};
    const QList<qint32> groups = codeGroups.value(it.key());
    qsizetype joined = 0;
    for (const qint32 group : groups) joined += groupDates.value(group).size();
    if (joined <= kMostJoinedDates) {
      QList<QDate> dates;
      dates.reserve(joined);
      for (const qint32 group : groups) dates += groupDates.value(group);
      std::sort(dates.begin(), dates.end());
      dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
      KeepChanges(it.key(), dates, years);
    }
    if (it.key() >= 0 && it.key() < kTableCodes) {
      m_yearsSlot[static_cast<size_t>(it.key())] = static_cast<qint32>(m_years.size());
      m_years.push_back(years);
    } else {
      m_largeCodeYears.insert(it.key(), years);
    }
  }
}

void InstitutionUpdate::KeepChanges(qint32 code, const QList<QDate>& dates, PeriodYears& years) {
  // GetSchoolOnDate answers by the latest date of the code's group before the date asked, so
  // its answer stays the same from the day after one date of the group's rows up to the next
  // date: it is asked once here for each. `dates` holds every date of every group a row of the
  // code belongs to, ascending; dates that change nothing are not kept. A date that is not a
  // real one, or a group of very many dates (whose questions would cost more here than the
  // records ask), leaves the code to be asked record by record.
  constexpr qsizetype kMostDates = 256;
  if (dates.size() > kMostDates) return;
  const qsizetype first = static_cast<qsizetype>(m_changes.size());
  for (const QDate& from : dates) {
    const QDate next = from.addDays(1);
    if (!from.isValid() || !next.isValid()) {
      m_changes.resize(static_cast<size_t>(first));
      return;
    }
    const qint32 answer = m_ref.GetSchoolOnDate(code, next);
    const bool same = static_cast<qsizetype>(m_changes.size()) > first
                          ? m_changes.back().code == answer
                          : answer == -1;
    if (!same) m_changes.push_back({from.toJulianDay(), answer});
  }
  years.firstChange = static_cast<qint32>(first);
  years.changes = static_cast<qint32>(static_cast<qsizetype>(m_changes.size()) - first);
}

qint32 InstitutionUpdate::OnDate(const PeriodYears* years, qint32 code, const QDate& date,
                                 QHash<quint64, qint32>& onDate) const {
  if (years && years->changes >= 0) {
    // The name of the latest change before the date.
    const qint64 day = date.toJulianDay();
    qint32 answer = -1;
    const Change* change = m_changes.data() + years->firstChange;
    for (const Change* end = change + years->changes; change != end && change->day < day; ++change)
      answer = change->code;
    return answer;
  }
  const quint64 question = (static_cast<quint64>(static_cast<quint32>(code)) << 32) |
                           static_cast<quint32>(date.toJulianDay());
  auto known = onDate.constFind(question);
  if (known == onDate.cend()) known = onDate.insert(question, m_ref.GetSchoolOnDate(code, date));
  return *known;
}

qint32 InstitutionUpdate::SchoolOnDate(qint32 code, const QDate& date,
                                       QHash<quint64, qint32>& onDate) const {
  return OnDate(YearsOf(code), code, date, onDate);
}

const InstitutionUpdate::PeriodYears* InstitutionUpdate::YearsOf(qint32 code) const {
  if (code >= 0 && static_cast<size_t>(code) < m_yearsSlot.size()) {
    const qint32 slot = m_yearsSlot[static_cast<size_t>(code)];
    return slot < 0 ? nullptr : &m_years[static_cast<size_t>(slot)];
  }
  const auto found = m_largeCodeYears.constFind(code);
  return found == m_largeCodeYears.cend() ? nullptr : &*found;
}

bool InstitutionUpdate::IsDuplicateType(qint64 position) const {
  return position >= 0 && position < static_cast<qint64>(m_typeIsDuplicate.size()) &&
         m_typeIsDuplicate[static_cast<size_t>(position)];
}

const SchoolPeriod* InstitutionUpdate::PeriodOf(qint32 code) const {
  const auto period = m_periods.constFind(code);
  return period == m_periods.cend() ? nullptr : &*period;
}

std::optional<qint32> InstitutionUpdate::MovedSchool(const RecordFieldViews& f,
                                                     QHash<quint64, qint32>& onDate) const {
  if (YearOf(f[RecordField::Start]) < 1991) return std::nullopt;
  const qint64 stop = YearOf(f[RecordField::Stop]);
  if (stop < 1991) return std::nullopt;
  // A type that cannot be named is left alone: it could be a duplicate.
  const std::optional<qint64> type = ParseDecimal(f[RecordField::DocType]);
  if (!type || *type < 0 || *type >= static_cast<qint64>(m_typeIsDuplicate.size()) ||
      m_typeIsDuplicate[static_cast<size_t>(*type)])
    return std::nullopt;
  const std::optional<qint64> code = ParseDecimal(f[RecordField::School]);
  if (!code || *code < INT32_MIN || *code > INT32_MAX) return std::nullopt;
  const PeriodYears* years = YearsOf(static_cast<qint32>(*code));
  if (!years) return std::nullopt;
  if (years->start <= stop && years->end >= stop) return std::nullopt;
  const std::optional<QDate> issued = ParseIssueDate(f[RecordField::Create]);
  if (!issued) return std::nullopt;
  const qint32 moved = OnDate(years, static_cast<qint32>(*code), *issued, onDate);
  if (moved == -1) return std::nullopt;
  return moved;
}

namespace {

// Type, series and number of a key that no record of this refill made (a command-form key
// left by the caller): the leading digits, then everything up to the first "~", then the rest
// up to the next "~".
void SplitKey(QByteArrayView key, QByteArrayView& type, QByteArrayView& ser, QByteArrayView& num) {
  qsizetype digits = 0;
  while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
  type = key.first(digits);
  QByteArrayView rest = key.sliced(digits);
  const qsizetype tilde = rest.indexOf('~');
  ser = tilde < 0 ? rest : rest.first(tilde);
  num = tilde < 0 ? QByteArrayView() : rest.sliced(tilde + 1);
  const qsizetype end = num.indexOf('~');
  if (end >= 0) num = num.first(end);
}

QByteArray ReportLine(const ReferenceData& ref, QByteArrayView type, QByteArrayView ser,
                      QByteArrayView num) {
  static const QByteArray missing = Cp1251Text(kMissingClassifierTextUtf8);
  static const QByteArray serLabel = Cp1251Text(", серия: ");
  static const QByteArray numLabel = Cp1251Text(", номер: ");
  const QByteArray* name = DocTypeNameAt(ref, type);
  const QByteArray& typeName = name ? *name : missing;
  QByteArray line;
  line.reserve(typeName.size() + serLabel.size() + ser.size() + numLabel.size() + num.size());
  line.append(typeName).append(serLabel).append(ser).append(numLabel).append(num);
  return line;
}

// A piece of fresh memory on large pages (see AllocateLargeMemory): the pieces of the stores
// that a pass over a million records fills once, whose first touch would cost a page fault per
// 4 KiB otherwise.
struct LargePiece : LargeMemory {
  explicit LargePiece(qint64 bytes) : LargeMemory(bytes) {
    if (!Data()) throw std::bad_alloc();
  }
};

// What one thread of a pass writes for every item is aligned to a cache line of its own:
// the stores of the threads lie side by side in a list, and a line written by two threads at
// once would go back and forth between their processors. The padding is meant (MSVC warns).
#define TIRAVEN_OWN_CACHE_LINE alignas(64)
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4324)
#endif

// Where the refill writes its keys: large pieces of memory taken as they fill, so that the
// keys of every block lie one after another without a buffer per block. Kept by one thread
// at a time; the keys stay valid until the store goes.
class TIRAVEN_OWN_CACHE_LINE KeyStore {
 public:
  // Room for `size` bytes, which the caller fills at once.
  char* Take(qsizetype size) {
    if (m_left < size) {
      const qsizetype piece = std::max(size, kPiece);
      m_pieces.emplace_back(piece);  // not filled: written once
      m_next = m_pieces.back().Data();
      m_left = piece;
    }
    char* const at = m_next;
    m_next += size;
    m_left -= size;
    return at;
  }

 private:
  static constexpr qsizetype kPiece = qsizetype{4} << 20;
  std::vector<LargePiece> m_pieces;
  char* m_next = nullptr;
  qsizetype m_left = 0;
};
#ifdef _MSC_VER
#pragma warning(pop)
#endif

// memcpy for the few bytes of a key's field, without a call: two copies of 8, 4 or 1 bytes
// that overlap cover any size up to 16; only bytes [from, from + size) are read.
inline void CopyShort(char* to, const char* from, qsizetype size) {
  if (size >= 8 && size <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 16) {
    std::memcpy(to, from, static_cast<size_t>(size));
  }
}

// The lines of a range of records that move to another institution, sharing one buffer.
using MovedLines = std::vector<std::pair<qsizetype, QByteArray>>;

// Writes record i's key to keys[i - from] (in `store`) and gives the range's moved lines;
// tell(i, line, fields, school) hears each record's fields, School as the record keeps it.
// Reads `lines` only; safe to run for disjoint ranges at once, each with its own store.
template <typename Tell>
MovedLines ProcessRange(const InstitutionUpdate& update, QHash<quint64, qint32>& onDate,
                        const QList<QByteArray>& lines, qsizetype from, qsizetype to,
                        KeyStore& store, QByteArrayView* keys, Tell&& tell) {
  struct Move {
    qsizetype line = 0;
    qsizetype kept = 0;  // bytes of the line before School, which stay as they are
    qsizetype codeSize = 0;
    char code[12];  // the code it moves to, as decimal text
  };
  std::vector<Move> moves;
  qsizetype movedBytes = 0;
  for (qsizetype i = from; i < to; ++i) {
    const QByteArray& line = lines.at(i);
    const RecordFieldViews f = SplitRecordLineViews(line);
    const QByteArrayView type = f[RecordField::DocType];
    const QByteArrayView ser = f[RecordField::Ser];
    const QByteArrayView num = f[RecordField::Num];
    QByteArrayView school = f[RecordField::School];
    // School is the last field and a number when the record moves; the rest stays.
    const std::optional<qint32> moved = update.MovedSchool(f, onDate);
    Move m;
    if (moved) {
      m.codeSize = std::to_chars(m.code, m.code + sizeof m.code, *moved).ptr - m.code;
      // A record moved to the code it already carries (as after an earlier refill) stays as is.
      if (QByteArrayView(m.code, m.codeSize) != school) {
        m.line = i;
        m.kept = school.data() - line.constData();
        moves.push_back(m);
        school = QByteArrayView(m.code, m.codeSize);
        movedBytes += m.kept + m.codeSize;
      }
    }
    tell(i, line, f, school);
    const qsizetype size = type.size() + ser.size() + num.size() + school.size() + 3;
    char* const key = store.Take(size);
    char* out = key;
    const auto put = [&out](QByteArrayView part) {
      CopyShort(out, part.data(), part.size());
      out += part.size();
    };
    put(type);
    put(ser);
    *out++ = '~';
    put(num);
    *out++ = '~';
    *out++ = '~';
    put(school);
    keys[i - from] = QByteArrayView(key, size);
  }

  QByteArray lineArena(movedBytes, Qt::Uninitialized);
  char* arena = lineArena.data();
  for (const Move& m : moves) {
    std::memcpy(arena, lines.at(m.line).constData(), static_cast<size_t>(m.kept));
    std::memcpy(arena + m.kept, m.code, static_cast<size_t>(m.codeSize));
    arena += m.kept + m.codeSize;
  }
  const SliceMaker lineSlices(lineArena, static_cast<qsizetype>(moves.size()));
  MovedLines result;
  result.reserve(moves.size());
  qsizetype start = 0;
  for (const Move& m : moves) {
    const qsizetype length = m.kept + m.codeSize;
    result.emplace_back(m.line, lineSlices.Make(start, length));
    start += length;
  }
  return result;
}

// The refill's verdict on one line: the line with its institution moved, when it moves to
// another code than it carries.
std::optional<QByteArray> MovedLine(const InstitutionUpdate& update, QHash<quint64, qint32>& onDate,
                                    const QByteArray& line, const RecordFieldViews& f) {
  const std::optional<qint32> moved = update.MovedSchool(f, onDate);
  if (!moved || IsDecimalText(*moved, f[RecordField::School])) return std::nullopt;
  return QByteArrayView(line)
             .first(f[RecordField::School].data() - line.constData())
             .toByteArray() +
         QByteArray::number(*moved);
}

bool SameKeyFields(const RecordFieldViews& a, const RecordFieldViews& b) {
  return a[RecordField::DocType] == b[RecordField::DocType] &&
         a[RecordField::Ser] == b[RecordField::Ser] && a[RecordField::Num] == b[RecordField::Num] &&
         a[RecordField::School] == b[RecordField::School];
}

}  // namespace

// What a refill without keys left by the caller found. Its lists share the register's
// storage, so keeping them costs nothing until the register's lists change; a line whose
// storage is still the memo's is the line this refill saw.
struct RefillMemo {
  QList<QByteArray> lines;           // RecordLines as the refill left them
  std::vector<qsizetype> moved;      // lines the refill moved to another institution, ascending
  QList<QByteArray> keys;            // the sorted DuplicateKeys it made
  QList<QByteArray> report;          // the lines of its repeated-document report
  QList<TClassifier> documentTypes;  // the classifiers it used
  QList<TSchoolInfo> schools;
};

namespace {

// Whether all the rows of each institution code lie in one group.
bool EveryCodeInOneGroup(const QList<TSchoolInfo>& schools) {
  QHash<qint32, qint32> groupOfCode;
  groupOfCode.reserve(schools.size());
  for (const TSchoolInfo& row : schools) {
    const auto known = groupOfCode.constFind(row.Code);
    if (known == groupOfCode.cend())
      groupOfCode.insert(row.Code, row.GroupCode);
    else if (*known != row.GroupCode)
      return false;
  }
  return true;
}

// Whether the memo was made over as many lines with the reference data `ref` holds now.
bool MemoFits(const ReferenceData& ref, const Register& reg, const RefillMemo& memo) {
  return memo.lines.size() == reg.RecordLines.size() &&
         memo.documentTypes.constData() == ref.DocumentTypes.constData() &&
         memo.documentTypes.size() == ref.DocumentTypes.size() &&
         memo.schools.constData() == ref.Schools().constData() &&
         memo.schools.size() == ref.Schools().size();
}

// Whether a refill over `n` lines with the register's keys empty may start from the memo.
bool MemoServes(const ReferenceData& ref, const Register& reg, const RefillMemo& memo) {
  return reg.DuplicateKeys.isEmpty() && MemoFits(ref, reg, memo);
}

// The end of a refill from a memo when no key field changed: the progress over the n lines,
// and the memo's keys and report.
void KeepMemoKeys(Host& host, qsizetype n, const RefillMemo& memo, RefillMemo& next) {
  host.MoveProgress(0, n, n, 1);
  next.keys = memo.keys;
  next.report = memo.report;
}

// The refill over lines that a memo's refill saw nearly all of, when no key field changed:
// only the changed lines and the lines that refill moved are looked at again; the keys, their
// order and the report stay. Returns false, having changed nothing and told the host nothing,
// when the whole refill is needed.
bool RefillFromMemo(const ReferenceData& ref, Register& reg, Host& host, const RefillMemo& memo,
                    RefillMemo& next) {
  QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();
  if (!MemoServes(ref, reg, memo)) return false;
  // A line moved to the code of the row in force on its date moves again only when that
  // code's first row lies in another group: where every code's rows lie in one group, the
  // moved lines that no one changed since stay as they are.
  const bool movedStay = EveryCodeInOneGroup(ref.Schools());
  // Lines to look at again, ascending.
  std::vector<qsizetype> again;
  if (lines.constData() == memo.lines.constData()) {
    if (!movedStay) again = memo.moved;
  } else {
    auto moved = memo.moved.begin();
    for (qsizetype i = 0; i < n; ++i) {
      const bool wasMoved = moved != memo.moved.end() && *moved == i;
      if (wasMoved) ++moved;
      const QByteArray& now = lines.at(i);
      const QByteArray& then = memo.lines.at(i);
      if ((wasMoved && !movedStay) || now.constData() != then.constData() ||
          now.size() != then.size())
        again.push_back(i);
    }
  }
  // The lines are shared among threads, each with its own answers of the update; a key field
  // that changed anywhere stops them all, and the moves are taken in order once all are done.
  const InstitutionUpdate update(ref);
  const qsizetype count = static_cast<qsizetype>(again.size());
  const int parts = WorkerCount(count);
  std::vector<QHash<quint64, qint32>> onDate(static_cast<size_t>(parts));
  std::vector<std::vector<std::pair<qsizetype, QByteArray>>> moves(static_cast<size_t>(parts));
  std::atomic<bool> keyChanged{false};
  ParallelFor(count, parts, [&](qsizetype from, qsizetype to, int part) {
    for (qsizetype k = from; k < to && !keyChanged.load(std::memory_order_relaxed); ++k) {
      const qsizetype i = again[static_cast<size_t>(k)];
      const QByteArray& line = lines.at(i);
      const QByteArray& then = memo.lines.at(i);
      // A line still in the memo's storage is the line that refill saw: its fields are the
      // memo's, and it keeps its key unless it moves again.
      const bool seen = line.constData() == then.constData() && line.size() == then.size();
      const RecordFieldViews f = SplitRecordLineViews(line);
      std::optional<QByteArray> moved =
          MovedLine(update, onDate[static_cast<size_t>(part)], line, f);
      if (!moved && seen) continue;
      if (!SameKeyFields(moved ? SplitRecordLineViews(*moved) : f,
                         seen ? f : SplitRecordLineViews(then))) {
        keyChanged = true;
        return;
      }
      if (moved) moves[static_cast<size_t>(part)].emplace_back(i, std::move(*moved));
    }
  });
  if (keyChanged) return false;
  for (auto& share : moves) {
    for (auto& [i, line] : share) {
      lines[i] = std::move(line);
      next.moved.push_back(i);
    }
  }
  KeepMemoKeys(host, n, memo, next);
  return true;
}

}  // namespace

std::optional<QDate> ParseIssueDate(QByteArrayView text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  const auto day = ParseDecimal(text.first(2));
  const auto month = ParseDecimal(text.sliced(3, 2));
  const auto year = ParseDecimal(text.sliced(6, 4));
  if (!day || !month || !year || *day < 0 || *month < 0 || *year < 0) return std::nullopt;
  const QDate date(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
  if (!date.isValid()) return std::nullopt;
  return date;
}

const QByteArray* LevelNameAt(const ReferenceData& ref, QByteArrayView levelField) {
  const std::optional<qint64> position = ParseDecimal(levelField);
  if (!position || *position < 0 || *position >= ref.EducationLevels.size()) return nullptr;
  return &ref.EducationLevels[static_cast<qsizetype>(*position)].Name;
}

const QByteArray* DocTypeNameAt(const ReferenceData& ref, QByteArrayView docTypeField) {
  const std::optional<qint64> position = ParseDecimal(docTypeField);
  if (!position || *position < 0 || *position >= ref.DocumentTypes.size()) return nullptr;
  return &ref.DocumentTypes[static_cast<qsizetype>(*position)].Name;
}

std::optional<QByteArray> LevelNameOf(const ReferenceData& ref, QByteArrayView levelField) {
  if (const QByteArray* name = LevelNameAt(ref, levelField)) return *name;
  return std::nullopt;
}

std::optional<QByteArray> DocTypeNameOf(const ReferenceData& ref, QByteArrayView docTypeField) {
  if (const QByteArray* name = DocTypeNameAt(ref, docTypeField)) return *name;
  return std::nullopt;
}

namespace {
// How many bytes of a mapped file a pass reads before it gives their pages back.
constexpr qsizetype kReleaseStep = qsizetype{32} << 20;

// The read of the lines gives a mapped file's pages back behind it, from every share's thread,
// only from this size on, where the file's bytes would otherwise stay in memory beside all that
// the read makes of them. Each release from a worker interrupts every processor the process
// runs on, so a smaller file's pages go back in one release once the scan is over, from the
// calling thread while the workers sleep (the refill reads the lines again and gives them back
// behind itself, from the calling thread between blocks).
constexpr qint64 kReadGivesPagesBackFrom = qint64{256} << 20;

// `mapping` when the read gives its pages back, else nullptr.
const FileMapping* GivenBackByTheRead(const FileMapping* mapping) {
  return mapping && mapping->Size() >= kReadGivesPagesBackFrom ? mapping : nullptr;
}
}  // namespace

namespace {

// The scan of every byte of the file: kept inside each of its loops (there are two, with and
// without the fingerprint's hashing), where a call per 64 bytes would cost a tenth of the read.
#if defined(__GNUC__)
#define TIRAVEN_SCAN_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TIRAVEN_SCAN_INLINE __forceinline
#else
#define TIRAVEN_SCAN_INLINE inline
#endif

// A mask of the line-end bytes (CR, LF) among bytes [at, end) of `p`, at most 64 of them, bit
// k for byte at + k. Reads no byte outside [0, end): a last part shorter than 16 bytes is read
// as the 16 bytes before `end`, its bits moved into place.
TIRAVEN_SCAN_INLINE quint64 LineEndMask(const char* p, qsizetype at, qsizetype end) {
  const int count = static_cast<int>(std::min<qsizetype>(64, end - at));
  quint64 word = 0;
  int part = 0;
#ifdef TIRAVEN_LINES_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto maskAt = [&](qsizetype from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    return static_cast<quint64>(static_cast<unsigned>(_mm_movemask_epi8(ends)));
  };
  for (; part + 16 <= count; part += 16) word |= maskAt(at + part) << part;
  if (part < count && end >= 16) return word | (maskAt(end - 16) >> (16 - (count - part))) << part;
#endif
  for (int k = part; k < count; ++k)
    if (p[at + k] == '\r' || p[at + k] == '\n') word |= quint64{1} << k;
  return word;
}

// Calls onLine(offset, length) for every record line of content[from, to): a line that is not
// empty and does not begin with "<". `from` begins a line. Every CR and every LF ends a line
// here, so a CR LF leaves an empty line between them, which is not a record line: the record
// lines are those that ForEachLine gives. Only the line-end bytes are visited, found 64 bytes
// at a time.
// onScanned(at), when given, is called every kScanStep bytes with the offset up to which the
// bytes have been looked at.
struct NothingScanned {
  void operator()(qsizetype) const {}
};
constexpr qsizetype kScanStep = qsizetype{16} << 10;

template <typename OnLine, typename OnScanned = NothingScanned>
void ForEachRecordLine(QByteArrayView content, qsizetype from, qsizetype to, OnLine&& onLine,
                       OnScanned&& onScanned = {}) {
  const char* const p = content.data();
  qsizetype lineStart = from;
  for (qsizetype base = from; base < to; base += 64) {
    if constexpr (!std::is_same_v<std::decay_t<OnScanned>, NothingScanned>) {
      if (((base - from) & (kScanStep - 1)) == 0) onScanned(base);
    }
    for (quint64 word = LineEndMask(p, base, to); word != 0; word &= word - 1) {
      const qsizetype end = base + std::countr_zero(word);
      if (end > lineStart && p[lineStart] != '<') onLine(lineStart, end - lineStart);
      lineStart = end + 1;
    }
  }
  if (lineStart < to && p[lineStart] != '<') onLine(lineStart, to - lineStart);
}

}  // namespace

namespace {

#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4324)
#endif
// Where the record lines of one share lie, noted in pieces of fixed size as they are found, so
// that nothing is copied as the list grows.
class TIRAVEN_OWN_CACHE_LINE LineSpans {
 public:
  void Add(qsizetype pos, qsizetype len) {
    if (m_used == kPiece) {
      m_pieces.emplace_back(kPiece * qsizetype{sizeof(Span)});  // not filled: written once
      m_used = 0;
    }
    reinterpret_cast<Span*>(m_pieces.back().Data())[m_used++] = {pos, len};
    ++m_count;
  }
  qsizetype Count() const { return m_count; }
  template <typename OnSpan>
  void ForEach(OnSpan&& onSpan) const {
    for (size_t piece = 0; piece < m_pieces.size(); ++piece) {
      const qsizetype used = piece + 1 == m_pieces.size() ? m_used : kPiece;
      const Span* const spans = reinterpret_cast<const Span*>(m_pieces[piece].Data());
      for (qsizetype k = 0; k < used; ++k) onSpan(spans[k].pos, spans[k].len);
    }
  }

 private:
  struct Span {
    qsizetype pos;
    qsizetype len;
  };
  static constexpr qsizetype kPiece = qsizetype{1} << 17;  // 2 MiB
  std::vector<LargePiece> m_pieces;
  qsizetype m_used = kPiece;
  qsizetype m_count = 0;
};
#ifdef _MSC_VER
#pragma warning(pop)
#endif

}  // namespace

namespace {

// The hashes of the content's whole chunks (ContentHash) that lie inside one share, taken
// from the bytes as the share's scan leaves them, while they are at hand.
class ShareChunks {
 public:
  static constexpr qsizetype kPiece = ContentHash::kPiece;

  ShareChunks(const char* p, qsizetype from, qsizetype to, quint64* hashes)
      : m_p(p), m_fed((from + kPiece - 1) / kPiece * kPiece), m_end(to / kPiece * kPiece),
        m_hashes(hashes) {}

  // Whether chunk c lies inside the share [from, to).
  static bool Inside(qsizetype c, qsizetype from, qsizetype to) {
    return c * kPiece >= from && (c + 1) * kPiece <= to;
  }

  // Hashes the bytes of whole chunks up to `at`.
  void Upto(qsizetype at) {
    at = std::min(at, m_end);
    while (m_fed < at) {
      const qsizetype take = std::min(at, (m_fed / kPiece + 1) * kPiece) - m_fed;
      m_chunk.Add(m_p + m_fed, take);
      m_fed += take;
      if (m_fed % kPiece == 0) {
        m_hashes[m_fed / kPiece - 1] = m_chunk.Finish();
        m_chunk = ChunkHasher();
      }
    }
  }

 private:
  const char* m_p;
  qsizetype m_fed, m_end;
  quint64* m_hashes;
  ChunkHasher m_chunk;
};

}  // namespace

void AppendRecordLines(const QByteArray& content, QList<QByteArray>& lines,
                       const FileMapping* mapping, std::vector<quint64>* chunkHashes) {
  // A smaller file's pages go back in one release once the scan is over.
  const FileMapping* const keptByTheScan = GivenBackByTheRead(mapping) ? nullptr : mapping;
  mapping = GivenBackByTheRead(mapping);
  // Shares of the content that start at line starts; each share is read once by its own
  // thread, which notes where its record lines lie and gives the mapped pages back behind it;
  // then the lines are made into their places from the notes, without reading the content.
  const qsizetype size = content.size();
  // The scan is bound by reading memory, which a few threads already do at full speed; more
  // would only wait on it longer, each on a processor of its own. Hashing the content as well
  // is work enough for a few more.
  const int mostScanShares = chunkHashes ? 8 : 4;
  const int parts =
      size < (qsizetype{1} << 20) ? 1 : std::min(WorkerCount(size / 64), mostScanShares);
  std::vector<qsizetype> starts(static_cast<size_t>(parts) + 1, size);
  starts[0] = 0;
  for (int p = 1; p < parts; ++p)
    starts[static_cast<size_t>(p)] =
        NextLineStart(content, std::max(starts[static_cast<size_t>(p) - 1], size * p / parts));
  std::vector<LineSpans> spans(static_cast<size_t>(parts));
  const qsizetype wholeChunks = size / ContentHash::kPiece;
  if (chunkHashes) chunkHashes->assign(static_cast<size_t>(wholeChunks) + 1, 0);
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int p) {
    const qsizetype from = starts[static_cast<size_t>(p)];
    const qsizetype to = starts[static_cast<size_t>(p) + 1];
    LineSpans& found = spans[static_cast<size_t>(p)];
    const char* released = content.constData() + from;
    if (!chunkHashes) {
      ForEachRecordLine(content, from, to, [&](qsizetype pos, qsizetype len) {
        found.Add(pos, len);
        const char* const at = content.constData() + pos;
        if (mapping && at - released >= kReleaseStep) {
          mapping->ReleasePages(released, at);
          released = at;
        }
      });
    } else {
      // The same, hashing the bytes looked at before their pages go back.
      ShareChunks chunks(content.constData(), from, to, chunkHashes->data());
      ForEachRecordLine(
          content, from, to,
          [&](qsizetype pos, qsizetype len) {
            found.Add(pos, len);
            const char* const at = content.constData() + pos;
            if (mapping && at - released >= kReleaseStep) {
              chunks.Upto(pos);
              mapping->ReleasePages(released, at);
              released = at;
            }
          },
          [&](qsizetype at) { chunks.Upto(at); });
      chunks.Upto(to);
    }
    if (mapping) mapping->ReleasePages(released, content.constData() + to);
  });
  if (chunkHashes) {
    // The chunks across the shares' borders, and the rest after the last whole one.
    quint64* const hashes = chunkHashes->data();
    ParallelFor(wholeChunks, wholeChunks < 16 ? 1 : parts, [&](qsizetype from, qsizetype to, int) {
      for (qsizetype c = from, p = 0; c < to; ++c) {
        while (starts[static_cast<size_t>(p) + 1] <= c * ContentHash::kPiece) ++p;
        if (!ShareChunks::Inside(c, starts[static_cast<size_t>(p)],
                                 starts[static_cast<size_t>(p) + 1]))
          hashes[c] = ContentHash::ChunkHashOf(
              QByteArrayView(content).sliced(c * ContentHash::kPiece, ContentHash::kPiece));
      }
    });
    hashes[wholeChunks] =
        ContentHash::ChunkHashOf(QByteArrayView(content).sliced(wholeChunks * ContentHash::kPiece));
  }
  if (keptByTheScan) keptByTheScan->ReleasePages(content.constData(), content.constData() + size);
  std::vector<qsizetype> firsts(static_cast<size_t>(parts) + 1, 0);
  for (int p = 0; p < parts; ++p)
    firsts[static_cast<size_t>(p) + 1] =
        firsts[static_cast<size_t>(p)] + spans[static_cast<size_t>(p)].Count();
  const qsizetype first = lines.size();
  const qsizetype added = firsts.back();
  lines.reserve(first + added);  // exactly: a growing list would keep a third more room
  AdviseLargePages(lines.data() + first, added * qsizetype{sizeof(QByteArray)});
  lines.resize(first + added);
  QByteArray* out = lines.data() + first;
  const SliceMaker slices(content, added);
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int p) {
    qsizetype k = firsts[static_cast<size_t>(p)];
    spans[static_cast<size_t>(p)].ForEach(
        [&](qsizetype pos, qsizetype len) { out[k++] = slices.Make(pos, len); });
  });
}

Status ReadRecordLines(Register& reg) {
  // A large register is mapped rather than copied: its lines point into the mapping.
  Result<MappedFileContent> raw = ReadWholeFileMapped(reg.CurrentFileName);
  if (!raw) return raw.error();
  // What save compares the file with later: the bytes as they lie on disk. A register opened
  // for reading only is never saved and needs none.
  QByteArray read = raw->bytes;
  reg.Opened = reg.ReadOnly ? FileFingerprint{} : FingerprintWithHash(reg.CurrentFileName, {});
  Result<TextContent> content = DecodeTextContent(reg.CurrentFileName, std::move(raw->bytes));
  if (!content) {
    if (!reg.ReadOnly) reg.Opened.hash = ContentHash::HexOf(read);
    return content.error();
  }
  // The content is the bytes read unless it was converted: then they are hashed on their own,
  // else as the line pass reads them.
  const qint64 readSize = read.size();
  const bool asRead =
      content->bytes.constData() == read.constData() && content->bytes.size() == readSize;
  if (!reg.ReadOnly && !asRead) reg.Opened.hash = ContentHash::HexOf(read);
  read = QByteArray();
  const qsizetype before = reg.RecordLines.size();
  // A file converted from UTF-8 is a copy: its mapping goes at once. The mapped pages are
  // given back as the passes leave them (they stay in the file cache), so that the file's
  // bytes are not held in memory beside everything the passes make of them; a smaller file's
  // all at once when the read's scan is over.
  if (raw->keeper && !raw->keeper->Holds(content->bytes)) raw->keeper.reset();
  std::vector<quint64> chunkHashes;
  const bool hashAsRead = !reg.ReadOnly && asRead;
  AppendRecordLines(content->bytes, reg.RecordLines, raw->keeper.get(),
                    hashAsRead ? &chunkHashes : nullptr);
  if (hashAsRead)
    reg.Opened.hash =
        ContentHash::HexOfChunks(chunkHashes.data(), readSize, chunkHashes.back());
  if (raw->keeper) reg.FileMappings.push_back(std::move(raw->keeper));
  reg.FileEncoding = content->encoding;
  reg.FileHeldNoRecords = reg.RecordLines.size() == before &&
                          HasNonBlankLine(content->bytes, Cp1251Text(kRegisterHeaderUtf8));
  return Status::Ok();
}

namespace {

// The whole refill: every line's institution update and key, the keys sorted and the
// repeats found. The outcome goes to `next`; returns whether it may serve as a memo (no keys
// were left by the caller).
bool FullRefill(const ReferenceData& ref, Register& reg, Host& host, int threads, RefillMemo& next,
                RefillFieldsListener* listener = nullptr,
                const RefillLinesDone* linesDone = nullptr) {
  QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();
  // Keys the caller left come first; key leftover + i is record i's.
  const qsizetype leftover = reg.DuplicateKeys.size();
  const QList<QByteArray> leftoverKeys = std::move(reg.DuplicateKeys);
  reg.DuplicateKeys = {};
  std::vector<QByteArrayView> keys;
  keys.reserve(static_cast<size_t>(leftover + n));
  for (const QByteArray& key : leftoverKeys) keys.emplace_back(key);
  // Records are taken in blocks; the records of a block are shared out among threads, and
  // the progress moves once per record of a block when the block is done. Each thread writes
  // the keys of its records straight into their places.
  const int workers = WorkerCount(n, threads);
  const InstitutionUpdate update(ref);
  keys.reserve(static_cast<size_t>(leftover + n));
  AdviseLargePages(keys.data(), (leftover + n) * qsizetype{sizeof(QByteArrayView)});
  keys.resize(static_cast<size_t>(leftover + n));
  std::vector<KeyStore> stores(static_cast<size_t>(workers));
  std::vector<MovedLines> results(static_cast<size_t>(workers));
  std::vector<QHash<quint64, qint32>> onDate(static_cast<size_t>(workers));
  auto released = reinterpret_cast<quintptr>(n > 0 ? lines.at(0).constData() : nullptr);
  if (listener) listener->Begin(workers, n);
  // A pass that follows the lines as they become final reads them from its own threads: the
  // list must keep its storage while lines are moved into it.
  const bool followed = linesDone && linesDone->block;
  if (followed) lines.detach();
  ForEachBlock(
      n, workers,
      [&](qsizetype from, qsizetype to, int w) {
        MovedLines& moved = results[static_cast<size_t>(w)];
        QHash<quint64, qint32>& memo = onDate[static_cast<size_t>(w)];
        KeyStore& store = stores[static_cast<size_t>(w)];
        QByteArrayView* const into = keys.data() + leftover + from;
        if (!listener) {
          moved = ProcessRange(update, memo, lines, from, to, store, into,
                               [](qsizetype, const QByteArray&, const RecordFieldViews&,
                                  QByteArrayView) {});
          return;
        }
        moved = ProcessRange(update, memo, lines, from, to, store, into,
                             [&](qsizetype i, const QByteArray& line, const RecordFieldViews& f,
                                 QByteArrayView school) { listener->Record(w, i, line, f, school); });
        listener->PartDone(w);
      },
      [&](qsizetype from, qsizetype to) {
        // The lines read so far give their mapped pages back to the system, some 64 MiB
        // at a time.
        const QByteArray& last = lines.at(to - 1);
        const auto end = reinterpret_cast<quintptr>(last.constData() + last.size());
        if (to == n || end < released || end - released >= static_cast<quintptr>(kReleaseStep)) {
          for (const std::shared_ptr<const FileMapping>& mapping : reg.FileMappings)
            mapping->ReleasePages(reinterpret_cast<const char*>(released),
                                  reinterpret_cast<const char*>(end));
          released = end;
        }
        for (MovedLines& r : results) {
          for (auto& [i, line] : r) {
            lines[i] = std::move(line);
            next.moved.push_back(i);
          }
          MovedLines().swap(r);
        }
        if (followed) linesDone->block(from, to, next.moved);
      },
      {&host, 1});
  if (linesDone && linesDone->all) linesDone->all(next.moved);

  SortedTexts sorted = SortTexts(keys, threads);
  // Freed, not only emptied (an assignment of {} would keep their room).
  std::vector<QByteArrayView>().swap(keys);
  std::vector<KeyStore>().swap(stores);
  const std::vector<qsizetype>& order = sorted.order;
  // Exactly equal keys are neighbours in this order; every repeat after the first is reported.
  const QByteArray* const sortedKeys = sorted.texts.constData();
  QList<QByteArray> report;
  // The repeated records lie anywhere in the file, and reading one brings in its neighbouring
  // pages too: those go back every so many records.
  qsizetype readSinceRelease = 0;
  for (const qsizetype j : sorted.repeats) {
    if (++readSinceRelease == 256) {
      for (const std::shared_ptr<const FileMapping>& mapping : reg.FileMappings)
        mapping->ReleaseAllPages();
      readSinceRelease = 0;
    }
    const qsizetype source = order[static_cast<size_t>(j)];
    if (source >= leftover) {
      const RecordFieldViews f = SplitRecordLineViews(lines.at(source - leftover));
      report.append(
          ReportLine(ref, f[RecordField::DocType], f[RecordField::Ser], f[RecordField::Num]));
    } else {
      QByteArrayView type, ser, num;
      SplitKey(sortedKeys[j], type, ser, num);
      report.append(ReportLine(ref, type, ser, num));
    }
  }
  for (const std::shared_ptr<const FileMapping>& mapping : reg.FileMappings)
    mapping->ReleaseAllPages();
  next.keys = std::move(sorted.texts);
  next.report = std::move(report);
  return leftover == 0;
}

}  // namespace

namespace {

// "Error.txt" as it is written for `report`: the header, then the report's lines, each with CR LF.
QByteArray ReportFileBytes(const QList<QByteArray>& report) {
  const QByteArray header = Cp1251Text(kErrorReportHeaderUtf8);
  qsizetype size = header.size() + 2;
  for (const QByteArray& line : report) size += line.size() + 2;
  QByteArray bytes;
  bytes.reserve(size);
  bytes.append(header).append("\r\n");
  for (const QByteArray& line : report) bytes.append(line).append("\r\n");
  return bytes;
}

// Whether the file at `path` (a file, not a link) holds exactly `bytes`.
bool FileHolds(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isSymLink() || info.size() != bytes.size()) return false;
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// The end of every refill: the keys and the report of `next` taken, the memo kept when it may
// serve the next refill, "Error.txt" written or deleted and opened, the signals.
// `reportMayStand`: the report is the one the last refill wrote, which need not be written
// again while its file still holds it.
Status EndRefill(const ReferenceData& ref, Register& reg, Host& host, RefillOutcome* outcome,
                 std::shared_ptr<RefillMemo> next, bool memoOk, bool reportMayStand = false) {
  reg.DuplicateKeys = next->keys;
  const QList<QByteArray> report = next->report;
  if (memoOk) {
    next->lines = reg.RecordLines;
    next->documentTypes = ref.DocumentTypes;
    next->schools = ref.Schools();
    reg.LastRefill = std::move(next);
  }

  const QString& reportFolder = reg.ReportFolder;
  const QString reportPath = reg.ReportPath(QString::fromLatin1(kErrorReportName));
  Status result = Status::Ok();
  if (report.isEmpty()) {
    if (QFile::exists(reportPath)) QFile::remove(reportPath);
  } else {
    const QByteArray bytes = ReportFileBytes(report);
    if (!reportMayStand || !FileHolds(reportPath, bytes)) {
      SafeFileWriter writer(reportFolder, QString::fromLatin1(kErrorReportName));
      result = writer.Open();
      if (result) {
        writer.Write(bytes);
        result = writer.Commit();
      }
    }
    if (result) {
      if (outcome) {
        outcome->repeatedCount = report.size();
        outcome->reportPath = reportPath;
      }
      host.OpenDocument(reportPath);
    } else {
      if (outcome) outcome->repeatedCount = report.size();
      result = Error{ErrorKind::Io, QString::fromUtf8(kErrorReportHeaderUtf8) +
                                        QStringLiteral("\n\r") + result.error().message};
    }
  }
  Q_EMIT reg.RecordsAboutToChange();
  Q_EMIT reg.RecordsChanged();
  return result;
}

// An empty register's refill: nothing to key, only the signals.
Status EmptyRefill(Register& reg) {
  Q_EMIT reg.StatusChanged(QString());
  Q_EMIT reg.RecordsAboutToChange();
  Q_EMIT reg.RecordsChanged();
  return Status::Ok();
}

QString RecordCountText(qsizetype n) { return QStringLiteral("Записей: %1").arg(n); }

}  // namespace

Status DrawDiplomsList_dotDiplot(const ReferenceData& ref, Register& reg, Host& host,
                                 RefillOutcome* outcome, int threads,
                                 RefillFieldsListener* listener, const RefillLinesDone* linesDone) {
  if (outcome) *outcome = {};
  const qsizetype n = reg.RecordLines.size();
  if (n == 0) return EmptyRefill(reg);
  Q_EMIT reg.StatusChanged(RecordCountText(n));

  // A refill over the lines the last one saw redoes only what changed.
  const std::shared_ptr<const RefillMemo> memo = std::move(reg.LastRefill);
  reg.LastRefill.reset();
  auto next = std::make_shared<RefillMemo>();
  const bool memoOk = (memo && RefillFromMemo(ref, reg, host, *memo, *next)) ||
                      FullRefill(ref, reg, host, threads, *next, listener, linesDone);
  return EndRefill(ref, reg, host, outcome, std::move(next), memoOk);
}

RefillFieldsListener::~RefillFieldsListener() = default;

struct LineByLineRefill::State {
  const ReferenceData& ref;
  Register& reg;
  std::shared_ptr<const RefillMemo> memo;
  std::optional<InstitutionUpdate> update;
  bool movedStay = false;
  // Following a refill that still makes the lines final: the lines it left are read from the
  // storage of the register's list (which the refill keeps, and which the memo's copy keeps
  // once they are all final, whatever becomes of the register's list), not from the memo,
  // which comes while Update may still run. Null unless following.
  const QByteArray* followed = nullptr;
  std::vector<char> wasMoved;  // per line, when the memo's moved lines are looked at again
  std::vector<QHash<quint64, qint32>> onDate;
  std::atomic<bool> keyChanged{false};
  std::vector<std::pair<qsizetype, QByteArray>> before;  // moved lines' content before, ascending

  // Ready for `parts` threads to update the lines, once `memo` is the refill's to follow
  // (or, following, before any line is final).
  void Begin(int parts) {
    update.emplace(ref);
    // As RefillFromMemo: where every code's rows lie in one group, a moved line no one changed
    // stays as it is; elsewhere the memo's moved lines are looked at again.
    movedStay = EveryCodeInOneGroup(ref.Schools());
    if (!movedStay) {
      wasMoved.assign(static_cast<size_t>(followed ? reg.RecordLines.size() : memo->lines.size()),
                      0);
      if (!followed)
        for (const qsizetype i : memo->moved) wasMoved[static_cast<size_t>(i)] = 1;
    }
    onDate.resize(static_cast<size_t>(std::max(parts, 1)));
  }
  // Line i as the refill followed left it.
  const QByteArray& Then(qsizetype i) const {
    return followed ? followed[i] : memo->lines.at(i);
  }
};

LineByLineRefill::LineByLineRefill(const ReferenceData& ref, Register& reg, int parts)
    : m_state(new State{ref, reg, {}, {}, false, nullptr, {}, {}, {}, {}}) {
  State& s = *m_state;
  if (reg.RecordLines.isEmpty() || !reg.LastRefill || !MemoServes(ref, reg, *reg.LastRefill))
    return;
  s.memo = std::move(reg.LastRefill);
  reg.LastRefill.reset();
  s.Begin(parts);
}

LineByLineRefill::LineByLineRefill(const ReferenceData& ref, Register& reg, int parts,
                                   FollowingRefill)
    : m_state(new State{ref, reg, {}, {}, false, reg.RecordLines.constData(), {}, {}, {}, {}}) {
  m_state->Begin(parts);
}

void LineByLineRefill::BlockDone(qsizetype from, qsizetype, const std::vector<qsizetype>& moved) {
  State& s = *m_state;
  if (s.movedStay) return;
  for (auto i = moved.rbegin(); i != moved.rend() && *i >= from; ++i)
    s.wasMoved[static_cast<size_t>(*i)] = 1;
}

void LineByLineRefill::LinesDone(const std::vector<qsizetype>& moved) {
  State& s = *m_state;
  // What the memo of the refill that is ending will hold of the lines.
  auto memo = std::make_shared<RefillMemo>();
  memo->lines = s.reg.RecordLines;
  memo->moved = moved;
  memo->documentTypes = s.ref.DocumentTypes;
  memo->schools = s.ref.Schools();
  s.memo = std::move(memo);
}

bool LineByLineRefill::CanAdopt() const {
  const State& s = *m_state;
  const std::shared_ptr<const RefillMemo>& last = s.reg.LastRefill;
  return s.memo && last && MemoFits(s.ref, s.reg, *last) &&
         last->lines.constData() == s.memo->lines.constData() &&
         last->lines.size() == s.memo->lines.size() && last->moved == s.memo->moved;
}

bool LineByLineRefill::Adopt() {
  State& s = *m_state;
  if (!s.reg.DuplicateKeys.isEmpty() || !CanAdopt()) return false;
  s.memo = std::move(s.reg.LastRefill);
  s.reg.LastRefill.reset();
  return true;
}

LineByLineRefill::~LineByLineRefill() = default;

bool LineByLineRefill::LineByLine() const { return m_state->memo != nullptr; }

bool LineByLineRefill::LinesAsLeft() const {
  const State& s = *m_state;
  // Following, the lines are the register's own, as the refill leaves them; else, while no
  // line of the register changed, its lines are the memo's.
  if (s.followed) return s.movedStay;
  return s.memo && s.movedStay && s.reg.RecordLines.constData() == s.memo->lines.constData();
}

std::optional<QByteArray> LineByLineRefill::Update(qsizetype i, const QByteArray& line,
                                                   bool asIs, int part) {
  State& s = *m_state;
  if (asIs && LinesAsLeft()) return std::nullopt;
  const QByteArray& then = s.Then(i);
  // A line still in the memo's storage is the line that refill saw: its fields are the memo's,
  // and it keeps its key unless it moves again.
  const bool seen = line.constData() == then.constData() && line.size() == then.size();
  if (seen && (s.movedStay || !s.wasMoved[static_cast<size_t>(i)])) return std::nullopt;
  const RecordFieldViews f = SplitRecordLineViews(line);
  std::optional<QByteArray> moved =
      MovedLine(*s.update, s.onDate[static_cast<size_t>(part)], line, f);
  if (!moved && seen) return std::nullopt;
  if (!SameKeyFields(moved ? SplitRecordLineViews(*moved) : f,
                     seen ? f : SplitRecordLineViews(then)))
    s.keyChanged.store(true, std::memory_order_relaxed);
  return moved;
}

void LineByLineRefill::Moved(qsizetype i, QByteArray before) {
  m_state->before.emplace_back(i, std::move(before));
}

void LineByLineRefill::LetLinesGo() {
  State& s = *m_state;
  if (!s.memo || s.memo->lines.isEmpty()) return;
  // Finish takes only the keys and the report of the refill followed.
  auto rest = std::make_shared<RefillMemo>();
  rest->keys = s.memo->keys;
  rest->report = s.memo->report;
  s.memo = std::move(rest);
}

bool LineByLineRefill::KeyChanged() const { return m_state->keyChanged.load(); }

Status LineByLineRefill::Finish(Host& host) {
  State& s = *m_state;
  Register& reg = s.reg;
  const qsizetype n = reg.RecordLines.size();
  Q_EMIT reg.StatusChanged(RecordCountText(n));
  auto next = std::make_shared<RefillMemo>();
  if (!s.keyChanged.load()) {
    for (const auto& [i, line] : s.before) next->moved.push_back(i);
    KeepMemoKeys(host, n, *s.memo, *next);
    // The report is the last refill's.
    return EndRefill(s.ref, reg, host, nullptr, std::move(next), true, true);
  }
  // A key field changed: the whole refill runs over the lines as they came to it, and makes
  // the same moves again.
  for (auto& [i, line] : s.before) std::swap(reg.RecordLines[i], line);
  const bool memoOk = FullRefill(s.ref, reg, host, 0, *next);
  return EndRefill(s.ref, reg, host, nullptr, std::move(next), memoOk);
}
