#include "verify/RegisterCheck.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/Platform.h"
#include "core/Prefetch.h"
#include "core/RecordLine.h"
#include "editing/ErrorCheck.h"
#include "editing/RecordValidation.h"
#include "files/DiplomFile.h"
#include "verify/HolderKey.h"
#include "verify/KeyBytes.h"
#include "verify/LineFields.h"
#include "verify/RecordNumbers.h"

namespace {

using enum RecordField;

// The fields a stored record must hold, as the entry dialog requires them. An unset personal
// number counts as filled; the date of issue and the institution have rules of their own.
constexpr std::array kRequiredFields = {RegNum, Level, DocType, F,    I,   O, Start,
                                        Stop,   Ser,   Num,     Spec, Spz, Kw};
constexpr unsigned kRequiredMask = [] {
  unsigned mask = 0;
  for (const RecordField field : kRequiredFields) mask |= 1u << FieldIndex(field);
  return mask;
}();

// A slot for a text in a memo of `slots` (a power of two): from its length and its first and
// last eight bytes, which tell the free texts of a register apart well enough for a memo.
size_t MemoSlot(QByteArrayView text, size_t slots) {
  quint64 head = 0;
  quint64 tail = 0;
  const auto n = static_cast<size_t>(text.size());
  if (n >= 8) {
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&tail, text.data() + n - 8, 8);
  } else if (n > 0) {
    std::memcpy(&head, text.data(), n);
  }
  const quint64 h = (head ^ (tail * 0x9e3779b97f4a7c15ull) ^ n) * 0xbf58476d1ce4e5b9ull;
  return static_cast<size_t>(h >> 40) & (slots - 1);
}

// The keys by which records meet across the register.
enum KeyKind {
  kRefillKey,     // type, series, number and the institution after the update
  kSeriesNumber,  // series and number
  kPasp,          // a set personal number
  kHolder,        // personal number, type, level and names, for a type that is no duplicate
  kRegNum,        // registration number
  kKeyKinds,
};

// One record's key of one kind: its hash and the record, as the plain way sorts them. Twelve
// bytes, the hash at four-byte alignment; a record's position fits 32 bits as a finding's does.
#pragma pack(push, 4)
struct KeyEntry {
  quint64 hash;
  qint32 line;
  bool operator<(const KeyEntry& other) const {
    return hash != other.hash ? hash < other.hash : line < other.line;
  }
};
#pragma pack(pop)
static_assert(sizeof(KeyEntry) == 12);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLatinCapital(char c) { return c >= 'A' && c <= 'Z'; }

// The national identity-number form: a digit, ddmmyy, a region letter, three digits, two
// letters, a digit.
bool IsIdentityNumberForm(QByteArrayView p) {
  if (p.size() != 14) return false;
  for (const int k : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 13})
    if (!IsDigit(p[k])) return false;
  return IsLatinCapital(p[7]) && IsLatinCapital(p[11]) && IsLatinCapital(p[12]);
}

// True when a name is known to be letters from А on (0xC0..0xFF, all of which the name filter
// takes): sixteen bytes at once for a name of at most sixteen with as many readable bytes of
// its line from its start. False says nothing: the name is then judged byte by byte.
bool IsCyrillicName(QByteArrayView name, const char* lineEnd) {
#if defined(__SSE2__) || defined(_M_X64)
  const qsizetype n = name.size();
  if (n > 16 || lineEnd - name.data() < 16) return false;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data()));
  const __m128i letters =
      _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(static_cast<char>(0xC0))), bytes);
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(letters)) | (0xFFFFu << n);
  return (mask & 0xFFFFu) == 0xFFFFu;
#else
  (void)name;
  (void)lineEnd;
  return false;
#endif
}

int TwoDigits(QByteArrayView p, qsizetype at) { return (p[at] - '0') * 10 + (p[at + 1] - '0'); }

// The birth date an identity number encodes (valid or not). Its first digit gives the century
// (1 and 2 the 19th, 3 and 4 the 20th, 5 and 6 the 21st); for other digits a year not after
// this one's last two digits counts as this century's.
CalendarDay BirthDateOf(QByteArrayView p, const QDate& today) {
  const int yy = TwoDigits(p, 5);
  int century = 0;
  switch (p[0]) {
    case '1':
    case '2':
      century = 1800;
      break;
    case '3':
    case '4':
      century = 1900;
      break;
    case '5':
    case '6':
      century = 2000;
      break;
    default:
      century =
          yy <= today.year() % 100 ? today.year() / 100 * 100 : today.year() / 100 * 100 - 100;
  }
  return {century + yy, TwoDigits(p, 3), TwoDigits(p, 1)};
}

// dd.MM.yyyy, as QDate::toString gives it, without its format parsing for the usual years.
QString DateText(const QDate& date) {
  const int year = date.year();
  if (year < 1000 || year > 9999) return date.toString(QStringLiteral("dd.MM.yyyy"));
  const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  const char text[10] = {digit(date.day() / 10),
                         digit(date.day()),
                         '.',
                         digit(date.month() / 10),
                         digit(date.month()),
                         '.',
                         digit(year / 1000),
                         digit(year / 100),
                         digit(year / 10),
                         digit(year)};
  return QString::fromLatin1(text, 10);
}

QString CharacterText(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 32) return QStringLiteral("символ с кодом %1").arg(u);
  return QStringLiteral("символ «%1»").arg(FromCp1251(QByteArrayView(&c, 1)));
}

// What the per-record pass notes of a record that keeps its institution code: no code the
// update moves a record to, as that is a name in force on a day (GetSchoolOnDate gives -1
// for none).
constexpr qint32 kKeepsSchool = -1;

// The first note of every result, which the cross-record rules use.
constexpr qsizetype kSurnameNote = 0;

// The keys of one key kind are shared out among kBuckets buckets by their hash's top bits, so
// that equal keys always meet in one bucket and the buckets are sorted and judged at once.
constexpr int kBucketBits = 4;
constexpr int kBuckets = 1 << kBucketBits;
// From how many bytes a thread's buckets are reserved in one block of large pages.
constexpr qint64 kKeyRoomFrom = qint64{4} << 20;
// The keys of one kind and bucket that one thread met, in record order, a word each: the key's
// hash but its lowest byte, and in that byte how many records after the key before it this
// one's record comes. A step of kFarStep or more is written as kFarStep and followed by a
// word that holds the record itself (the first key of a list, a key after a gap). Eight bytes
// a key, not twelve: the five million keys of a million records are most of the memory the
// check first touches, and on this kind of machine a freshly touched page costs more than
// the few shifts that undo the packing. The hash keeps 56 bits: two different keys of one
// bucket still meet by chance about once in 2^57 / (keys in the bucket)^2 registers, and are
// then told apart by their fields as before.
class KeyList {
 public:
  static constexpr quint64 kFarStep = 0xff;
  static constexpr quint64 kHashBits = ~kFarStep;

  KeyList() = default;
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;

  // Room for `words` words: `room` where given (part of a block that outlives the list),
  // else memory of the list's own. A list that outgrows it moves to memory of its own.
  void Reserve(size_t words, quint64* room = nullptr) {
    if (!room) {
      m_own.reset(new quint64[words]);
      room = m_own.get();
    }
    m_begin = m_next = room;
    m_end = room + words;
  }
  // Words written: the keys and the records written out after a gap.
  size_t size() const { return static_cast<size_t>(m_next - m_begin); }

  TIRAVEN_KEY_INLINE void Add(quint64 hash, qint64 line) {
    if (m_end - m_next < 2) Grow();
    const qint64 step = line - m_last;
    m_last = line;
    if (step >= 0 && step < static_cast<qint64>(kFarStep)) {
      *m_next++ = (hash & kHashBits) | static_cast<quint64>(step);
    } else {
      *m_next++ = (hash & kHashBits) | kFarStep;
      *m_next++ = static_cast<quint64>(line);
    }
  }

  // Calls `visit(hash, line, next)` for every key in record order; `next` is the word index
  // just past the key, for a look some keys ahead through WordAt.
  template <class Visit>
  TIRAVEN_KEY_INLINE void ForEach(Visit&& visit) const {
    const quint64* const words = m_begin;
    const size_t size = this->size();
    qint64 line = 0;
    for (size_t w = 0; w < size;) {
      const quint64 word = words[w++];
      const quint64 step = word & kFarStep;
      line = step == kFarStep ? static_cast<qint64>(words[w++]) : line + static_cast<qint64>(step);
      visit(word & kHashBits, line, w);
    }
  }
  // A word of the list (a key's, or a record's after a gap), or 0 past the end.
  quint64 WordAt(size_t w) const { return w < size() ? m_begin[w] : 0; }
  // Gives the list's memory back.
  void Free() {
    m_own.reset();
    m_begin = m_next = m_end = nullptr;
  }

 private:
  // Twice the room, in memory of the list's own, the words written so far copied over.
  Q_NEVER_INLINE void Grow() {
    const size_t used = size();
    const size_t words = std::max<size_t>(16, 2 * static_cast<size_t>(m_end - m_begin));
    std::unique_ptr<quint64[]> grown(new quint64[words]);
    if (used > 0) std::memcpy(grown.get(), m_begin, used * sizeof(quint64));
    m_own = std::move(grown);
    m_begin = m_own.get();
    m_next = m_begin + used;
    m_end = m_begin + words;
  }

  quint64* m_begin = nullptr;
  quint64* m_next = nullptr;
  quint64* m_end = nullptr;
  std::unique_ptr<quint64[]> m_own;  // the memory when it is the list's own
  qint64 m_last = 0;                 // the record of the last key written
};
using KeyBuckets = std::array<std::array<KeyList, kBuckets>, kKeyKinds>;

// What one thread of the per-record pass collects. Each on cache lines of its own: the
// threads write theirs for every record.
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4324)  // padded for its alignment, as meant
#endif
struct alignas(64) Share {
  std::vector<CheckFinding> findings;
  QStringList notes;  // the findings' notes, numbered within the share
  KeyBuckets keys;
  QHash<quint64, qint32> onDate;  // GetSchoolOnDate's answers
  // The note of an institution not in force, by the code as written and the code after the
  // update: many records share one, so it is made once per block.
  QHash<QByteArray, qsizetype> periodNotes;
  // What IsAlreadyNormal said of a capitalised text met before. The long free-text fields
  // repeat from record to record (a register holds few specialities), so a text is looked up
  // before it is judged again; the texts are views into the register's lines.
  struct NormalMemo {
    QByteArrayView text;
    bool normal = false;
  };
  std::array<NormalMemo, 1024> normalMemo{};
};
#ifdef _MSC_VER
#pragma warning(pop)
#endif

RecordFieldViews FieldsFrom(QByteArrayView line, const FieldEnds& ends) {
  if (line.size() > kLongestEndsLine) return SplitRecordLineViews(line);
  RecordFieldViews f{};
  qsizetype start = 0;
  for (int k = 0; k < kRecordFieldCount; ++k) {
    const qsizetype end = ends.end[static_cast<size_t>(k)];
    if (end >= start) f[k] = line.sliced(start, end - start);
    start = end + 1;
  }
  return f;
}

class Checker {
 public:
  Checker(const ReferenceData& ref, const QDate& today)
      : m_ref(ref),
        m_update(ref),
        m_years(ref, m_update),
        m_today(today),
        m_todayOrdinal(DayOrdinal(today)),
        m_paspUnset(PaspUnsetBytes()) {
    for (int b = 0; b < 256; ++b)
      m_nameRefused[static_cast<size_t>(b)] = FilterNameChar(static_cast<char>(b)) == '\0';
    for (const TClassifier& type : ref.DocumentTypes)
      m_duplicateName.push_back(IsDuplicateTypeName(type.Name));
  }

  // The per-record rules of line `line`; the institution code it moves to goes to `moved`
  // (kKeepsSchool when it keeps its own).
  void CheckRecord(qsizetype line, QByteArrayView text, Share& share, qint32& moved,
                   FieldEnds& ends) const;

 private:
  // Files the record's key of one kind in its bucket; made in place, as five are per record.
  TIRAVEN_KEY_INLINE static void AddKey(Share& share, KeyKind kind, qsizetype line,
                                        const KeyBytes& bytes) {
    const quint64 hash = bytes.Hash();
    share.keys[kind][hash >> (64 - kBucketBits)].Add(hash, line);
  }

  // The note of an institution whose name was not in force on the date of issue.
  QString PeriodNote(const RecordFieldViews& f, qint32 code, const SchoolPeriod& period,
                     bool moved) const {
    const QString end =
        period.end == OpenPeriodEnd() ? QStringLiteral("настоящее время") : DateText(period.end);
    QString note = QStringLiteral("«%1» действует с %2 по %3")
                       .arg(FromCp1251(m_ref.GetSchoolName(code)), DateText(period.start), end);
    if (moved)
      note = QStringLiteral("при сохранении код %1 сменится на %2; ")
                 .arg(FromCp1251(f[School]))
                 .arg(code) +
             note;
    return note;
  }

  const ReferenceData& m_ref;
  InstitutionUpdate m_update;
  SchoolYears m_years;  // over m_update
  QDate m_today;
  qint64 m_todayOrdinal;
  QByteArray m_paspUnset;
  std::array<unsigned char, 256> m_nameRefused{};  // 1 where FilterNameChar refuses the byte
  std::vector<bool> m_duplicateName;   // IsDuplicateTypeName of every type, by position
};

void Checker::CheckRecord(qsizetype line, QByteArrayView text, Share& share,
                          qint32& moved, FieldEnds& ends) const {
  unsigned empty = 0;
  const RecordFieldViews f = SplitLineFields(text, ends, empty);
  const auto isEmpty = [empty](RecordField field) {
    return (empty >> FieldIndex(field) & 1) != 0;
  };
  auto add = [&](CheckRuleId rule, auto field, const QString& note = {}) {
    qsizetype index = -1;
    if (!note.isEmpty()) {
      index = share.notes.size();
      share.notes.append(note);
    }
    share.findings.push_back({rule, static_cast<qint8>(field), static_cast<qint32>(line), -1,
                              static_cast<qint32>(index)});
  };

  // Exactly 16 fields: the split found the last one, and it ends the line.
  const QByteArrayView last = f[School];
  if (!last.data() || last.data() + last.size() != text.data() + text.size())
    add(CheckRuleId::FieldCount, -1);
  if ((empty & kRequiredMask) != 0)
    for (const RecordField field : kRequiredFields)
      if (isEmpty(field)) add(CheckRuleId::Required, field);

  const RecordNumbers numbers = ReadRecordNumbers(f);
  const std::optional<qint64>& typePosition = numbers.type;
  const bool typeKnown =
      typePosition && *typePosition >= 0 && *typePosition < m_ref.DocumentTypes.size();
  if (!isEmpty(Level) &&
      (!numbers.level || *numbers.level < 0 || *numbers.level >= m_ref.EducationLevels.size()))
    add(CheckRuleId::Level, Level);
  if (!isEmpty(DocType) && !typeKnown) add(CheckRuleId::DocType, DocType);
  const bool duplicateType = typeKnown && m_update.IsDuplicateType(*typePosition);

  const std::optional<CalendarDay>& issued = numbers.issued;
  const std::optional<qint64>& school = numbers.school;
  const SchoolYears::Period* period = nullptr;
  if (school && *school >= INT32_MIN && *school <= INT32_MAX)
    period = m_years.Find(static_cast<qint32>(*school));
  // The code the record moves to, if it moves: kept as a number here, written to `moved` once.
  qint64 movedTo = SchoolYears::kKeepsCode;
  if (!period) {
    moved = kKeepsSchool;
    add(CheckRuleId::SchoolUnknown, School);
  } else {
    movedTo = m_years.MovedCode(f, numbers, share.onDate);
    const bool moves = movedTo != SchoolYears::kKeepsCode;
    moved = moves ? static_cast<qint32>(movedTo) : kKeepsSchool;
    const qint32 code = static_cast<qint32>(moves ? movedTo : *school);
    if (moves) period = m_years.Find(code);
    if (period && issued && typeKnown && !duplicateType &&
        (issued->Ordinal() < period->first || issued->Ordinal() > period->last)) {
      QByteArray noteKey = f[School].toByteArray();
      noteKey.append(kFieldSeparator).append(moves ? '>' : '=').append(QByteArray::number(code));
      if (const auto known = share.periodNotes.constFind(noteKey);
          known != share.periodNotes.cend()) {
        share.findings.push_back({CheckRuleId::SchoolNotInForce,
                                  static_cast<qint8>(FieldIndex(School)), static_cast<qint32>(line),
                                  -1, static_cast<qint32>(*known)});
      } else {
        share.periodNotes.insert(noteKey, share.notes.size());
        add(CheckRuleId::SchoolNotInForce, School,
            PeriodNote(f, code, *period->period, moves));
      }
    }
  }

  // A number of five to seven digits, as most are, is told by two words of four digits.
  const QByteArrayView num = f[Num];
  static_assert(kMinNumberLength >= 4);
  const bool usualNumber = num.size() >= kMinNumberLength && num.size() <= kMaxNumberLength &&
                           FourDigits(FourBytes(num.data())) &&
                           FourDigits(FourBytes(num.data() + num.size() - 4));
  if (!usualNumber && !isEmpty(Num) &&
      (CheckNumber(num) != NumberProblem::None || num.size() > kMaxNumberLength))
    add(CheckRuleId::Number, Num);
  if (f[Ser].size() > kMaxSeriesLength) add(CheckRuleId::SeriesLength, Ser);
  // Whether every name is known to be letters from А on, so that the holder's key takes
  // their lower-case form a word at a time.
  bool lettersOnly = true;
  for (const RecordField field : {F, I, O}) {
    const QByteArrayView name = f[field];
    if (name.isEmpty() || IsCyrillicName(name, text.data() + text.size())) continue;
    lettersOnly = false;
    // Every byte looked at without a branch; the refused one found only in a name that has one.
    unsigned refused = 0;
    for (const char c : name) refused |= m_nameRefused[static_cast<unsigned char>(c)];
    if (refused == 0) continue;
    for (const char c : name) {
      if (m_nameRefused[static_cast<unsigned char>(c)]) {
        add(CheckRuleId::NameCharacter, field, CharacterText(c));
        break;
      }
    }
  }

  // Without a readable date only the order of the years can be judged.
  const int entryYear = numbers.startYear;
  const YearProblem years =
      CheckYears(entryYear, numbers.stopYear, issued ? issued->year : INT_MAX,
                 typeKnown && m_duplicateName[static_cast<size_t>(*typePosition)]);
  if (years == YearProblem::EntryAfterCompletion) add(CheckRuleId::YearOrder, Start);
  if (years == YearProblem::IssueBeforeCompletion) add(CheckRuleId::IssueBeforeCompletion, Create);
  if (f[Create] == "-")
    add(CheckRuleId::IssueDateDash, Create);
  else if (!issued)
    add(CheckRuleId::IssueDate, Create);
  else if (issued->Ordinal() > m_todayOrdinal)
    add(CheckRuleId::IssueDateFuture, Create);

  // A clean line (the repair pass's own quick test) has no field to repair; only the others
  // are judged text by text.
  const bool clean = IsCleanRecordLine(text);
  for (int field = FieldIndex(F); !clean && field <= FieldIndex(Kw); ++field) {
    const bool capitalise = field >= FieldIndex(Spec);
    if (capitalise) {
      auto& memo = share.normalMemo[MemoSlot(f[field], share.normalMemo.size())];
      if (!memo.text.data() || memo.text != f[field])
        memo = {f[field], IsAlreadyNormal(f[field], capitalise)};
      if (memo.normal) continue;
    } else if (IsAlreadyNormal(f[field], capitalise)) {
      continue;
    }
    const QByteArray cleaned = NormalizeText(f[field].toByteArray(), capitalise);
    if (cleaned != f[field])
      add(CheckRuleId::Repair, field, QStringLiteral("станет «%1»").arg(FromCp1251(cleaned)));
  }

  const QByteArrayView pasp = f[Pasp];
  const bool paspSet = !IsPaspUnset(pasp) && pasp != m_paspUnset;
  if (paspSet) {
    if (!IsIdentityNumberForm(pasp)) {
      add(CheckRuleId::PaspForm, Pasp);
    } else if (const CalendarDay birth = BirthDateOf(pasp, m_today);
               !IsCalendarDay(birth.year, birth.month, birth.day)) {
      add(CheckRuleId::PaspBirthDate, Pasp);
    } else if (entryYear > 0 && entryYear - birth.year < 14) {
      add(CheckRuleId::PaspAge, Pasp);
    }
  }

  // The keys by which the record meets others.
  const char* const lineEnd = text.data() + text.size();
  {
    // The refill key's bytes, as the refill joins them.
    KeyBytes refill(lineEnd);
    refill.AddField(f[DocType]).AddField(f[Ser]).Add('~').AddField(f[Num]).Add('~').Add('~');
    if (movedTo != SchoolYears::kKeepsCode) {
      char digits[32];  // more than any code needs, as the copy of up to 16 bytes reads
      const auto written =
          std::to_chars(digits, digits + sizeof digits, static_cast<qint32>(movedTo));
      refill.Add(QByteArrayView(digits, written.ptr - digits));
    } else {
      refill.AddField(f[School]);
    }
    AddKey(share, kRefillKey, line, refill);
  }
  if (!isEmpty(Num)) {
    // Series, separator and number lie side by side in the line.
    KeyBytes number(lineEnd);
    const char* const from = f[Ser].data();
    AddKey(share, kSeriesNumber, line,
           number.AddRun(QByteArrayView(from, f[Num].data() + f[Num].size() - from)));
  }
  if (paspSet) {
    KeyBytes holder(lineEnd);
    AddKey(share, kPasp, line, holder.AddField(pasp));
    if (typeKnown && !duplicateType) {
      holder.Separator().AddField(f[DocType]).Separator().AddField(f[Level]).Separator();
      if (lettersOnly && f[O].data()) {
        // The three names and the separators between them, as they lie in the line.
        const char* const from = f[F].data();
        holder.LoweredLetters(QByteArrayView(from, f[O].data() + f[O].size() - from));
      } else {
        const unsigned char* lower = Lower().lower.data();
        holder.Lowered(f[F], lower).Separator().Lowered(f[I], lower).Separator();
        holder.Lowered(f[O], lower);
      }
      AddKey(share, kHolder, line, holder);
    }
  }
  if (!isEmpty(RegNum)) {
    KeyBytes regNum(lineEnd);
    AddKey(share, kRegNum, line, regNum.AddField(f[RegNum]));
  }
}

// Of one record, the first record (in file order) of each of its keys that an earlier record
// shares, by key kind; -1 where none does. Kept as the line plus one, so that a table of
// them starts as zeros: fresh memory is, and the pages of records that meet nothing are then
// never written.
struct Meets {
  std::array<qint32, kKeyKinds> noted;
  qint32 First(int kind) const { return noted[static_cast<size_t>(kind)] - 1; }
  void Note(int kind, qint32 line) { noted[static_cast<size_t>(kind)] = line + 1; }
  bool Any() const {
    qint32 any = 0;
    for (const qint32 line : noted) any |= line;
    return any != 0;
  }
};

// The bits set in `bits`, without a call where the build does not assume the instruction.
inline int BitCount(quint64 bits) {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
}

// The first records of the holder keys that later records share, each one's key copied in
// line order into a slot of one cache line: the sweep compares a record's holder key with its
// first's in that small table, not with a line that may lie anywhere in the register.
class HolderFirsts {
 public:
  using Slot = HolderKeySlot;
  // The run size of a slot whose key did not fit: its first's line is read instead.
  static constexpr quint8 kLongKey = 0;

  explicit HolderFirsts(qsizetype lines) : m_marks(static_cast<size_t>((lines + 63) / 64), 0) {}

  // Notes `line` as the first of a holder key that others share; from any thread.
  void Mark(qint32 line) {
    std::atomic_ref<quint64>(m_marks[static_cast<size_t>(line) >> 6])
        .fetch_or(quint64{1} << (line & 63), std::memory_order_relaxed);
  }

  // Copies the keys of the lines marked, on `parts` threads, each its share of them in line
  // order.
  void Copy(const QList<QByteArray>& lines, const FieldEnds* ends, int parts) {
    const size_t words = m_marks.size();
    m_ranks.resize(words);
    quint32 total = 0;
    for (size_t w = 0; w < words; ++w) {
      m_ranks[w] = total;
      total += static_cast<quint32>(BitCount(m_marks[w]));
    }
    // Every slot is written below: none is cleared first.
    m_slots.reset(new Slot[total]);
    AdviseLargePages(m_slots.get(), static_cast<qint64>(total) * qint64{sizeof(Slot)});
    ParallelFor(static_cast<qsizetype>(words), parts, [&](qsizetype from, qsizetype to, int) {
      // The part's firsts, so that their lines are fetched some firsts ahead.
      std::vector<qint32> firsts;
      for (auto w = static_cast<size_t>(from); w < static_cast<size_t>(to); ++w)
        for (quint64 bits = m_marks[w]; bits != 0; bits &= bits - 1)
          firsts.push_back(static_cast<qint32>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
      if (firsts.empty()) return;
      Slot* const out = m_slots.get() + m_ranks[static_cast<size_t>(from)];
      constexpr size_t kEntryAhead = 16;
      constexpr size_t kBytesAhead = 8;
      const size_t count = firsts.size();
      for (size_t k = 0; k < std::min(count, kEntryAhead); ++k) {
        Prefetch(lines.constData() + firsts[k]);
        Prefetch(ends + firsts[k]);
      }
      for (size_t k = 0; k < count; ++k) {
        if (k + kEntryAhead < count) {
          Prefetch(lines.constData() + firsts[k + kEntryAhead]);
          Prefetch(ends + firsts[k + kEntryAhead]);
        }
        if (k + kBytesAhead < count) {
          const char* bytes = lines.at(firsts[k + kBytesAhead]).constData();
          Prefetch(bytes);
          Prefetch(bytes + 64);
        }
        const qint32 line = firsts[k];
        if (!CopyHolderKey(FieldsFrom(lines.at(line), ends[static_cast<size_t>(line)]), out[k]))
          out[k].runSize = kLongKey;
      }
    });
  }

  // The slot of a line marked and copied.
  const Slot& Of(qint32 line) const {
    const size_t word = static_cast<size_t>(line) >> 6;
    const quint64 below = m_marks[word] & ((quint64{1} << (line & 63)) - 1);
    return m_slots[m_ranks[word] + static_cast<quint32>(BitCount(below))];
  }

 private:
  std::vector<quint64> m_marks;  // a bit per line: set for a first
  std::vector<quint32> m_ranks;  // per word of marks: the firsts before it
  std::unique_ptr<Slot[]> m_slots;
};

// The cross-record rules over the keys of one kind: records of equal keys form a group whose
// first record (in file order) is the one the others are measured against.
class CrossRules {
 public:
  // One distinct hash of a bucket: its first record and the record that met it first.
  struct Group {
    quint64 hash;
    qint32 first;    // the smallest line of the hash
    qint32 creator;  // the line that met it first
  };
  // A slot of the table of hashes: the hash and its group (counted from 1; 0 for an empty slot).
  struct HashSlot {
    quint64 hash;
    quint32 group;
  };
  // A record that found its hash met before: it or the group's creator meets an earlier one.
  struct Candidate {
    qint32 line;
    quint32 group;
  };
  // The thread's room for one bucket's work, kept from bucket to bucket.
  struct Room {
    std::vector<HashSlot> table;
    std::vector<Group> groups;
    std::vector<Candidate> candidates;
  };

  CrossRules(const QList<QByteArray>& lines, const qint32* moved, const FieldEnds* ends)
      : m_lines(lines), m_moved(moved), m_ends(ends) {}

  // The keys of one bucket, in pieces: every record that has the key of an earlier one gets
  // that key's first record noted in `meets` (at its line, for this kind), to be judged by
  // Sweep. A table of hashes finds each hash's first record in any order of the pieces; that
  // the records of one hash share one key is told by Sweep, which reads their lines.
  void Meet(KeyKind kind, const std::vector<const KeyList*>& pieces, Room& room,
            Meets* meets, HolderFirsts& holders) const {
    size_t count = 0;
    for (const KeyList* piece : pieces) count += piece->size();
    if (count < 2) return;
    // The lowest byte of a list's hash is not kept: the slot comes from the bits above it.
    constexpr int kSlotShift = std::countr_zero(KeyList::kHashBits);
    // The table holds at most half as many hashes as slots, and grows when it would hold more:
    // it starts with room for every key where the bucket's first keys are mostly distinct,
    // else small (a personal number shared by many holders fills a bucket with one hash).
    size_t capacity = 1024;
    if (DistinctMostly(pieces))
      while (capacity < 2 * count) capacity *= 2;
    size_t mask = capacity - 1;
    std::vector<HashSlot>& table = room.table;
    table.assign(capacity, HashSlot{0, 0});
    std::vector<Group>& groups = room.groups;
    groups.clear();
    const auto place = [&](quint64 hash) {
      size_t at = static_cast<size_t>(hash >> kSlotShift) & mask;
      while (table[at].group != 0 && table[at].hash != hash) at = (at + 1) & mask;
      return at;
    };
    // One look into the table per record: the records whose hash was met before are noted
    // with their group, so that only they are looked at again.
    std::vector<Candidate>& candidates = room.candidates;
    candidates.clear();
    constexpr size_t kSlotAhead = 8;  // the slots lie all over the table: fetched ahead
    for (const KeyList* piece : pieces) {
      piece->ForEach([&](quint64 hash, qint64 entryLine, size_t next) {
        // Some keys ahead (a record's word after a gap fetches a slot to no use: harmless).
        Prefetch(&table[static_cast<size_t>(piece->WordAt(next + kSlotAhead) >> kSlotShift) &
                        mask]);
        const auto line = static_cast<qint32>(entryLine);
        HashSlot& slot = table[place(hash)];
        if (slot.group != 0) {
          Group& group = groups[slot.group - 1];
          group.first = std::min(group.first, line);
          candidates.push_back({line, slot.group - 1});
          return;
        }
        groups.push_back({hash, line, line});
        slot = {hash, static_cast<quint32>(groups.size())};
        if (2 * groups.size() > capacity) {
          // Twice the slots, every hash placed again.
          capacity *= 2;
          mask = capacity - 1;
          table.assign(capacity, HashSlot{0, 0});
          for (size_t g = 0; g < groups.size(); ++g)
            table[place(groups[g].hash)] = {groups[g].hash, static_cast<quint32>(g + 1)};
        }
      });
    }
    // The records that meet an earlier one, with the first record of their key: every record
    // of a repeated hash but its first, the slot's creator among them.
    constexpr qint32 kTold = -2;  // the group's creator and first are noted
    for (const Candidate& candidate : candidates) {
      Group& group = groups[candidate.group];
      if (group.creator != kTold) {
        if (group.creator != group.first) meets[group.creator].Note(kind, group.first);
        if (kind == kHolder) holders.Mark(group.first);
        group.creator = kTold;
      }
      if (candidate.line != group.first) meets[candidate.line].Note(kind, group.first);
    }
  }

  // Whether most of the first keys of a bucket's first list differ from each other.
  static bool DistinctMostly(const std::vector<const KeyList*>& pieces) {
    constexpr int kLooked = 64;
    std::array<quint64, kLooked> seen{};
    int looked = 0;
    int repeated = 0;
    for (const KeyList* piece : pieces) {
      for (size_t w = 0; w < piece->size() && looked < kLooked; ++w) {
        const quint64 word = piece->WordAt(w);
        if ((word & KeyList::kFarStep) == KeyList::kFarStep) ++w;  // the record written out
        const quint64 hash = word & KeyList::kHashBits;
        if (std::find(seen.begin(), seen.begin() + looked, hash) != seen.begin() + looked)
          ++repeated;
        seen[static_cast<size_t>(looked++)] = hash;
      }
      if (looked == kLooked) break;
    }
    return 2 * repeated < looked;
  }

  // Judges the records [from, to) that Meet noted, in record order, each against the first
  // record of every key it shares, the kinds in rule order: `out` gets their findings in
  // record order. A holder key is compared with its first's copy in `holders`. False when a
  // record's key is not its first record's although their hashes are equal: then nothing of
  // the sweep may be used, and the keys are judged the plain way.
  bool Sweep(const Meets* meets, const HolderFirsts& holders, qsizetype from, qsizetype to,
             std::vector<CheckFinding>& out) const {
    // The records and their first ones lie all over the register: their list entries and
    // field ends are fetched some records ahead, then the bytes they point to.
    constexpr qsizetype kEntryAhead = 16;
    constexpr qsizetype kBytesAhead = 8;
    for (qsizetype line = from; line < std::min(to, from + kEntryAhead); ++line)
      FetchAhead(meets[line], line, holders, false);
    for (qsizetype line = from; line < to; ++line) {
      if (line + kEntryAhead < to)
        FetchAhead(meets[line + kEntryAhead], line + kEntryAhead, holders, false);
      if (line + kBytesAhead < to)
        FetchAhead(meets[line + kBytesAhead], line + kBytesAhead, holders, true);
      const Meets& m = meets[line];
      if (!m.Any()) continue;
      const RecordFieldViews f = FieldsFrom(m_lines.at(line), m_ends[static_cast<size_t>(line)]);
      for (int kind = 0; kind < kKeyKinds; ++kind) {
        const qint32 firstLine = m.First(kind);
        if (firstLine < 0) continue;
        if (kind == kHolder) {
          if (const HolderFirsts::Slot& slot = holders.Of(firstLine);
              slot.runSize != HolderFirsts::kLongKey) {
            if (!SameHolderKey(f, slot)) return false;
            Judge(kHolder, line, f, firstLine, f, out);  // judged without the first's fields
            continue;
          }
        }
        const RecordFieldViews first =
            FieldsFrom(m_lines.at(firstLine), m_ends[static_cast<size_t>(firstLine)]);
        if (!SameKey(static_cast<KeyKind>(kind), line, f, firstLine, first)) return false;
        Judge(static_cast<KeyKind>(kind), line, f, firstLine, first, out);
      }
    }
    return true;
  }

  // Fetches what the sweep reads of record `line` that meets others as `m` notes: first the
  // list entries and field ends of it and its first records (of a holder key's first, its
  // slot), then (`bytes`) the bytes the entries point to. Always inlined, and no lambdas: a
  // compiler may take a function whose only work is such hints for one without effects and
  // drop its calls (GCC 12 dropped every one of them here when they were lambdas).
  TIRAVEN_KEY_INLINE void FetchAhead(const Meets& m, qsizetype line, const HolderFirsts& holders,
                                     bool bytes) const {
    if (!m.Any()) return;
    FetchRecord(line, bytes);
    for (int kind = 0; kind < kKeyKinds; ++kind) {
      const qint32 first = m.First(kind);
      if (first < 0) continue;
      if (kind != kHolder)
        FetchRecord(first, bytes);
      else if (!bytes)
        Prefetch(&holders.Of(first));
    }
  }
  // One record's list entry and field ends, or (`bytes`) its bytes.
  TIRAVEN_KEY_INLINE void FetchRecord(qsizetype line, bool bytes) const {
    if (!bytes) {
      Prefetch(m_lines.constData() + line);
      Prefetch(m_ends + line);
      return;
    }
    // A line of up to 128 bytes may touch three cache lines, as it need not start one.
    const char* text = m_lines.at(line).constData();
    Prefetch(text);
    Prefetch(text + 64);
    Prefetch(text + 127);
  }

  // The plain judgement of one bucket's keys, sorted by hash, each hash's records in file
  // order, with the first record of every distinct key of a hash kept apart. `out` gets the
  // findings in record order (a record has one key of a kind, so one finding at most).
  void RunSorted(KeyKind kind, const std::vector<const KeyList*>& pieces,
                 std::vector<CheckFinding>& out) const {
    std::vector<KeyEntry> entries = Gathered(pieces);
    std::sort(entries.begin(), entries.end());
    std::vector<RecordFieldViews> firsts;  // one record per distinct key of a run
    std::vector<qsizetype> firstLines;
    for (size_t from = 0; from < entries.size();) {
      size_t to = from + 1;
      while (to < entries.size() && entries[to].hash == entries[from].hash) ++to;
      if (to - from > 1) {
        firsts.clear();
        firstLines.clear();
        for (size_t e = from; e < to; ++e) {
          const qsizetype line = entries[e].line;
          const RecordFieldViews f =
              FieldsFrom(m_lines.at(line), m_ends[static_cast<size_t>(line)]);
          size_t k = 0;
          while (k < firsts.size() && !SameKey(kind, line, f, firstLines[k], firsts[k])) ++k;
          if (k == firsts.size()) {
            firsts.push_back(f);
            firstLines.push_back(line);
          } else {
            Judge(kind, line, f, firstLines[k], firsts[k], out);
          }
        }
      }
      from = to;
    }
    const auto byLine = [](const CheckFinding& a, const CheckFinding& b) {
      return a.line < b.line;
    };
    std::sort(out.begin(), out.end(), byLine);
  }

 private:
  QByteArray SchoolAfterUpdate(qsizetype line, const RecordFieldViews& f) const {
    const qint32 moved = m_moved[line];
    return moved != kKeepsSchool ? QByteArray::number(moved) : f[School].toByteArray();
  }

  static bool SameNames(const RecordFieldViews& a, const RecordFieldViews& b) {
    return EqualIgnoringCase(a[F], b[F]) && EqualIgnoringCase(a[I], b[I]) &&
           EqualIgnoringCase(a[O], b[O]);
  }

  bool SameKey(KeyKind kind, qsizetype line, const RecordFieldViews& a, qsizetype firstLine,
               const RecordFieldViews& b) const {
    switch (kind) {
      case kRefillKey:
        return RefillKey(a[DocType], a[Ser], a[Num], SchoolAfterUpdate(line, a)) ==
               RefillKey(b[DocType], b[Ser], b[Num], SchoolAfterUpdate(firstLine, b));
      case kSeriesNumber:
        return a[Ser] == b[Ser] && a[Num] == b[Num];
      case kPasp:
        return a[Pasp] == b[Pasp];
      case kHolder:
        return a[Pasp] == b[Pasp] && a[DocType] == b[DocType] && a[Level] == b[Level] &&
               SameNames(a, b);
      case kRegNum:
        return a[RegNum] == b[RegNum];
      case kKeyKinds:
        break;
    }
    return false;
  }

  static void Judge(KeyKind kind, qsizetype line, const RecordFieldViews& f, qsizetype firstLine,
                    const RecordFieldViews& first, std::vector<CheckFinding>& out) {
    auto add = [&](CheckRuleId rule, RecordField field, qsizetype note = -1) {
      out.push_back({rule, static_cast<qint8>(FieldIndex(field)), static_cast<qint32>(line),
                     static_cast<qint32>(firstLine), static_cast<qint32>(note)});
    };
    switch (kind) {
      case kRefillKey:
        add(CheckRuleId::DocumentRepeated, Num);
        break;
      case kSeriesNumber:
        if (f[DocType] != first[DocType]) add(CheckRuleId::SeriesNumberTypes, DocType);
        break;
      case kPasp:
        if (!SameNames(f, first)) {
          const bool surnameOnly = !EqualIgnoringCase(f[F], first[F]) &&
                                   EqualIgnoringCase(f[I], first[I]) &&
                                   EqualIgnoringCase(f[O], first[O]);
          add(CheckRuleId::PaspNames, surnameOnly ? F : Pasp, surnameOnly ? kSurnameNote : -1);
        }
        break;
      case kHolder:
        add(CheckRuleId::HolderTwice, DocType);
        break;
      case kRegNum:
        add(CheckRuleId::RegNumRepeated, RegNum);
        break;
      case kKeyKinds:
        break;
    }
  }

  static std::vector<KeyEntry> Gathered(const std::vector<const KeyList*>& pieces) {
    std::vector<KeyEntry> entries;
    for (const KeyList* piece : pieces)
      piece->ForEach([&](quint64 hash, qint64 line, size_t) {
        entries.push_back({hash, static_cast<qint32>(line)});
      });
    return entries;
  }

  const QList<QByteArray>& m_lines;
  const qint32* m_moved;  // by line: the code after the update, kKeepsSchool for none
  const FieldEnds* m_ends;
};

// Findings in record order, held in pieces one after another (empty ones left out).
class FindingRun {
 public:
  explicit FindingRun(const std::vector<std::vector<CheckFinding>>& pieces) {
    for (const std::vector<CheckFinding>& piece : pieces)
      if (!piece.empty()) {
        m_pieces.push_back(&piece);
        m_before.push_back(m_size);
        m_size += static_cast<qsizetype>(piece.size());
      }
  }
  qsizetype size() const { return m_size; }

  // A place in the run: the piece and the finding in it.
  struct Place {
    size_t piece = 0;
    size_t at = 0;
  };
  // The first finding of a line not before `line`.
  Place Seek(qsizetype line) const {
    const auto after = std::partition_point(
        m_pieces.begin(), m_pieces.end(),
        [line](const std::vector<CheckFinding>* piece) { return piece->back().line < line; });
    Place place{static_cast<size_t>(after - m_pieces.begin()), 0};
    if (place.piece < m_pieces.size()) {
      const std::vector<CheckFinding>& piece = *m_pieces[place.piece];
      place.at = static_cast<size_t>(
          std::lower_bound(piece.begin(), piece.end(), line,
                           [](const CheckFinding& f, qsizetype l) { return f.line < l; }) -
          piece.begin());
    }
    return place;
  }
  // How many findings come before the place.
  qsizetype Before(const Place& place) const {
    return place.piece < m_pieces.size()
               ? m_before[place.piece] + static_cast<qsizetype>(place.at)
               : m_size;
  }
  // The finding at the place, or null past the run's end or at a line of `to` or after.
  const CheckFinding* At(const Place& place, qsizetype to) const {
    if (place.piece >= m_pieces.size()) return nullptr;
    const CheckFinding* f = m_pieces[place.piece]->data() + place.at;
    return f->line < to ? f : nullptr;
  }
  void Next(Place& place) const {
    if (++place.at == m_pieces[place.piece]->size()) place = {place.piece + 1, 0};
  }

 private:
  std::vector<const std::vector<CheckFinding>*> m_pieces;
  std::vector<qsizetype> m_before;  // per piece: the findings of the pieces before it
  qsizetype m_size = 0;
};

// Places all findings by record into `result`, keeping their order: every record's own
// findings (`perRecord`), then those that compare it with others (`crossFound`), and counts
// them by rule. The pieces of each, one after another, hold their findings in record order,
// a record's in the order they take. The records are shared out among `parts` threads in
// ranges; each thread merges the two runs over its own records into its place of the result,
// found by binary search, so that one result comes for any number of threads.
void MergeFindings(std::vector<std::vector<CheckFinding>>& perRecord,
                   std::vector<std::vector<CheckFinding>>& crossFound, qsizetype n, int parts,
                   RegisterCheckResult& result) {
  parts = std::max(1, std::min<int>(parts, static_cast<int>(std::min<qsizetype>(n, 64))));
  const FindingRun own(perRecord);
  const FindingRun cross(crossFound);
  const qsizetype total = own.size() + cross.size();
  // Every place is written below, by the thread whose records it holds: the list starts
  // uninitialised, so that its pages are first touched there, in parallel, not cleared first.
  static_assert(std::is_trivially_copyable_v<CheckFinding> &&
                std::is_trivially_destructible_v<CheckFinding>);
  if (total > 0)
    result.findings = QList<CheckFinding>(
        QArrayDataPointer<CheckFinding>(QTypedArrayData<CheckFinding>::allocate(total), total));
  CheckFinding* const out = result.findings.data();
  // Large pages: a million findings are first touched in a few hundred faults, not thousands.
  AdviseLargePages(out, total * qsizetype{sizeof(CheckFinding)});
  std::vector<std::array<qsizetype, kCheckRuleCount>> counts(static_cast<size_t>(parts));
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int part) {
    const qsizetype from = n * part / parts;
    const qsizetype to = n * (part + 1) / parts;
    FindingRun::Place a = own.Seek(from);
    FindingRun::Place b = cross.Seek(from);
    CheckFinding* next = out + own.Before(a) + cross.Before(b);
    auto& count = counts[static_cast<size_t>(part)];
    const CheckFinding* x = own.At(a, to);
    const CheckFinding* y = cross.At(b, to);
    while (x || y) {
      // A record's own findings come before those that compare it with others.
      const bool takeOwn = x && (!y || x->line <= y->line);
      const CheckFinding& f = takeOwn ? *x : *y;
      *next++ = f;
      ++count[static_cast<size_t>(f.rule)];
      if (takeOwn) {
        own.Next(a);
        x = own.At(a, to);
      } else {
        cross.Next(b);
        y = cross.At(b, to);
      }
    }
  });
  for (const auto& count : counts)
    for (int rule = 0; rule < kCheckRuleCount; ++rule)
      result.counts[static_cast<size_t>(rule)] += count[static_cast<size_t>(rule)];
  for (const CheckRule& rule : CheckRules()) {
    const qsizetype count = result.counts[static_cast<size_t>(rule.id)];
    (rule.severity == Severity::Error ? result.errorCount : result.warningCount) += count;
  }
  std::vector<std::vector<CheckFinding>>().swap(perRecord);
  std::vector<std::vector<CheckFinding>>().swap(crossFound);
}

}  // namespace

RegisterCheckResult CheckRegister(const ReferenceData& ref, const Register& reg, Host& host,
                                  const CheckOptions& options) {
  const QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();
  const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
  if (options.showProgress) host.ShowProgress(QStringLiteral("Проверка реестра..."));

  // The per-record rules run in blocks whose records are shared out among threads; the
  // progress moves once per record of a block when the block is done. A thread's findings
  // are in record order, and its share of a block follows the share before it.
  const Checker checker(ref, today);
  const int parts = WorkerCount(n, options.threads);
  RegisterCheckResult result;
  result.recordCount = n;
  result.notes.append(QStringLiteral("возможна смена фамилии"));  // kSurnameNote
  // Every record's code after the update is written by the pass, so the list starts
  // uninitialised, as the ends do.
  const std::unique_ptr<qint32[]> moved(new qint32[static_cast<size_t>(n)]);
  // Every line's ends are written by the pass before anything reads them, so they start
  // uninitialised: a million records need not be cleared first on one thread.
  const std::shared_ptr<FieldEnds[]> ends(new FieldEnds[static_cast<size_t>(n)]);
  // Both are first touched by the pass: on large pages that costs a fault per 2 MiB.
  AdviseLargePages(moved.get(), n * qsizetype{sizeof(qint32)});
  AdviseLargePages(ends.get(), n * qsizetype{sizeof(FieldEnds)});
  std::vector<Share> shares(static_cast<size_t>(parts));
  // Room for an even share of every key kind, so that the buckets seldom grow; a share's
  // buckets have theirs in one block of large pages where that can be had.
  // (A word per key, and one more after each gap: some per piece a thread takes.)
  const size_t expected = static_cast<size_t>(n / parts / kBuckets);
  const size_t room = expected + expected / 8 + 64;
  std::vector<LargeMemory> keyRooms;
  keyRooms.reserve(shares.size());
  for (Share& share : shares) {
    const qint64 bytes = static_cast<qint64>(room * sizeof(quint64)) * kKeyKinds * kBuckets;
    quint64* next = nullptr;
    if (bytes >= kKeyRoomFrom) {
      keyRooms.emplace_back(bytes);
      next = reinterpret_cast<quint64*>(keyRooms.back().Data());
    }
    for (auto& kind : share.keys)
      for (KeyList& bucket : kind) {
        bucket.Reserve(room, next);
        if (next) next += room;
      }
  }
  // Each piece's findings, in record order; moved here, not copied.
  std::vector<std::vector<CheckFinding>> perRecord;
  // A block is cut into pieces that the threads take as they go, so that one held up by the
  // machine does not keep the others waiting; a piece's findings are kept with its thread's
  // number until the block is done, when they follow the pieces before them.
  const qsizetype block = options.blockRecords > 0 ? options.blockRecords : qsizetype{1} << 16;
  constexpr qsizetype kPiecesPerThread = 16;
  const qsizetype piece =
      parts > 1 ? (block + parts * kPiecesPerThread - 1) / (parts * kPiecesPerThread) : block;
  struct PieceFindings {
    int part = 0;
    std::vector<CheckFinding> findings;
  };
  std::vector<PieceFindings> pieces(static_cast<size_t>((block + piece - 1) / piece));
  std::vector<qsizetype> noteOffsets(static_cast<size_t>(parts));
  ForEachBlockInPieces(
      n, parts, piece,
      [&](qsizetype from, qsizetype to, qsizetype index, int part) {
        Share& share = shares[static_cast<size_t>(part)];
        // The lines are read one after another: their bytes fetched some lines ahead.
        constexpr qsizetype kLinesAhead = 4;
        for (qsizetype i = from; i < to; ++i) {
          if (i + kLinesAhead < to) {
            const char* ahead = lines.at(i + kLinesAhead).constData();
            Prefetch(ahead);
            Prefetch(ahead + 64);
            Prefetch(ahead + 127);
          }
          checker.CheckRecord(i, lines.at(i), share, moved[i],
                              ends[static_cast<size_t>(i)]);
        }
        PieceFindings& found = pieces[static_cast<size_t>(index)];
        found.part = part;
        found.findings = std::move(share.findings);
        share.findings = {};
      },
      [&](qsizetype from, qsizetype to) {
        // A share's notes are numbered within the share's part of the block.
        for (size_t part = 0; part < shares.size(); ++part) {
          Share& share = shares[part];
          noteOffsets[part] = result.notes.size();
          result.notes.append(share.notes);
          share.notes.clear();
          share.periodNotes.clear();
        }
        const qsizetype used = (to - from + piece - 1) / piece;
        for (qsizetype k = 0; k < used; ++k) {
          PieceFindings& found = pieces[static_cast<size_t>(k)];
          const qsizetype offset = noteOffsets[static_cast<size_t>(found.part)];
          for (CheckFinding& f : found.findings)
            if (f.note >= 0) f.note += offset;
          if (!found.findings.empty()) perRecord.push_back(std::move(found.findings));
          found.findings = {};
        }
      },
      {options.showProgress ? &host : nullptr, 1}, block);

  // Every bucket of every key kind is looked at on its own: the records that share a key
  // with an earlier one get that key's first record noted; then one sweep in record order
  // judges them, its shares of the records taken by the threads as they go.
  const CrossRules cross(lines, moved.get(), ends.get());
  constexpr int kTasks = kKeyKinds * kBuckets;
  // The buckets differ much in size (a personal number shared by many holders fills one), so
  // the threads take them one at a time, the largest first.
  std::array<int, kTasks> taskOrder{};
  std::array<size_t, kTasks> taskSize{};
  for (int task = 0; task < kTasks; ++task) {
    taskOrder[static_cast<size_t>(task)] = task;
    for (const Share& share : shares)
      taskSize[static_cast<size_t>(task)] += share.keys[task / kBuckets][task % kBuckets].size();
  }
  std::stable_sort(taskOrder.begin(), taskOrder.end(), [&](int a, int b) {
    return taskSize[static_cast<size_t>(a)] > taskSize[static_cast<size_t>(b)];
  });
  const auto bucketPieces = [&](int task, std::vector<const KeyList*>& pieces) {
    pieces.clear();
    for (const Share& share : shares)
      pieces.push_back(&share.keys[task / kBuckets][task % kBuckets]);
  };
  // Each sweep share's findings, or each bucket's on the plain way: in record order.
  std::vector<std::vector<CheckFinding>> crossFound;
  bool swept = false;
  if (!options.plainCrossRecordPass && n < INT32_MAX) {
    // Fresh memory, zeros (large pages where the system has them): no pass clears it, and
    // only the entries of records that meet others are written. A small register's table is
    // cleared as it is made.
    const qint64 meetsBytes = n * qint64{sizeof(Meets)};
    const LargeMemory meetsRoom(meetsBytes >= kKeyRoomFrom ? meetsBytes : 0);
    std::unique_ptr<Meets[]> meetsOwn;
    if (!meetsRoom.Data()) meetsOwn.reset(new Meets[static_cast<size_t>(n)]());
    Meets* const meets = meetsOwn ? meetsOwn.get() : reinterpret_cast<Meets*>(meetsRoom.Data());
    HolderFirsts holders(n);
    std::atomic<int> nextTask{0};
    ParallelFor(kTasks, std::min(parts, kTasks), [&](qsizetype, qsizetype, int) {
      std::vector<const KeyList*> pieces;
      CrossRules::Room room;
      for (int taken = nextTask++; taken < kTasks; taken = nextTask++) {
        const int task = taskOrder[static_cast<size_t>(taken)];
        bucketPieces(task, pieces);
        cross.Meet(static_cast<KeyKind>(task / kBuckets), pieces, room, meets, holders);
      }
    });
    holders.Copy(lines, ends.get(), parts);
    // Shares of a block's records (small blocks, for tests, cut the sweep at many places).
    const qsizetype sweepShare = block;
    const qsizetype sweepShares = (n + sweepShare - 1) / sweepShare;
    crossFound.resize(static_cast<size_t>(sweepShares));
    std::atomic<qsizetype> nextShare{0};
    std::atomic<bool> sameKeys{true};
    ParallelFor(sweepShares, static_cast<int>(std::min<qsizetype>(parts, sweepShares)),
                [&](qsizetype, qsizetype, int) {
                  for (qsizetype k = nextShare++; k < sweepShares && sameKeys; k = nextShare++) {
                    const qsizetype from = k * sweepShare;
                    // Room for a finding per record: the list seldom moves as it grows (its
                    // pages are only touched as it fills).
                    crossFound[static_cast<size_t>(k)].reserve(
                        static_cast<size_t>(std::min(n, from + sweepShare) - from));
                    if (!cross.Sweep(meets, holders, from, std::min(n, from + sweepShare),
                                     crossFound[static_cast<size_t>(k)]))
                      sameKeys = false;
                  }
                });
    swept = sameKeys;
    if (!swept) crossFound.clear();
  }
  if (!swept) {
    crossFound.resize(kTasks);
    std::atomic<int> nextTask{0};
    ParallelFor(kTasks, std::min(parts, kTasks), [&](qsizetype, qsizetype, int) {
      std::vector<const KeyList*> pieces;
      for (int taken = nextTask++; taken < kTasks; taken = nextTask++) {
        const int task = taskOrder[static_cast<size_t>(taken)];
        bucketPieces(task, pieces);
        cross.RunSorted(static_cast<KeyKind>(task / kBuckets), pieces,
                        crossFound[static_cast<size_t>(task)]);
      }
    });
    // One run in record order, a record's findings in the order of their key kinds, as the
    // buckets are.
    std::vector<CheckFinding> joined;
    for (std::vector<CheckFinding>& found : crossFound) {
      joined.insert(joined.end(), found.begin(), found.end());
      std::vector<CheckFinding>().swap(found);
    }
    std::stable_sort(joined.begin(), joined.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
    crossFound.assign(1, std::move(joined));
  }
  // Nothing reads the keys again: they are freed by the threads, rather than all on one
  // thread when the check returns.
  ParallelFor(kTasks, std::min(parts, kTasks), [&](qsizetype from, qsizetype to, int) {
    for (qsizetype task = from; task < to; ++task)
      for (Share& share : shares)
        share.keys[task / kBuckets][task % kBuckets].Free();
  });
  keyRooms.clear();

  MergeFindings(perRecord, crossFound, n, parts, result);
  result.crossRecordSorted = !swept;
  if (options.keepFieldEnds) result.fieldEnds = ends;
  if (options.showProgress) host.HideProgress();
  return result;
}

QByteArrayView FindingValue(const Register& reg, const CheckFinding& finding) {
  if (finding.field < 0 || finding.field >= kRecordFieldCount || finding.line < 0 ||
      finding.line >= reg.RecordLines.size())
    return {};
  return SplitRecordLineViews(reg.RecordLines.at(finding.line))[finding.field];
}

RecordFieldViews CheckedFields(const RegisterCheckResult& result, const Register& reg,
                               qsizetype line) {
  if (line < 0 || line >= reg.RecordLines.size()) return {};
  const QByteArray& text = reg.RecordLines.at(line);
  if (result.fieldEnds && reg.RecordLines.size() == result.recordCount) {
    // Ends past the line's end belong to another line: split it instead.
    const FieldEnds& ends = result.fieldEnds[line];
    if (std::all_of(ends.end.begin(), ends.end.end(),
                    [&](quint8 end) { return end <= text.size(); }))
      return FieldsFrom(text, ends);
  }
  return SplitRecordLineViews(text);
}

QByteArrayView CheckedField(const RegisterCheckResult& result, const Register& reg,
                            qsizetype line, int field) {
  if (line < 0 || line >= reg.RecordLines.size() || field < 0 || field >= kRecordFieldCount)
    return {};
  const QByteArray& text = reg.RecordLines.at(line);
  if (result.fieldEnds && reg.RecordLines.size() == result.recordCount &&
      text.size() <= kLongestEndsLine) {
    // The ends never decrease along a line: the last tells whether they all fit this one.
    const FieldEnds& ends = result.fieldEnds[line];
    if (ends.end.back() <= text.size()) {
      const qsizetype start = field == 0 ? 0 : ends.end[static_cast<size_t>(field) - 1] + 1;
      const qsizetype end = ends.end[static_cast<size_t>(field)];
      return end >= start ? QByteArrayView(text).sliced(start, end - start) : QByteArrayView();
    }
  }
  return SplitRecordLineViews(text)[field];
}

QString RegisterCheckResult::Text(const CheckFinding& finding) const {
  QString text = RuleText(finding.rule);
  if (const QString note = Note(finding); !note.isEmpty()) text += QStringLiteral(": ") + note;
  if (finding.related >= 0) text += QStringLiteral(" (см. запись %1)").arg(finding.related + 1);
  return text;
}

QString FieldTitle(int field) {
  static const char* const titles[kRecordFieldCount] = {"Регистрационный номер",
                                                        "Уровень образования",
                                                        "Тип документа",
                                                        "Фамилия",
                                                        "Имя",
                                                        "Отчество",
                                                        "Год поступления",
                                                        "Год окончания",
                                                        "Дата выдачи",
                                                        "Серия",
                                                        "Номер",
                                                        "Личный номер",
                                                        "Специальность",
                                                        "Специализация",
                                                        "Квалификация",
                                                        "Учреждение образования"};
  if (field < 0 || field >= kRecordFieldCount) return QStringLiteral("Запись");
  return QString::fromUtf8(titles[field]);
}

QString RegNumOf(const Register& reg, qsizetype line) {
  if (line < 0 || line >= reg.RecordLines.size()) return {};
  return FromCp1251(SplitRecordLineViews(reg.RecordLines.at(line))[RegNum]);
}
