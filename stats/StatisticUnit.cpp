#include "stats/StatisticUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/Parallel.h"
#include "core/Prefetch.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/SafeFile.h"
#include "reference/ReferenceData.h"


namespace {

// The name of a record's type: the classifier's name at the position DocType gives; for a
// DocType that is no position of the classifier, a text naming the stored value.
QByteArray TypeNameOf(const ReferenceData& ref, QByteArrayView docType) {
  bool ok = false;
  const int position = docType.toInt(&ok);
  if (ok) {
    if (auto name = ref.DocTypeName(position)) return *name;
  }
  return Cp1251Text("Тип документа ") + '"' + docType.toByteArray() + '"' +
         Cp1251Text(" не найден в классификаторе");
}

// The fields the counts look at: DocType, Stop, Spec and School.
enum IdField : int { kType, kYear, kSpec, kSchool, kIdFields };
using CountedFields = std::array<QByteArrayView, kIdFields>;

// Where a counted field lies in its line.
struct FieldPlace {
  qsizetype from;
  qsizetype size;
};
using CountedPlaces = std::array<FieldPlace, kIdFields>;

// The places of a line's counted fields as the line split gives them: a missing trailing
// field is empty, School ends at a 16th separator.
CountedPlaces CountedPlacesOf(const char* p, qsizetype n) {
  qsizetype ends[kRecordFieldCount];
  const int found = RecordFieldEnds(QByteArrayView(p, n), ends);
  auto place = [&](RecordField which) -> FieldPlace {
    const int k = FieldIndex(which);
    if (k > found) return {n, 0};
    const qsizetype from = k == 0 ? 0 : ends[k - 1] + 1;
    return {from, (k < found ? ends[k] : n) - from};
  };
  return {place(RecordField::DocType), place(RecordField::Stop), place(RecordField::Spec),
          place(RecordField::School)};
}

CountedFields CountedFieldsOf(QByteArrayView line) {
  const CountedPlaces at = CountedPlacesOf(line.data(), line.size());
  CountedFields f;
  for (size_t k = 0; k < at.size(); ++k) f[k] = line.sliced(at[k].from, at[k].size);
  return f;
}

// The bytes of a field of at most 7 bytes, [from, from + size) of the line [p, p + n), as a
// number: byte k in bits 8k to 8k + 7, the bits above the field's bytes clear. Only the line's
// own bytes are read.
quint64 ShortBytes(const char* p, qsizetype n, qsizetype from, qsizetype size) {
  quint64 w = 0;
  if (from + 8 <= n) {
    w = qFromLittleEndian<quint64>(p + from);
  } else if (n >= 8) {
    // The line's last 8 bytes, the field's first byte moved to the bottom.
    w = (qFromLittleEndian<quint64>(p + n - 8) >> (8 * (from + 7 - n))) >> 8;
  } else {
    for (qsizetype k = 0; k < size; ++k)
      w |= quint64{static_cast<quint8>(p[from + k])} << (8 * k);
  }
  return w & ((quint64{1} << (8 * size)) - 1);
}

// The first bytes of a text as a number. Up to 8 bytes the number and the length tell the
// text exactly (a short text is read as two overlapping pieces); only the text's own bytes
// are read.
quint64 HeadOf(const char* p, size_t n) {
  if (n >= 8) {
    quint64 w;
    std::memcpy(&w, p, 8);
    return w;
  }
  if (n >= 4) {
    quint32 lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return lo | quint64{hi} << 32;
  }
  if (n == 0) return 0;
  return static_cast<quint8>(p[0]) | static_cast<quint8>(p[n / 2]) << 8 |
         static_cast<quint8>(p[n - 1]) << 16;
}

// A hash of a text whose first bytes are `head`: eight bytes at a time beyond them, the last
// word overlapping the one before it, every bit of the result stirred by all of them (texts
// that differ only in a few digits, as codes and numbers do, still fall far apart).
quint64 TextHash(const char* p, size_t n, quint64 head) {
  constexpr quint64 kMul = 0x9E3779B97F4A7C15ull;
  quint64 h = (head ^ (n * kMul)) * kMul;
  if (n > 8) {
    for (size_t k = 8; k + 8 < n; k += 8) {
      h = (h ^ HeadOf(p + k, 8)) * kMul;
      h ^= h >> 32;
    }
    h = (h ^ HeadOf(p + n - 8, 8)) * kMul;
  }
  // The high half, which all the bytes reach, brought down before one more multiplication.
  h ^= h >> 32;
  h *= kMul;
  return h ^ (h >> 32);
}

// Whether two texts of n > 8 bytes whose first 8 bytes are equal are equal: 8 bytes at a time,
// the last 8 overlapping the ones before them (short texts are common, a call to memcmp costs
// more than their compare).
inline bool SameTail(const char* a, const char* b, size_t n) {
  for (size_t k = 8; k + 8 < n; k += 8)
    if (HeadOf(a + k, 8) != HeadOf(b + k, 8)) return false;
  return HeadOf(a + n - 8, 8) == HeadOf(b + n - 8, 8);
}

// The distinct texts of one field, numbered 0, 1, … in the order they were first met; the
// texts are copied into one buffer, so a look-up allocates nothing but when the table grows.
// A slot keeps a text's first bytes and length, which decide texts of up to 8 bytes alone.
class TextIds {
 public:
  quint32 IdOf(QByteArrayView text) {
    const char* const p = text.data();
    const size_t n = static_cast<size_t>(text.size());
    const quint64 head = HeadOf(p, n);
    const quint64 hash = TextHash(p, n, head);
    for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
      const Slot& slot = m_slots[at];
      if (slot.id == kEmpty) return Add(text, head, at);
      if (slot.head == head && slot.size == n &&
          (n <= 8 || SameTail(m_bytes.data() + m_offsets[slot.id], p, n)))
        return slot.id;
    }
  }
  QByteArrayView Text(quint32 id) const {
    return {m_bytes.data() + m_offsets[id], static_cast<qsizetype>(m_sizes[id])};
  }
  size_t size() const { return m_offsets.size(); }

 private:
  static constexpr quint32 kEmpty = UINT32_MAX;
  struct Slot {
    quint64 head = 0;
    quint32 size = 0;
    quint32 id = kEmpty;
  };
  quint32 Add(QByteArrayView text, quint64 head, size_t at) {
    const auto id = static_cast<quint32>(m_offsets.size());
    m_slots[at] = {head, static_cast<quint32>(text.size()), id};
    m_offsets.push_back(m_bytes.size());
    m_sizes.push_back(static_cast<size_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    if (m_offsets.size() * 2 > m_slots.size()) Rehash();
    return id;
  }
  void Rehash() {
    m_slots.assign(m_slots.size() * 2, Slot{});
    m_mask = m_slots.size() - 1;
    for (quint32 id = 0; id < m_offsets.size(); ++id) {
      const QByteArrayView text = Text(id);
      const auto n = static_cast<size_t>(text.size());
      const quint64 head = HeadOf(text.data(), n);
      size_t at = TextHash(text.data(), n, head) & m_mask;
      while (m_slots[at].id != kEmpty) at = (at + 1) & m_mask;
      m_slots[at] = {head, static_cast<quint32>(n), id};
    }
  }
  std::vector<Slot> m_slots = std::vector<Slot>(16);
  size_t m_mask = 15;
  std::vector<size_t> m_offsets;
  std::vector<size_t> m_sizes;
  std::vector<char> m_bytes;
};

// Numbers found by a few 64-bit words: an open-addressing table keeping the words, the number
// and a count in one slot, so that a look-up touches one place. The place of a key can be
// fetched ahead of its look-up (`Prefetch`), which hides the wait for memory when many
// look-ups follow each other.
template <int kWords>
class WordIndex {
 public:
  using Key = std::array<quint64, kWords>;
  // Three words (the grouping's texts) are placed by the top bits of a product that every bit
  // of them reaches; two (the tree's serials and text numbers) by the low bits of a cheaper
  // multiply and fold, which measured faster over a million distinct keys.
  static quint64 HashOf(const Key& key) {
    if constexpr (kWords == 2) {
      const quint64 h = (key[0] ^ (key[1] * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
      return h ^ (h >> 31);
    }
    quint64 h = 0;
    for (const quint64 word : key) h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h;
  }
  size_t Place(quint64 hash) const {
    if constexpr (kWords == 2) return hash & m_mask;
    return hash >> m_shift;
  }
  void Prefetch(quint64 hash) const { ::Prefetch(&m_slots[Place(hash)]); }

  // The slot of `key`, whose hash is `hash`, and whether it is new; a new slot holds `next`
  // and a count of 0.
  struct Found {
    quint32& value;
    quint32& count;
    bool isNew;
  };
  Found FindOrAdd(const Key& key, quint64 hash, quint32 next) {
    for (size_t at = Place(hash);; at = (at + 1) & m_mask) {
      Slot* slot = &m_slots[at];
      if (slot->value == kEmpty) {
        *slot = {key, next, 0};
        if (++m_count * 2 > m_slots.size()) slot = Rehash(key);
        return {slot->value, slot->count, true};
      }
      if (Same(slot->key, key)) return {slot->value, slot->count, false};
    }
  }
  Found FindOrAdd(const Key& key, quint32 next) { return FindOrAdd(key, HashOf(key), next); }
  // Room for `count` keys without growing, when the table is still empty.
  void Reserve(size_t count) {
    if (m_count > 0) return;
    while (count * 2 > m_slots.size()) {
      m_slots.resize(m_slots.size() * 2);
      m_mask = m_slots.size() - 1;
      --m_shift;
    }
  }
  // Calls each(number, count) for every key kept.
  template <typename Each>
  void ForEach(Each&& each) const {
    for (const Slot& slot : m_slots)
      if (slot.value != kEmpty) each(slot.value, slot.count);
  }

 private:
  static constexpr quint32 kEmpty = UINT32_MAX;
  // Word by word, with no call (std::array's == may call memcmp).
  static bool Same(const Key& a, const Key& b) {
    bool same = true;
    for (int k = 0; k < kWords; ++k) same &= a[static_cast<size_t>(k)] == b[static_cast<size_t>(k)];
    return same;
  }
  struct Slot {
    Key key{};
    quint32 value = kEmpty;
    quint32 count = 0;
  };
  // Doubles the table; the new slot of `key`.
  Slot* Rehash(const Key& key) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.size() * 2, Slot{});
    m_mask = m_slots.size() - 1;
    --m_shift;
    Slot* moved = nullptr;
    for (const Slot& slot : old) {
      if (slot.value == kEmpty) continue;
      size_t at = Place(HashOf(slot.key));
      while (m_slots[at].value != kEmpty) at = (at + 1) & m_mask;
      m_slots[at] = slot;
      if (Same(slot.key, key)) moved = &m_slots[at];
    }
    return moved;
  }
  std::vector<Slot> m_slots = std::vector<Slot>(16);
  size_t m_mask = 15;
  int m_shift = 60;  // 64 less the bits of a slot's place
  size_t m_count = 0;
};
using PairIndex = WordIndex<2>;
using TripleIndex = WordIndex<3>;

// Records of equal DocType, Stop, Spec and School: where the first was met, how many there
// are, and their field texts by number. A record whose Stop is longer than 4 characters never
// matches a kept year, so it is a group of its own (`ownYear`, its year the first 4 characters).
struct Group {
  qsizetype firstRecord;
  qint32 count;
  bool ownYear;
  std::array<quint32, kIdFields> ids;
};

quint64 IdPair(quint32 low, quint32 high) { return low | quint64{high} << 32; }

// The groups of one share of the records, in the order of their first records.
struct ShareGroups {
  std::array<TextIds, kIdFields> texts;
  std::vector<Group> groups;
};

// A text of a share as a number that tells it from every other text of its field: a text of
// up to 7 bytes is its bytes and length, a longer one its number among the field's texts.
// [begin, end) is readable memory around the text (its line), which the short text is read from.
constexpr quint64 kNumberedText = quint64{1} << 63;
inline quint64 TextToken(TextIds& texts, QByteArrayView text, const char* begin,
                         const char* end) {
  if (text.isEmpty()) return 0;  // a missing field's view may point nowhere
  if (text.size() <= 7)
    return ShortBytes(begin, end - begin, text.data() - begin, text.size()) |
           quint64(text.size()) << 56;
  return kNumberedText | texts.IdOf(text);
}
// The number of a token's text among the field's texts.
quint32 TextIdOf(TextIds& texts, quint64 token) {
  if (token & kNumberedText) return static_cast<quint32>(token);
  char bytes[8];
  qToLittleEndian(token, bytes);
  return texts.IdOf(QByteArrayView(bytes, static_cast<qsizetype>(token >> 56)));
}
// The text of a year of at most 4 bytes as a number below 2^33.
inline quint64 YearToken(QByteArrayView stop, const char* begin, const char* end) {
  if (stop.isEmpty()) return 0;
  const quint64 bytes = ShortBytes(begin, end - begin, stop.data() - begin, stop.size());
  return stop.size() == 4 ? bytes | quint64{1} << 32 : bytes | quint64(stop.size()) << 24;
}

// Groups the records of one share, given in ascending order, in `share`.
class Grouper {
 public:
  explicit Grouper(ShareGroups& share) : m_share(share) {}

  // Adds record i, its counted fields lying in [begin, end) (School may lie elsewhere, in
  // memory of its own). Stop must stay readable until the next Flush; the rest is read now.
  void Add(qsizetype i, QByteArrayView type, QByteArrayView stop, QByteArrayView spec,
           QByteArrayView school, const char* begin, const char* end) {
    Waiting& w = m_ring[m_waiting % kAhead];
    if (m_waiting >= kAhead) Settle(w);
    ++m_waiting;
    w.record = i;
    w.stop = stop;
    // A record whose Stop is longer than 4 characters is a group of its own.
    w.ownYear = stop.size() > 4;
    w.spec = m_share.texts[kSpec].IdOf(spec);
    const char* const schoolEnd = school.data() + school.size();
    const auto at = [](const char* p) { return reinterpret_cast<quintptr>(p); };
    const bool schoolInLine = at(school.data()) >= at(begin) && at(schoolEnd) <= at(end);
    w.key = {TextToken(m_share.texts[kType], type, begin, end),
             TextToken(m_share.texts[kSchool], school, schoolInLine ? begin : school.data(),
                       schoolInLine ? end : schoolEnd),
             w.ownYear ? 0 : w.spec | YearToken(stop, begin, end) << 30};
    if (w.ownYear) return;
    w.hash = TripleIndex::HashOf(w.key);
    m_groupOf.Prefetch(w.hash);
  }
  // Settles every record added so far.
  void Flush() {
    for (size_t k = m_waiting > kAhead ? m_waiting - kAhead : 0; k < m_waiting; ++k)
      Settle(m_ring[k % kAhead]);
    m_waiting = 0;
  }
  // After the last Flush: the groups' counts.
  void Finish() {
    m_groupOf.ForEach([&](quint32 group, quint32 count) {
      m_share.groups[group].count = static_cast<qint32>(count);
    });
  }

 private:
  // A record's combination is three words that tell it from every other: the tokens of DocType
  // and School, and Stop's bytes beside the speciality's number. The combination of each
  // record is looked up a few records after its slot was fetched: records wait in a ring, in
  // their order, so groups are still made in the order met.
  static constexpr size_t kAhead = 16;
  struct Waiting {
    qsizetype record;
    TripleIndex::Key key;
    quint64 hash;
    QByteArrayView stop;
    quint32 spec;
    bool ownYear;
  };
  // A record that starts a group has its texts numbered.
  void Settle(const Waiting& w) {
    if (!w.ownYear) {
      const auto next = static_cast<quint32>(m_share.groups.size());
      TripleIndex::Found found = m_groupOf.FindOrAdd(w.key, w.hash, next);
      ++found.count;
      if (!found.isNew) return;
    }
    Group group{w.record, 1, w.ownYear, {}};
    group.ids[kType] = TextIdOf(m_share.texts[kType], w.key[0]);
    group.ids[kYear] = m_share.texts[kYear].IdOf(w.ownYear ? w.stop.first(4) : w.stop);
    group.ids[kSpec] = w.spec;
    group.ids[kSchool] = TextIdOf(m_share.texts[kSchool], w.key[1]);
    m_share.groups.push_back(group);
  }

  ShareGroups& m_share;
  TripleIndex m_groupOf;
  std::array<Waiting, kAhead> m_ring;
  size_t m_waiting = 0;
};

void GroupShare(const QList<QByteArray>& recordLines, qsizetype from, qsizetype to,
                ShareGroups& share) {
  Grouper grouper(share);
  // The lines' bytes are asked for a few lines ahead: lines lie one after another in their
  // storage, but the processor's own look-ahead stops at every page.
  constexpr qsizetype kLinesAhead = 24;
  for (qsizetype i = from; i < to; ++i) {
    if (i + kLinesAhead < to) {
      const QByteArray& ahead = recordLines[i + kLinesAhead];
      Prefetch(ahead.constData());
      Prefetch(ahead.constData() + std::min<qsizetype>(64, ahead.size()));
    }
    const QByteArray& line = recordLines[i];
    const CountedFields f = CountedFieldsOf(line);
    grouper.Add(i, f[kType], f[kYear], f[kSpec], f[kSchool], line.constData(),
                line.constData() + line.size());
  }
  grouper.Flush();
  grouper.Finish();
}

// The shares' groups joined in the order of their first records, their texts numbered anew
// over all shares: a group keeps the first record met in any share. The records of one share
// need not follow each other: shares may take turns over the records.
void JoinShares(std::vector<ShareGroups>& shares, ShareGroups& all) {
  PairIndex groupOf;
  // At least as many groups as the share of most.
  size_t least = 0;
  for (const ShareGroups& share : shares) least = std::max(least, share.groups.size());
  groupOf.Reserve(least);
  std::vector<std::array<std::vector<quint32>, kIdFields>> idOf(shares.size());
  for (size_t k = 0; k < shares.size(); ++k)
    for (int field = 0; field < kIdFields; ++field) {
      const TextIds& texts = shares[k].texts[static_cast<size_t>(field)];
      std::vector<quint32>& ids = idOf[k][static_cast<size_t>(field)];
      ids.resize(texts.size());
      for (quint32 id = 0; id < texts.size(); ++id)
        ids[id] = all.texts[static_cast<size_t>(field)].IdOf(texts.Text(id));
    }
  std::vector<size_t> next(shares.size(), 0);
  for (;;) {
    // The share whose next group has the first record of all.
    size_t k = shares.size();
    for (size_t s = 0; s < shares.size(); ++s)
      if (next[s] < shares[s].groups.size() &&
          (k == shares.size() ||
           shares[s].groups[next[s]].firstRecord < shares[k].groups[next[k]].firstRecord))
        k = s;
    if (k == shares.size()) break;
    Group group = shares[k].groups[next[k]++];
    for (int field = 0; field < kIdFields; ++field)
      group.ids[static_cast<size_t>(field)] =
          idOf[k][static_cast<size_t>(field)][group.ids[static_cast<size_t>(field)]];
    if (!group.ownYear) {
      const PairIndex::Found found =
          groupOf.FindOrAdd({IdPair(group.ids[kType], group.ids[kYear]),
                             IdPair(group.ids[kSpec], group.ids[kSchool])},
                            static_cast<quint32>(all.groups.size()));
      if (!found.isNew) {
        all.groups[found.value].count += group.count;
        continue;
      }
    }
    all.groups.push_back(group);
  }
  shares.clear();
}

// Texts are numbered in 32 bits (a speciality's number in 30): no share holds more records.
constexpr qsizetype kMostPerShare = qsizetype{1} << 30;

StatisticsTree TreeOfGroups(const ReferenceData& ref, std::vector<ShareGroups>& shares,
                            qsizetype n, Host* host);

}  // namespace

struct StatisticsCollector::State {
  // What one part's thread writes for every record, apart from the other parts' (a cache line
  // written by two threads at once would go back and forth between them). The padding that
  // the alignment asks for is meant (MSVC warns of it).
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4324)
#endif
  struct alignas(64) Part {
    ShareGroups share;
    Grouper grouper{share};
    qsizetype told = 0;
    qsizetype last = -1;
    bool disordered = false;
  };
#ifdef _MSC_VER
#pragma warning(pop)
#endif
  std::vector<std::unique_ptr<Part>> parts;
  qsizetype records = -1;  // as Begin said
};

StatisticsCollector::StatisticsCollector() : m_state(std::make_unique<State>()) {}
StatisticsCollector::~StatisticsCollector() = default;

void StatisticsCollector::Begin(int parts, qsizetype records) {
  State& s = *m_state;
  s = {};
  // A part of more records than a share may hold is not collected.
  if (parts < 1 || records > kMostPerShare) return;
  for (int p = 0; p < parts; ++p) s.parts.push_back(std::make_unique<State::Part>());
  s.records = records;
}

void StatisticsCollector::Record(int part, qsizetype i, const QByteArray& line,
                                 const RecordFieldViews& fields, QByteArrayView school) {
  State& s = *m_state;
  if (part < 0 || static_cast<size_t>(part) >= s.parts.size()) return;
  State::Part& p = *s.parts[static_cast<size_t>(part)];
  if (i <= p.last) p.disordered = true;
  if (p.disordered) return;
  p.last = i;
  ++p.told;
  p.grouper.Add(i, fields[RecordField::DocType], fields[RecordField::Stop],
                fields[RecordField::Spec], school, line.constData(),
                line.constData() + line.size());
}

void StatisticsCollector::PartDone(int part) {
  if (part >= 0 && static_cast<size_t>(part) < m_state->parts.size())
    m_state->parts[static_cast<size_t>(part)]->grouper.Flush();
}

StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host, int threads, StatisticsCollector* collector) {
  const qsizetype n = recordLines.size();
  std::vector<ShareGroups> shares;
  if (collector) {
    // Each record told once, in ascending order within each part: the groups are the lines'.
    StatisticsCollector::State& s = *collector->m_state;
    qsizetype told = 0;
    bool ordered = true;
    for (const auto& p : s.parts) {
      told += p->told;
      ordered = ordered && !p->disordered;
    }
    if (s.records == n && told == n && ordered)
      for (const auto& p : s.parts) {
        p->grouper.Flush();
        p->grouper.Finish();
        shares.push_back(std::move(p->share));
      }
    *collector->m_state = {};
    if (!shares.empty() || n == 0) return TreeOfGroups(ref, shares, n, host);
  }
  return BuildStatistics(ref, recordLines, host, threads);
}

StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host, int threads) {
  // Records of equal DocType, Stop, Spec and School walk the same path down the tree. Shares
  // of the records are first grouped by that combination at once, each group remembering
  // where it was first met and how many records it holds; the groups then walk the tree in
  // the order they were first met, which creates every entry in the order of its first
  // record.
  const qsizetype n = recordLines.size();
  const int parts = std::max<int>(WorkerCount(n, threads),
                                  static_cast<int>((n + kMostPerShare - 1) / kMostPerShare));
  std::vector<ShareGroups> shares(static_cast<size_t>(parts));
  ParallelFor(n, parts, [&](qsizetype from, qsizetype to, int part) {
    GroupShare(recordLines, from, to, shares[static_cast<size_t>(part)]);
  });
  return TreeOfGroups(ref, shares, n, host);
}

namespace {

// The tree of the shares' groups of n records.
StatisticsTree TreeOfGroups(const ReferenceData& ref, std::vector<ShareGroups>& shares,
                            qsizetype n, Host* host) {
  ShareGroups all;
  JoinShares(shares, all);

  // The walk down the tree: each level's entries found by their parent and text number.
  StatisticsTree tree;
  std::vector<qsizetype> typeAtOf(all.texts[kType].size(), -1);  // DocType text -> type entry
  QHash<QByteArray, qsizetype> typeAtOfName;
  PairIndex schoolAt;  // (type entry, School) -> institution serial
  PairIndex yearAt;    // (institution serial, Stop) -> serial of the first year of that text
  PairIndex specAt;    // (year serial, Spec) -> position among the year's specialities
  // A speciality entry for nearly every group, as a rule.
  specAt.Reserve(all.groups.size());
  std::vector<qsizetype> schoolOf;  // institution serial -> position among its type's
  std::vector<qsizetype> yearOf;    // year serial -> position among its institution's years
  // Each distinct text made a byte array once; the entries share it.
  std::array<std::vector<QByteArray>, kIdFields> textOf;
  for (int field = 0; field < kIdFields; ++field)
    textOf[static_cast<size_t>(field)].resize(all.texts[static_cast<size_t>(field)].size());
  auto text = [&](int field, quint32 id) -> const QByteArray& {
    QByteArray& made = textOf[static_cast<size_t>(field)][id];
    if (made.isNull()) made = all.texts[static_cast<size_t>(field)].Text(id).toByteArray();
    return made;
  };
  int shown = -1;
  for (const Group& group : all.groups) {
    const quint32 docType = group.ids[kType];
    qsizetype& typeAt = typeAtOf[docType];
    if (typeAt < 0) {
      const QByteArray name = TypeNameOf(ref, all.texts[kType].Text(docType));
      const auto it = typeAtOfName.constFind(name);
      if (it != typeAtOfName.constEnd()) {
        typeAt = *it;
      } else {
        typeAt = tree.size();
        typeAtOfName.insert(name, typeAt);
        tree.append(DipTypesArray{0, name, {}});
      }
    }
    DipTypesArray& type = tree[typeAt];
    type.Count += group.count;

    const PairIndex::Found schoolFound =
        schoolAt.FindOrAdd({static_cast<quint64>(typeAt), group.ids[kSchool]},
                           static_cast<quint32>(schoolOf.size()));
    const quint32 schoolSerial = schoolFound.value;
    if (schoolFound.isNew) {
      schoolOf.push_back(type.Institutions.size());
      type.Institutions.append(StatArray{0, text(kSchool, group.ids[kSchool]), {}});
    }
    StatArray& school = type.Institutions[schoolOf[schoolSerial]];
    school.Count += group.count;

    // A year longer than 4 characters starts an entry of its own, which later records of its
    // first 4 characters find as theirs when it is the first entry of that text.
    auto yearSerial = static_cast<quint32>(yearOf.size());
    bool newYear = true;
    const PairIndex::Found firstOfText =
        yearAt.FindOrAdd({schoolSerial, group.ids[kYear]}, yearSerial);
    if (!group.ownYear && !firstOfText.isNew) {
      yearSerial = firstOfText.value;
      newYear = false;
    }
    if (newYear) {
      yearOf.push_back(school.Years.size());
      school.Years.append(YearArr{0, text(kYear, group.ids[kYear]), {}});
    }
    YearArr& year = school.Years[yearOf[yearSerial]];
    year.Count += group.count;

    const PairIndex::Found spec = specAt.FindOrAdd(
        {yearSerial, group.ids[kSpec]}, static_cast<quint32>(year.Specialities.size()));
    if (spec.isNew) year.Specialities.append(CodeNameRec{0, text(kSpec, group.ids[kSpec])});
    year.Specialities[spec.value].Count += group.count;

    if (host) {
      const int position = static_cast<int>(group.firstRecord * 28 / n);
      if (position != shown) host->SetProgress(position);
      shown = position;
      host->ProcessEvents();
    }
  }
  if (host && n > 0) host->SetProgress(28);

  // Years in ascending order of their character codes; entries of equal years keep their
  // order, as the exchange passes over neighbours leave them.
  for (DipTypesArray& type : tree)
    for (StatArray& school : type.Institutions)
      std::stable_sort(school.Years.begin(), school.Years.end(),
                       [](const YearArr& a, const YearArr& b) { return a.Year < b.Year; });
  return tree;
}

}  // namespace

namespace {

// A text written into one buffer by plain copies, the buffer doubled when it is full.
class ReportWriter {
 public:
  explicit ReportWriter(qsizetype size) : m_out(size, Qt::Uninitialized) {}
  void append(QByteArrayView text) {
    if (text.isEmpty()) return;  // an empty text's bytes may be no address at all
    std::memcpy(Room(text.size()), text.data(), static_cast<size_t>(text.size()));
    m_used += text.size();
  }
  void append(char c) {
    *Room(1) = c;
    ++m_used;
  }
  void append(qsizetype count, char c) {
    std::memset(Room(count), c, static_cast<size_t>(count));
    m_used += count;
  }
  QByteArray Take() {
    m_out.truncate(m_used);
    return std::move(m_out);
  }

 private:
  char* Room(qsizetype n) {
    if (m_used + n > m_out.size()) m_out.resize(std::max(m_out.size() * 2, m_used + n));
    return m_out.data() + m_used;
  }
  QByteArray m_out;
  qsizetype m_used = 0;
};

}  // namespace

QByteArray StatisticsReportText(const ReferenceData& ref, const StatisticsTree& tree,
                                qsizetype recordCount, const QString& currentFileName,
                                const QDateTime& compiledAt) {
  // One buffer, written in place: a report of a large register has a line per speciality of
  // every year of every institution.
  qsizetype size = 1024;
  for (const DipTypesArray& type : tree)
    for (const StatArray& school : type.Institutions)
      for (const YearArr& year : school.Years) {
        size += 64;
        for (const CodeNameRec& spec : year.Specialities) size += spec.Name.size() + 64;
      }
  ReportWriter out(size);
  auto line = [&] { out.append("\r\n"); };
  auto spaces = [&](qsizetype count) { out.append(count, ' '); };
  auto num = [&](qint64 v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(QByteArrayView(digits, end - digits));
  };
  auto quoted = [&](QByteArrayView t) {
    out.append('"');
    out.append(t);
    out.append('"');
  };
  const QByteArray schoolsText = Cp1251Text(" всего учебных заведений: ");
  const QByteArray documentsText = Cp1251Text(" всего документов - ");
  const QByteArray yearText = Cp1251Text(" год: всего документов - ");
  const QByteArray specText = Cp1251Text(", кол-во документов - ");
  spaces(18);
  out.append(Cp1251Text("КОРДАВЕЛЛИН"));
  line();
  out.append(Cp1251Text("БАНК ДАННЫХ "));
  quoted(Cp1251Text("АРВЕНТИЛА"));
  line();
  line();
  out.append(Cp1251Text("Количественные характеристики файла "));
  quoted(ToCp1251ForDisplay(QDir::toNativeSeparators(currentFileName)));
  line();
  line();
  out.append(Cp1251Text("Всего записей: "));
  num(recordCount);
  line();
  out.append(Cp1251Text("Всего типов документов: "));
  num(tree.size());
  line();
  line();
  for (qsizetype t = 0; t < tree.size(); ++t) {
    const DipTypesArray& type = tree[t];
    out.append("  #");
    num(t + 1);
    out.append(' ');
    quoted(type.Name);
    out.append(schoolsText);
    num(type.Institutions.size());
    line();
    for (qsizetype s = 0; s < type.Institutions.size(); ++s) {
      const StatArray& school = type.Institutions[s];
      bool ok = false;
      const qint32 code = school.SchoolCode.toInt(&ok);
      spaces(5);
      out.append('#');
      num(s + 1);
      out.append(' ');
      quoted(ref.GetSchoolName(ok ? code : -1));
      out.append(documentsText);
      num(school.Count);
      line();
      for (const YearArr& year : school.Years) {
        spaces(11);
        out.append(year.Year);
        out.append(yearText);
        num(year.Count);
        line();
        for (qsizetype p = 0; p < year.Specialities.size(); ++p) {
          const CodeNameRec& spec = year.Specialities[p];
          spaces(15);
          num(p + 1);
          out.append(") ");
          quoted(spec.Name);
          out.append(specText);
          num(spec.Count);
          line();
        }
      }
    }
  }
  line();
  line();
  line();
  out.append(Cp1251Text("Исполнитель"));
  spaces(16);
  out.append(16, '_');
  spaces(8);
  out.append(24, '_');
  line();
  line();
  out.append(Cp1251Text("Руководитель организации"));
  spaces(3);
  out.append(16, '_');
  spaces(8);
  out.append(24, '_');
  line();
  line();
  const QDate d = compiledAt.date();
  const QTime tm = compiledAt.time();
  out.append(Cp1251Text("Дата составления отчета: "));
  num(d.day());
  out.append('.');
  num(d.month());
  out.append('.');
  out.append(QByteArrayView(QByteArray::number(d.year()).rightJustified(4, '0')));
  spaces(2);
  num(tm.hour());
  out.append(':');
  num(tm.minute());
  line();
  out.append(Cp1251Text("Контактный телефон исполнителя: "));
  out.append(14, '_');
  line();
  out.append(Cp1251Text("Электронная почта: "));
  out.append(17, '_');
  line();
  return out.Take();
}

QString StatisticsReportFileName(const QString& currentFileName) {
  return QLatin1Char('_') + QFileInfo(currentFileName).fileName() + QStringLiteral(".txt");
}

Result<QString> WriteStatisticsReport(const ReferenceData& ref, const Register& reg, Host& host,
                                      const QDateTime& compiledAt,
                                      StatisticsCollector* collector) {
  const StatisticsTree tree = BuildStatistics(ref, reg.RecordLines, &host, 0, collector);
  const QString name = StatisticsReportFileName(reg.CurrentFileName);
  const QString path = reg.ReportPath(name);
  const QByteArray text =
      StatisticsReportText(ref, tree, reg.RecordLines.size(), reg.CurrentFileName, compiledAt);
  if (Status s = WriteFixedNameFile(reg.ReportFolder, name, text); !s) return s.error();
  return path;
}

Status FileStatisticCommand(const ReferenceData& ref, const Register& reg, Host& host,
                            const QDateTime& compiledAt) {
  host.ShowProgress(QStringLiteral("Сбор информации о документах"));
  Result<QString> path = WriteStatisticsReport(ref, reg, host, compiledAt);
  host.HideProgress();
  if (!path) {
    host.Message(path.error().message);
    return path.status();
  }
  host.OpenInTextEditor(*path);
  return Status::Ok();
}
