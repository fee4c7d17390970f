#include "verify/CheckReport.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/Platform.h"
#include "core/RecordLine.h"
#include "files/FileCommands.h"

namespace {

using enum RecordField;

// The UTF-8 form of every Windows-1251 byte (at most 3 bytes) and, in its fourth byte, its
// length, so that values are converted without a QString and without a branch per byte.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  // What a byte asks of a CSV cell or a JSON string that holds it.
  static constexpr unsigned char kCsvQuoted = 1;    // the separator, a quote, a line end
  static constexpr unsigned char kJsonEscaped = 2;  // a quote, a backslash, a control character
  std::array<unsigned char, 256> flags{};
  Utf8Table() {
    for (const char c : {';', '"', '\n', '\r'}) flags[static_cast<unsigned char>(c)] |= kCsvQuoted;
    for (int b = 0; b < 0x20; ++b) flags[static_cast<size_t>(b)] |= kJsonEscaped;
    flags['"'] |= kJsonEscaped;
    flags['\\'] |= kJsonEscaped;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const QByteArray utf8 = FromCp1251(QByteArrayView(&c, 1)).toUtf8();
      std::array<char, 4>& entry = bytes[static_cast<size_t>(b)];
      const auto length = std::min<qsizetype>(utf8.size(), 3);
      std::copy_n(utf8.constData(), length, entry.begin());
      entry[3] = static_cast<char>(length);
    }
  }
};
const Utf8Table& Utf8() {
  static const Utf8Table table;
  return table;
}

// Eight bytes at once: ASCII bytes are their own UTF-8 form, and most values (numbers,
// codes, dates, personal numbers) are ASCII throughout.
constexpr quint64 kEveryByte = 0x0101010101010101;
constexpr quint64 kTopBits = 0x8080808080808080;
quint64 EightBytes(const char* p) {
  quint64 word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
// Whether a byte of `word` is below `n` (at most 0x80).
bool AnyByteBelow(quint64 word, unsigned n) {
  return ((word - kEveryByte * n) & ~word & kTopBits) != 0;
}
bool AnyByteIs(quint64 word, unsigned char c) { return AnyByteBelow(word ^ (kEveryByte * c), 1); }
// Whether a byte of the ASCII `word` has one of the `stop` flags.
bool AnyByteStops(quint64 word, unsigned char stop) {
  bool stops = false;
  if (stop & Utf8Table::kCsvQuoted)
    stops |= AnyByteIs(word, ';') | AnyByteIs(word, '"') | AnyByteIs(word, '\n') |
             AnyByteIs(word, '\r');
  if (stop & Utf8Table::kJsonEscaped)
    stops |= AnyByteBelow(word, 0x20) | AnyByteIs(word, '"') | AnyByteIs(word, '\\');
  return stops;
}

// Writes the Windows-1251 bytes as UTF-8 from `p` (room for 3 bytes each and one more);
// returns the end. Every byte's entry is copied whole; the next one writes over its rest.
// Unless `stop` is 0, nullptr when a byte has one of the `stop` flags, at the first of them.
char* PutCpAsUtf8Unless(char* p, QByteArrayView bytes, unsigned char stop,
                        const Utf8Table& t = Utf8()) {
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  for (; end - from >= 8; from += 8, p += 8) {
    const quint64 word = EightBytes(from);
    if ((word & kTopBits) != 0 || (stop != 0 && AnyByteStops(word, stop))) break;
    std::memcpy(p, &word, sizeof word);
  }
  for (; from != end; ++from) {
    const auto u = static_cast<unsigned char>(*from);
    if (t.flags[u] & stop) return nullptr;
    std::memcpy(p, t.bytes[u].data(), 4);
    p += t.bytes[u][3];
  }
  return p;
}

char* PutCpAsUtf8(char* p, QByteArrayView bytes, const Utf8Table& t = Utf8()) {
  return PutCpAsUtf8Unless(p, bytes, 0, t);
}

// Writes the decimal digits of `number` from `p` (room for 20); returns the end.
char* PutDecimal(char* p, quint64 number) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // The digits from the number's bits (log10 2 is about 1233 / 4096), one more from the power
  // of ten on; `| 1` counts 0 as one digit and moves no number across a power of ten.
  static constexpr quint64 kPowers[] = {
      1ull,           10ull,           100ull,           1000ull,           10000ull,
      100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
      10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
      1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
      10000000000000000000ull};
  const quint64 odd = number | 1;
  const int power = ((64 - std::countl_zero(odd)) * 1233) >> 12;
  const int digits = power + (odd >= kPowers[power] ? 1 : 0);
  char* const end = p + digits;
  char* q = end;
  for (; number >= 100; number /= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (number % 100), 2);
  }
  if (number >= 10) {
    std::memcpy(q - 2, kPairs + 2 * number, 2);
  } else {
    q[-1] = static_cast<char>('0' + number);
  }
  return end;
}

// Writes the text from `p`; returns the end. Literal texts are copied at their known length.
template <size_t N>
char* PutText(char* p, const char (&utf8)[N]) {
  std::memcpy(p, utf8, N - 1);
  return p + (N - 1);
}
char* PutText(char* p, QByteArrayView utf8) {
  if (!utf8.isEmpty()) std::memcpy(p, utf8.data(), static_cast<size_t>(utf8.size()));
  return p + utf8.size();
}

// Writes " (см. запись N)", N the 0-based record `related` counted from 1; returns the end.
char* PutRelated(char* p, qint32 related) {
  return PutText(PutDecimal(PutText(p, " (см. запись "), static_cast<quint64>(related) + 1), ")");
}

// Appends the Windows-1251 bytes to `out` as UTF-8.
void AppendCpAsUtf8(QByteArray& out, QByteArrayView bytes) {
  const qsizetype old = out.size();
  out.resize(old + 3 * bytes.size() + 1);
  out.resize(PutCpAsUtf8(out.data() + old, bytes) - out.constData());
}

// Collects the report and hands it to the sink about once per 256 KiB, at a line end. The
// text is written straight into a buffer whose room grows ahead of it, so that a piece of a
// finding costs a copy, not a call.
class Writer {
 public:
  Writer(const ReportSink& sink, QByteArrayView lineEnd)
      : m_sink(&sink), m_lineEnd(lineEnd) {
    m_buffer.resize(kFlushAt + 4096);
  }
  // A writer that only collects, for one share of the findings; `room` bytes to start with.
  explicit Writer(QByteArrayView lineEnd, qsizetype room = 256) : m_lineEnd(lineEnd) {
    m_buffer.resize(room);
  }
  // The same in `buffer`, a text taken before: its room is used again.
  Writer(QByteArrayView lineEnd, QByteArray buffer, qsizetype room)
      : m_lineEnd(lineEnd), m_buffer(std::move(buffer)) {
    m_buffer.resize(std::max(room, m_buffer.capacity()));
  }
  ~Writer() { Flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for `more` bytes at the end; returns where they go. Put them with Done.
  char* Room(qsizetype more) {
    if (m_used + more > m_buffer.size())
      m_buffer.resize(std::max(2 * m_buffer.size(), m_used + more + 4096));
    return m_buffer.data() + m_used;
  }
  void Done(const char* end) { m_used = end - m_buffer.constData(); }
  // Writes again the bytes written from `from` up to `to` (counts of bytes written).
  void Copy(qsizetype from, qsizetype to) {
    char* p = Room(to - from);
    std::memcpy(p, m_buffer.constData() + from, static_cast<size_t>(to - from));
    m_used += to - from;
  }

  Writer& operator<<(QByteArrayView utf8) {
    if (utf8.isEmpty()) return *this;  // an empty view may have no data to copy from
    char* p = Room(utf8.size());
    std::memcpy(p, utf8.data(), static_cast<size_t>(utf8.size()));
    m_used += utf8.size();
    return *this;
  }
  Writer& operator<<(const char* utf8) { return *this << QByteArrayView(utf8); }
  Writer& operator<<(const QByteArray& utf8) { return *this << QByteArrayView(utf8); }
  Writer& operator<<(const QString& text) { return *this << QByteArrayView(text.toUtf8()); }
  Writer& operator<<(char c) {
    *Room(1) = c;
    ++m_used;
    return *this;
  }
  Writer& operator<<(int number) { return *this << qsizetype{number}; }
  // A number's decimal digits, without a temporary text.
  Writer& operator<<(qsizetype number) {
    char* p = Room(21);
    if (number < 0) *p++ = '-';
    Done(PutDecimal(p, number < 0 ? 0 - static_cast<quint64>(number)
                                  : static_cast<quint64>(number)));
    return *this;
  }
  // Windows-1251 bytes, converted.
  Writer& Cp(QByteArrayView bytes) {
    // A character takes up to 3 bytes; the copy of one writes 4.
    Done(PutCpAsUtf8(Room(3 * bytes.size() + 1), bytes, m_utf8));
    return *this;
  }
  // The conversion table, looked up once per writer.
  const Utf8Table& Table() const { return m_utf8; }
  void EndLine() {
    if (m_lineEnd.size() == 1) {
      *Room(1) = m_lineEnd.front();  // one store, not a copy of unknown length
      ++m_used;
    } else {
      *this << m_lineEnd;
    }
    if (m_sink && m_used >= kFlushAt) Flush();
  }
  // Passes what is collected, then `bytes`, to the sink.
  void Emit(QByteArrayView bytes) {
    Flush();
    (*m_sink)(bytes);
  }
  QByteArrayView LineEnd() const { return m_lineEnd; }
  // What is collected, taken out of the writer.
  QByteArray Take() {
    m_buffer.resize(m_used);
    m_used = 0;
    m_last.line = -1;
    return std::move(m_buffer);
  }
  // Room for one finding's own texts, kept across findings.
  QByteArray& Scratch() { return m_scratch; }
  // The cells of a finding's record (its number, registration number) by put(), or copied
  // from the line before when that was of the same record: a record's findings follow each
  // other. Then those of its field's value by ValueCells, copied the same way.
  template <typename Put>
  void RecordCells(qint32 line, const Put& put) {
    const qsizetype start = m_used;
    m_sameRecord = m_last.line == line;
    if (m_sameRecord)
      Copy(m_last.start, m_last.end);
    else
      put();
    m_last.line = line;
    m_last.start = start;
    m_last.end = m_used;
  }
  template <typename Put>
  void ValueCells(int field, const Put& put) {
    const qsizetype start = m_used;
    if (m_sameRecord && m_last.field == field)
      Copy(m_last.valueStart, m_last.valueEnd);
    else
      put();
    m_last.field = field;
    m_last.valueStart = start;
    m_last.valueEnd = m_used;
  }

 private:
  static constexpr qsizetype kFlushAt = qsizetype{1} << 18;
  void Flush() {
    if (!m_sink || m_used == 0) return;
    (*m_sink)(QByteArrayView(m_buffer.constData(), m_used));
    m_used = 0;
    m_last.line = -1;
  }
  const ReportSink* m_sink = nullptr;
  const Utf8Table& m_utf8 = Utf8();
  QByteArrayView m_lineEnd;
  QByteArray m_buffer;  // its size is the room; m_used bytes of it are written
  qsizetype m_used = 0;
  QByteArray m_scratch;
  // Where the last line's record cells and value cells lie in the buffer.
  struct {
    qint32 line = -1;
    qsizetype start = 0, end = 0;
    int field = 0;
    qsizetype valueStart = 0, valueEnd = 0;
  } m_last;
  bool m_sameRecord = false;
};

QByteArrayView SeverityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

// The Windows-1251 bytes as UTF-8, into `out`.
QByteArrayView CpToUtf8(QByteArrayView bytes, QByteArray& out) {
  out.resize(0);
  AppendCpAsUtf8(out, bytes);
  return out;
}

// The result's notes as UTF-8, converted once: many findings share one note.
std::vector<QByteArray> NotesUtf8(const RegisterCheckResult& result) {
  std::vector<QByteArray> notes(static_cast<size_t>(result.notes.size()));
  ParallelFor(result.notes.size(), WorkerCount(result.notes.size()),
              [&](qsizetype a, qsizetype b, int) {
                for (qsizetype k = a; k < b; ++k)
                  notes[static_cast<size_t>(k)] = result.notes[k].toUtf8();
              });
  return notes;
}

// The note `note` of a finding (an index into the notes), or none.
QByteArrayView NoteUtf8(const std::vector<QByteArray>& notes, qint32 note) {
  return note >= 0 && note < static_cast<qsizetype>(notes.size())
             ? QByteArrayView(notes[static_cast<size_t>(note)])
             : QByteArrayView();
}

// The decimal digits of a record number, without an allocation.
struct DecimalText {
  explicit DecimalText(qsizetype number)
      : end(PutDecimal(digits, static_cast<quint64>(number))) {}
  operator QByteArrayView() const { return QByteArrayView(digits, end); }
  char digits[24];
  char* end;
};

// FindingText as UTF-8, into `out`.
QByteArrayView FindingTextUtf8(const std::vector<QByteArray>& notes, const CheckFinding& f,
                               QByteArray& out) {
  out.resize(0);
  out.append(RuleOf(f.rule).textUtf8);
  if (f.note >= 0) out.append(": ").append(NoteUtf8(notes, f.note));
  if (f.related >= 0) out.append(" (см. запись ").append(DecimalText(f.related + 1)).append(')');
  return out;
}

const QByteArray& FieldTitleUtf8(int field) {
  static const std::array<QByteArray, kRecordFieldCount + 1> titles = [] {
    std::array<QByteArray, kRecordFieldCount + 1> t;
    for (int k = -1; k < kRecordFieldCount; ++k)
      t[static_cast<size_t>(k + 1)] = FieldTitle(k).toUtf8();
    return t;
  }();
  return titles[static_cast<size_t>(std::clamp(field, -1, kRecordFieldCount - 1) + 1)];
}

// Writes body(writer, k) for k in [0, count) in order. The findings are formatted in shares
// that the threads take one at a time; whichever thread finishes the share that is next to
// go writes it, and every later one that is ready, while the others format on. At most a few
// shares per thread wait to be written, so that a slow sink holds the formatting back rather
// than letting the report pile up; written shares give their buffers to later ones.
// The records of the findings are read as they come: in record order the processor fetches
// the lines ahead by itself, and the text report reads its rules' findings from slots.
template <typename Body>
void WriteInShares(Writer& w, qsizetype count, const Body& body) {
  // A share's text is some hundred KiB: the few buffers that go round stay in the cache.
  constexpr qsizetype kShare = qsizetype{1} << 12;
  const qsizetype shares = (count + kShare - 1) / kShare;
  if (shares == 0) return;
  const int parts = static_cast<int>(std::min<qsizetype>(WorkerCount(count), shares));
  const auto format = [&](qsizetype share, QByteArray buffer) {
    const qsizetype from = share * kShare;
    const qsizetype to = std::min(count, from + kShare);
    Writer piece(w.LineEnd(), std::move(buffer), (to - from) * 160);  // about a line each
    for (qsizetype k = from; k < to; ++k) body(piece, k);
    return piece.Take();
  };
  struct Slot {
    QByteArray text;
    bool ready = false;
  };
  const qsizetype window = 2 * qsizetype{parts};  // shares formatted and not yet written
  std::vector<Slot> slots(static_cast<size_t>(window));
  std::vector<QByteArray> spare;  // the buffers of written shares
  std::mutex mutex;
  std::condition_variable moved;  // a share was written, or the work failed
  qsizetype taken = 0;
  qsizetype written = 0;
  bool writing = false;
  bool failed = false;
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int) {
    std::unique_lock lock(mutex);
    // Stops the others waiting for a share that will not come, then passes the error on.
    const auto fail = [&] {
      if (!lock.owns_lock()) lock.lock();
      failed = true;
      moved.notify_all();
      throw;
    };
    for (;;) {
      moved.wait(lock, [&] { return failed || taken >= shares || taken < written + window; });
      if (failed || taken >= shares) return;
      const qsizetype share = taken++;
      QByteArray buffer;
      if (!spare.empty()) {
        buffer = std::move(spare.back());
        spare.pop_back();
      }
      lock.unlock();
      QByteArray text;
      try {
        text = format(share, std::move(buffer));
      } catch (...) {
        fail();
      }
      lock.lock();
      slots[static_cast<size_t>(share % window)] = {std::move(text), true};
      if (writing || share != written) continue;
      writing = true;
      while (written < shares && slots[static_cast<size_t>(written % window)].ready) {
        Slot& slot = slots[static_cast<size_t>(written % window)];
        QByteArray out = std::move(slot.text);
        slot.ready = false;
        lock.unlock();
        try {
          if (!out.isEmpty()) w.Emit(out);
        } catch (...) {
          lock.lock();
          writing = false;
          fail();
        }
        lock.lock();
        ++written;
        spare.push_back(std::move(out));
        moved.notify_all();
      }
      writing = false;
    }
  });
}

// A finding as the text report lists it, with the bytes it shows of its record (the
// registration number, then the field's value, Windows-1251) when they fit in the slot.
struct TextSlot {
  static constexpr qsizetype kRoom = 24;
  static constexpr quint8 kNotHeld = 0xff;  // in valueSize: the bytes are read from the line
  qint32 line;
  qint32 related;
  qint32 note;
  CheckRuleId rule;
  qint8 field;
  quint8 regNumSize;
  quint8 valueSize;
  char bytes[kRoom];
};

// The findings by rule, each rule's in record order, each in its slot: one counting sort, its
// shares of the findings counted and placed on several threads. The findings are taken in
// record order, so that the register's lines are read one after another and once; the report
// then reads its rules' findings one after another instead of going over the lines again for
// every rule.
std::unique_ptr<TextSlot[]> SlotsByRule(const RegisterCheckResult& result, const Register& reg) {
  const qsizetype count = result.findings.size();
  const int parts = WorkerCount(count);
  using Counts = std::array<qsizetype, kCheckRuleCount>;
  std::vector<Counts> next(static_cast<size_t>(parts));
  const auto shareOf = [&](int part) {
    return std::pair{count * part / parts, count * (part + 1) / parts};
  };
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int part) {
    const auto [from, to] = shareOf(part);
    Counts& counts = next[static_cast<size_t>(part)];
    counts.fill(0);
    for (qsizetype k = from; k < to; ++k) ++counts[static_cast<size_t>(result.findings[k].rule)];
  });
  // Every rule's place starts after the rules before it, and in it every share's part after
  // the shares before it.
  qsizetype at = 0;
  for (size_t rule = 0; rule < static_cast<size_t>(kCheckRuleCount); ++rule) {
    for (Counts& counts : next) {
      const qsizetype here = counts[rule];
      counts[rule] = at;
      at += here;
    }
  }
  // Every slot is written below: they start uninitialised, their pages first touched there.
  std::unique_ptr<TextSlot[]> slots(new TextSlot[static_cast<size_t>(count)]);
  // A million slots are tens of MB: on large pages their first touch is a fault per 2 MiB.
  AdviseLargePages(slots.get(), count * qsizetype{sizeof(TextSlot)});
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int part) {
    const auto [from, to] = shareOf(part);
    Counts& place = next[static_cast<size_t>(part)];
    for (qsizetype k = from; k < to; ++k) {
      const CheckFinding& f = result.findings[k];
      TextSlot& slot = slots[static_cast<size_t>(place[static_cast<size_t>(f.rule)]++)];
      slot.line = f.line;
      slot.related = f.related;
      slot.note = f.note;
      slot.rule = f.rule;
      slot.field = f.field;
      const QByteArrayView regNum = CheckedField(result, reg, f.line, FieldIndex(RegNum));
      const QByteArrayView value = CheckedField(result, reg, f.line, f.field);
      if (regNum.size() + value.size() <= TextSlot::kRoom) {
        slot.regNumSize = static_cast<quint8>(regNum.size());
        slot.valueSize = static_cast<quint8>(value.size());
        std::copy_n(regNum.data(), regNum.size(), slot.bytes);
        std::copy_n(value.data(), value.size(), slot.bytes + regNum.size());
      } else {
        slot.regNumSize = 0;
        slot.valueSize = TextSlot::kNotHeld;
      }
    }
  });
  return slots;
}

void WriteText(const RegisterCheckResult& result, const std::vector<QByteArray>& notes,
               const Register& reg, const QString& title, Writer& w) {
  w << QStringLiteral("Проверка реестра «%1»: записей %2").arg(title).arg(result.recordCount);
  w.EndLine();
  // What opens a field's value, after a registration number (its bracket closed) or none.
  std::array<std::array<QByteArray, kRecordFieldCount>, 2> fieldOpens;
  for (int k = 0; k < kRecordFieldCount; ++k) {
    const QByteArray open = ", " + FieldTitleUtf8(k) + " «";
    fieldOpens[0][static_cast<size_t>(k)] = open;
    fieldOpens[1][static_cast<size_t>(k)] = ")" + open;
  }
  const std::unique_ptr<TextSlot[]> slots = SlotsByRule(result, reg);
  WriteInShares(
      w, result.findings.size(),
      [&](Writer& out, qsizetype pos) {
        const TextSlot& f = slots[static_cast<size_t>(pos)];
        if (pos == 0 || slots[static_cast<size_t>(pos) - 1].rule != f.rule) {
          const CheckRule& rule = RuleOf(f.rule);
          out.EndLine();
          out << rule.code << " (" << SeverityText(rule.severity) << "): " << rule.textUtf8 << " — "
              << result.counts[static_cast<size_t>(rule.id)];
          out.EndLine();
          out << "  Как исправить: " << rule.hintUtf8;
          out.EndLine();
        }
        QByteArrayView regNum(f.bytes, f.regNumSize);
        QByteArrayView value(f.bytes + f.regNumSize, f.valueSize);
        if (f.valueSize == TextSlot::kNotHeld) {
          regNum = CheckedField(result, reg, f.line, FieldIndex(RegNum));
          value = CheckedField(result, reg, f.line, f.field);
        }
        const QByteArrayView open =
            f.field >= 0 ? QByteArrayView(fieldOpens[regNum.isEmpty() ? 0 : 1][static_cast<size_t>(
                               std::min(int{f.field}, kRecordFieldCount - 1))])
                         : QByteArrayView();
        const QByteArrayView note = f.note >= 0 ? NoteUtf8(notes, f.note) : QByteArrayView();
        // Room for the line's longest form: its own texts and two numbers (under 128 bytes),
        // the field's opening, the note and the bytes converted.
        char* p = out.Room(128 + open.size() + note.size() + 3 * (regNum.size() + value.size()));
        const Utf8Table& table = out.Table();
        p = PutDecimal(PutText(p, "  запись "), static_cast<quint64>(f.line) + 1);
        if (!regNum.isEmpty()) p = PutCpAsUtf8(PutText(p, " (рег. № "), regNum, table);
        if (f.field >= 0)
          p = PutText(PutCpAsUtf8(PutText(p, open), value, table), "»");
        else if (!regNum.isEmpty())
          p = PutText(p, ")");
        if (f.note >= 0) p = PutText(PutText(p, ": "), note);
        if (f.related >= 0) p = PutRelated(p, f.related);
        out.Done(p);
        out.EndLine();
      });
  w.EndLine();
  w << "Ошибок: " << result.errorCount << ", предупреждений: " << result.warningCount;
  w.EndLine();
  w << result.Verdict();
  w.EndLine();
}

// A cell for a spreadsheet: quoted when it holds the separator, a quote or a line end; a text
// that a spreadsheet would take for a formula gets an apostrophe in front.
void CsvCell(Writer& w, QByteArrayView utf8) {
  const bool formula =
      !utf8.isEmpty() && (utf8[0] == '=' || utf8[0] == '+' || utf8[0] == '@' || utf8[0] == '\t' ||
                          utf8[0] == '\r' || (utf8[0] == '-' && utf8.size() > 1));
  const bool quote = formula || utf8.contains(';') || utf8.contains('"') || utf8.contains('\n') ||
                     utf8.contains('\r');
  if (!quote) {
    w << utf8;
  } else {
    char* p = w.Room(2 * utf8.size() + 3);
    *p++ = '"';
    if (formula) *p++ = '\'';
    for (const char c : utf8) {
      if (c == '"') *p++ = '"';
      *p++ = c;
    }
    *p++ = '"';
    w.Done(p);
  }
  w << ';';
}

// True when CsvCell leaves the text as it is: no formula start, no separator, quote or line
// end. Those are all ASCII, so Windows-1251 bytes answer as their UTF-8 form does.
bool CsvFormulaStart(QByteArrayView bytes) {
  if (bytes.isEmpty()) return false;
  const char c = bytes[0];
  return c == '=' || c == '+' || c == '@' || c == '\t' || c == '\r' ||
         (c == '-' && bytes.size() > 1);
}
bool CsvPlain(QByteArrayView bytes) {
  return !CsvFormulaStart(bytes) &&
         std::none_of(bytes.begin(), bytes.end(),
                      [](char c) { return c == ';' || c == '"' || c == '\n' || c == '\r'; });
}

// The cell of Windows-1251 bytes, converted straight into the report when it needs no quotes
// (told while converting).
void CsvCellCp(Writer& w, QByteArrayView bytes) {
  if (!CsvFormulaStart(bytes)) {
    if (char* end = PutCpAsUtf8Unless(w.Room(3 * bytes.size() + 2), bytes, Utf8Table::kCsvQuoted,
                                      w.Table())) {
      *end++ = ';';
      w.Done(end);
      return;
    }
  }
  CsvCell(w, CpToUtf8(bytes, w.Scratch()));
}

// The cell of a text the same in many lines, made once.
QByteArray CsvCellOf(QByteArrayView utf8) {
  Writer cell{QByteArrayView()};
  CsvCell(cell, utf8);
  return cell.Take();
}

void WriteCsv(const RegisterCheckResult& result, const std::vector<QByteArray>& notes,
              const Register& reg, Writer& w) {
  w << "\xEF\xBB\xBF"
    << "Запись;Рег. номер;Код;Вид;Поле;Значение;Текст;Как исправить";
  w.EndLine();
  // What a rule or a field puts in every line of it, made once.
  std::array<QByteArray, kCheckRuleCount> ruleCells;  // code and severity
  std::array<QByteArray, kCheckRuleCount> hintCells;  // the last cell, without a separator
  for (const CheckRule& rule : CheckRules()) {
    const auto id = static_cast<size_t>(rule.id);
    ruleCells[id] = QByteArray(rule.code) + ';' + SeverityText(rule.severity).toUtf8() + ';';
    hintCells[id] = CsvCellOf(rule.hintUtf8).chopped(1);
  }
  std::array<QByteArray, kRecordFieldCount + 1> fieldCells;
  for (int k = -1; k < kRecordFieldCount; ++k)
    fieldCells[static_cast<size_t>(k + 1)] = CsvCellOf(FieldTitleUtf8(k));
  // A rule's cells and a field's, joined once for every pair: one copy per line.
  std::vector<QByteArray> ruleFieldCells(static_cast<size_t>(kCheckRuleCount) *
                                         fieldCells.size());
  for (size_t id = 0; id < ruleCells.size(); ++id)
    for (size_t field = 0; field < fieldCells.size(); ++field)
      ruleFieldCells[id * fieldCells.size() + field] = ruleCells[id] + fieldCells[field];
  // A finding's text needs no quotes when neither its rule's text nor its note does (what
  // joins them holds nothing a cell has to quote).
  std::array<bool, kCheckRuleCount> plainText{};
  std::array<QByteArrayView, kCheckRuleCount> ruleTexts;
  std::array<QByteArray, kCheckRuleCount> textHintCells;  // a plain text alone, and the hint
  for (const CheckRule& rule : CheckRules()) {
    const auto id = static_cast<size_t>(rule.id);
    plainText[id] = *rule.textUtf8 != 0 && CsvPlain(rule.textUtf8);
    ruleTexts[id] = rule.textUtf8;
    textHintCells[id] = rule.textUtf8 + QByteArray(";") + hintCells[id];
  }
  // Whether each note needs no quotes, told once: many findings share one note.
  std::vector<char> plainNotes(notes.size());
  ParallelFor(static_cast<qsizetype>(notes.size()),
              WorkerCount(static_cast<qsizetype>(notes.size())),
              [&](qsizetype a, qsizetype b, int) {
                for (qsizetype n = a; n < b; ++n)
                  plainNotes[static_cast<size_t>(n)] = CsvPlain(notes[static_cast<size_t>(n)]);
              });
  WriteInShares(
      w, result.findings.size(), [&](Writer& out, qsizetype k) {
        QByteArray& scratch = out.Scratch();
        const CheckFinding& f = result.findings[k];
        const auto id = static_cast<size_t>(f.rule);
        out.RecordCells(f.line, [&] {
          out << f.line + 1 << ";";
          CsvCellCp(out, CheckedField(result, reg, f.line, FieldIndex(RegNum)));
        });
        out << ruleFieldCells[id * fieldCells.size() +
                              static_cast<size_t>(
                                  std::clamp(int{f.field}, -1, kRecordFieldCount - 1) + 1)];
        out.ValueCells(f.field,
                       [&] { CsvCellCp(out, CheckedField(result, reg, f.line, f.field)); });
        const bool plainNote =
            f.note < 0 || f.note >= static_cast<qsizetype>(notes.size()) ||
            plainNotes[static_cast<size_t>(f.note)] != 0;
        if (plainText[id] && plainNote) {
          // The text, the note, the related record and the hint in one piece of room.
          const QByteArrayView note = NoteUtf8(notes, f.note);
          if (f.note < 0 && f.related < 0) {
            out << textHintCells[id];
          } else {
            char* p = out.Room(64 + ruleTexts[id].size() + note.size() + hintCells[id].size());
            p = PutText(p, ruleTexts[id]);
            if (f.note >= 0) p = PutText(PutText(p, ": "), note);
            if (f.related >= 0) p = PutRelated(p, f.related);
            out.Done(PutText(PutText(p, ";"), hintCells[id]));
          }
        } else {
          CsvCell(out, FindingTextUtf8(notes, f, scratch));
          out << hintCells[id];
        }
        out.EndLine();
      });
}

// The text escaped for a JSON string, without the quotes.
void JsonEscaped(Writer& w, QByteArrayView utf8) {
  static const char hex[] = "0123456789abcdef";
  char* p = w.Room(6 * utf8.size());
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = c;
    } else if (u < 0x20) {
      p = std::copy_n("\\u00", 4, p);
      *p++ = hex[u >> 4];
      *p++ = hex[u & 15];
    } else {
      *p++ = c;
    }
  }
  w.Done(p);
}

void JsonString(Writer& w, QByteArrayView utf8) {
  w << "\"";
  JsonEscaped(w, utf8);
  w << "\"";
}

// The JSON string of Windows-1251 bytes, converted straight into the report when nothing in
// them is escaped (what is escaped is ASCII, so the bytes answer as their UTF-8 form does).
void JsonStringCp(Writer& w, QByteArrayView bytes) {
  char* p = w.Room(3 * bytes.size() + 3);
  *p++ = '"';
  if (char* end = PutCpAsUtf8Unless(p, bytes, Utf8Table::kJsonEscaped, w.Table())) {
    *end++ = '"';
    w.Done(end);
    return;
  }
  JsonString(w, CpToUtf8(bytes, w.Scratch()));
}

QByteArray JsonStringOf(QByteArrayView utf8) {
  Writer text{QByteArrayView()};
  JsonString(text, utf8);
  return text.Take();
}

void WriteJson(const RegisterCheckResult& result, const std::vector<QByteArray>& notes,
               const Register& reg, const QString& title, Writer& w) {
  w << "{\"register\": ";
  JsonString(w, title.toUtf8());
  w << ", \"records\": " << result.recordCount << ", \"errors\": " << result.errorCount
    << ", \"warnings\": " << result.warningCount
    << ", \"ready\": " << (result.errorCount == 0 ? "true" : "false") << ", \"verdict\": ";
  JsonString(w, result.Verdict().toUtf8());
  w << ",";
  w.EndLine();
  w << " \"rules\": [";
  bool first = true;
  for (const CheckRule& rule : CheckRules()) {
    w << (first ? "" : ",");
    w.EndLine();
    first = false;
    w << "  {\"code\": \"" << rule.code << "\", \"severity\": \"" << SeverityName(rule.severity)
      << "\", \"count\": " << result.counts[static_cast<size_t>(rule.id)] << ", \"text\": ";
    JsonString(w, rule.textUtf8);
    w << ", \"hint\": ";
    JsonString(w, rule.hintUtf8);
    w << "}";
  }
  w << "],";
  w.EndLine();
  w << " \"findings\": [";
  // What a rule or a field puts in every finding of it, made once; the finding's text is the
  // rule's, escaped once, followed by its own part.
  std::array<QByteArray, kCheckRuleCount> ruleParts;  // code and severity
  std::array<QByteArray, kCheckRuleCount> ruleTexts;  // escaped, without the quotes
  for (const CheckRule& rule : CheckRules()) {
    const auto id = static_cast<size_t>(rule.id);
    ruleParts[id] = QByteArray(", \"code\": \"") + rule.code + "\", \"severity\": \"" +
                    SeverityName(rule.severity).toByteArray() + "\", \"field\": ";
    ruleTexts[id] = JsonStringOf(rule.textUtf8).sliced(1).chopped(1);
  }
  std::array<QByteArray, kRecordFieldCount + 1> fieldParts;
  for (int k = -1; k < kRecordFieldCount; ++k)
    fieldParts[static_cast<size_t>(k + 1)] = JsonStringOf(FieldName(k)) + ", \"value\": ";
  // A rule's part and a field's, joined once for every pair; the rule's text with what opens
  // it. Fewer pieces per finding, each one copy.
  std::vector<QByteArray> ruleFieldParts(static_cast<size_t>(kCheckRuleCount) *
                                         (kRecordFieldCount + 1));
  std::array<QByteArray, kCheckRuleCount> textParts;
  std::array<QByteArray, kCheckRuleCount> textEnds;  // the text alone, its string closed
  for (const CheckRule& rule : CheckRules()) {
    const auto id = static_cast<size_t>(rule.id);
    for (size_t field = 0; field < fieldParts.size(); ++field)
      ruleFieldParts[id * fieldParts.size() + field] = ruleParts[id] + fieldParts[field];
    textParts[id] = ", \"text\": \"" + ruleTexts[id];
    textEnds[id] = textParts[id] + "\"}";
  }
  // Whether each note goes into a string as it is (nothing in it is escaped), told once:
  // many findings share one note.
  std::vector<char> plainNotes(notes.size());
  ParallelFor(static_cast<qsizetype>(notes.size()),
              WorkerCount(static_cast<qsizetype>(notes.size())),
              [&](qsizetype a, qsizetype b, int) {
                for (qsizetype n = a; n < b; ++n) {
                  const QByteArray& note = notes[static_cast<size_t>(n)];
                  plainNotes[static_cast<size_t>(n)] = std::none_of(
                      note.begin(), note.end(), [](char c) {
                        return (Utf8().flags[static_cast<unsigned char>(c)] &
                                Utf8Table::kJsonEscaped) != 0;
                      });
                }
              });
  WriteInShares(w, result.findings.size(),
                [&](Writer& out, qsizetype k) {
                  const CheckFinding& f = result.findings[k];
                  const auto id = static_cast<size_t>(f.rule);
                  if (k > 0) out << ",";
                  out.EndLine();
                  out.RecordCells(f.line, [&] {
                    out << "  {\"record\": " << f.line + 1 << ", \"regNum\": ";
                    JsonStringCp(out, CheckedField(result, reg, f.line, FieldIndex(RegNum)));
                  });
                  const size_t field = f.field >= 0 && f.field < kRecordFieldCount
                                           ? static_cast<size_t>(f.field + 1)
                                           : 0;
                  out << ruleFieldParts[id * fieldParts.size() + field];
                  out.ValueCells(f.field, [&] {
                    JsonStringCp(out, CheckedField(result, reg, f.line, f.field));
                  });
                  if (f.note < 0 && f.related < 0) {
                    out << textEnds[id];
                    return;
                  }
                  out << textParts[id];
                  if (f.note >= 0) {
                    out << ": ";
                    const QByteArrayView note = NoteUtf8(notes, f.note);
                    if (f.note < static_cast<qsizetype>(notes.size()) &&
                        plainNotes[static_cast<size_t>(f.note)] != 0)
                      out << note;
                    else
                      JsonEscaped(out, note);
                  }
                  if (f.related >= 0) {
                    const DecimalText related(qsizetype{f.related} + 1);
                    char* p = out.Room(128);
                    p = PutText(PutText(p, " (см. запись "), related);
                    p = PutText(PutText(p, ")\", \"related\": "), related);
                    out.Done(PutText(p, "}"));
                  } else {
                    out << "\"}";
                  }
                });
  w << "]}";
  w.EndLine();
}

}  // namespace

std::optional<CheckReportFormat> CheckReportFormatNamed(const QString& name) {
  if (name == QStringLiteral("text")) return CheckReportFormat::Text;
  if (name == QStringLiteral("csv")) return CheckReportFormat::Csv;
  if (name == QStringLiteral("json")) return CheckReportFormat::Json;
  return std::nullopt;
}

QByteArray FieldName(int field) {
  static const char* const names[kRecordFieldCount] = {
      "RegNum", "Level", "DocType", "F",    "I",    "O",   "Start", "Stop",
      "Create", "Ser",   "Num",     "Pasp", "Spec", "Spz", "Kw",    "School"};
  if (field < 0 || field >= kRecordFieldCount) return {};
  return names[field];
}

void WriteCheckReport(const RegisterCheckResult& result, const Register& reg,
                      CheckReportFormat format, const QString& title, const ReportSink& sink,
                      QByteArrayView lineEnd) {
  Writer w(sink, lineEnd);
  const std::vector<QByteArray> notes = NotesUtf8(result);
  switch (format) {
    case CheckReportFormat::Text:
      WriteText(result, notes, reg, title, w);
      break;
    case CheckReportFormat::Csv:
      WriteCsv(result, notes, reg, w);
      break;
    case CheckReportFormat::Json:
      WriteJson(result, notes, reg, title, w);
      break;
  }
}

Status ReadRegisterForCheck(const ReferenceData& ref, Register& reg, Host& host,
                            const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("diplom") && suffix != QStringLiteral("xml")) {
    const QString text =
        QStringLiteral(
            "Файл \"%1\" не проверен: проверяются только файлы реестра (.diplom) и "
            "файлы XML (.xml)")
            .arg(QDir::toNativeSeparators(path));
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }
  reg.Reset();
  reg.CreateLists();
  reg.CurrentFileName = QFileInfo(path).absoluteFilePath();
  // The check never saves: the register needs no fingerprint of the file to compare with.
  reg.ReadOnly = true;
  const Status read =
      suffix == QStringLiteral("xml") ? ImportXmlFile(ref, reg, host) : ReadRecordLines(reg);
  if (!read) host.Message(read.error().message);
  return read;
}
