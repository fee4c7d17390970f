#include "files/KeySort.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/Platform.h"
#include "core/Prefetch.h"
#include "files/SharedSlice.h"

namespace {

// Leaves the elements of a vector that grows uninitialised, for arrays that are filled at once
// (on several threads): they are not written twice, nor their pages touched by the calling
// thread alone.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using FilledLaterVector = std::vector<T, UninitializedAllocator<T>>;

// Sorts order[0..n) by `less` in `threads` shares at once, `prepare(from, to)` running on each
// share's thread first and `sortShare(first, last)` sorting the share by `less`, then merges
// neighbouring shares pairwise until one is left. Every merge is cut into pieces of equal output
// length (each piece finds where it starts in both inputs by a binary search), and all pieces of a
// round run at once.
template <typename Vector, typename Prepare, typename Less, typename SortShare>
void ParallelSort(Vector& order, int threads, Prepare&& prepare, Less&& less,
                  SortShare&& sortShare) {
  const qsizetype n = static_cast<qsizetype>(order.size());
  std::vector<qsizetype> bounds(static_cast<size_t>(threads) + 1);
  for (int t = 0; t <= threads; ++t) bounds[static_cast<size_t>(t)] = n * t / threads;
  ParallelFor(threads, threads, [&](qsizetype, qsizetype, int t) {
    const qsizetype from = bounds[static_cast<size_t>(t)];
    const qsizetype to = bounds[static_cast<size_t>(t) + 1];
    prepare(from, to);
    sortShare(order.data() + from, order.data() + to);
  });

  using T = typename Vector::value_type;
  Vector scratch(order.size());
  while (bounds.size() > 2) {
    std::vector<qsizetype> next;
    std::vector<std::function<void()>> pieces;
    const size_t merges = (bounds.size() - 1) / 2;
    const int piecesPerMerge = std::max(1, threads / static_cast<int>(std::max<size_t>(1, merges)));
    for (size_t s = 0; s + 1 < bounds.size(); s += 2) {
      const qsizetype from = bounds[s];
      next.push_back(from);
      if (s + 2 >= bounds.size()) {
        std::copy(order.begin() + from, order.begin() + bounds[s + 1], scratch.begin() + from);
        continue;
      }
      const T* a = order.data() + from;
      const qsizetype lengthA = bounds[s + 1] - from;
      const T* b = order.data() + bounds[s + 1];
      const qsizetype lengthB = bounds[s + 2] - bounds[s + 1];
      // Elements of A among the first d outputs of the merge.
      auto coRank = [&less, a, b, lengthA, lengthB](qsizetype d) {
        qsizetype lo = std::max<qsizetype>(0, d - lengthB);
        qsizetype hi = std::min(d, lengthA);
        while (lo < hi) {
          const qsizetype i = (lo + hi) / 2;
          if (less(a[i], b[d - i - 1]))
            lo = i + 1;
          else
            hi = i;
        }
        return lo;
      };
      const qsizetype total = lengthA + lengthB;
      for (int p = 0; p < piecesPerMerge; ++p) {
        const qsizetype d0 = total * p / piecesPerMerge;
        const qsizetype d1 = total * (p + 1) / piecesPerMerge;
        pieces.emplace_back([&, a, b, coRank, d0, d1, from] {
          const qsizetype i0 = coRank(d0);
          const qsizetype i1 = coRank(d1);
          std::merge(a + i0, a + i1, b + (d0 - i0), b + (d1 - i1), scratch.begin() + from + d0,
                     less);
        });
      }
    }
    next.push_back(n);
    WorkerPool::Instance().Run(static_cast<int>(pieces.size()),
                               [&](int p) { pieces[static_cast<size_t>(p)](); });
    order.swap(scratch);
    bounds = std::move(next);
  }
}

// Every byte's place in the collation's order of the single characters, ignoring case; 0 for
// a character the collation ignores. Strings of characters that collate one by one compare as
// their sequences of places; for any other the quick order is wrong, and the check finds it.
struct CharacterPlaces {
  std::array<unsigned char, 256> place{};
  bool usable = true;
  bool everyBytePlaced = false;  // no byte is passed over

  CharacterPlaces() {
    const RussianCollation collation;
    std::array<QString, 256> single;
    for (int b = 0; b < 256; ++b)
      single[static_cast<size_t>(b)] = FromCp1251(QByteArray(1, static_cast<char>(b)));
    std::array<int, 256> bytes;
    std::iota(bytes.begin(), bytes.end(), 0);
    std::stable_sort(bytes.begin(), bytes.end(), [&](int x, int y) {
      return collation.CompareIgnoringCase(single[static_cast<size_t>(x)],
                                           single[static_cast<size_t>(y)]) < 0;
    });
    int next = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t b = static_cast<size_t>(bytes[i]);
      if (collation.CompareIgnoringCase(single[b], QString()) == 0) continue;  // ignored
      const bool same =
          i > 0 && place[static_cast<size_t>(bytes[i - 1])] != 0 &&
          collation.CompareIgnoringCase(single[static_cast<size_t>(bytes[i - 1])], single[b]) == 0;
      if (!same) ++next;
      if (next > 255) {
        usable = false;
        return;
      }
      place[b] = static_cast<unsigned char>(next);
    }
    everyBytePlaced = std::find(place.begin(), place.end(), 0) == place.end();
  }
};

const CharacterPlaces& Places() {
  static const CharacterPlaces places;
  return places;
}

// One text in the quick sort: its first 16 places, packed so that comparing the numbers
// compares the place sequences (a text with fewer places is padded with 0, below every place),
// its length and its index.
struct Entry {
  quint64 high;
  quint64 low;
  quint32 index;
  quint32 length;
};

// The byte `at` (0 = the highest) of an entry's 16 packed places.
inline unsigned PlaceByte(const Entry& e, int at) {
  const quint64 word = at < 8 ? e.high : e.low;
  return static_cast<unsigned>(word >> (8 * (7 - at % 8))) & 0xFFu;
}

constexpr qsizetype kFewEntries = 48;  // sorted by comparisons alone

// Finds the first byte from `at` on at which the entries do not all agree and counts the
// entries of each value there; false when they are few or agree in all 16 bytes (comparisons
// finish them).
bool FindSplit(const Entry* first, const Entry* last, int& at, std::array<qsizetype, 256>& count) {
  const qsizetype n = last - first;
  for (; n > kFewEntries && at < 16; ++at) {
    count.fill(0);
    for (const Entry* e = first; e != last; ++e) ++count[PlaceByte(*e, at)];
    if (count[PlaceByte(*first, at)] != n) return true;
  }
  return false;
}

// Moves every entry into the bucket of its byte `at`, in place: each entry is swapped straight
// to where its bucket goes on.
void Scatter(Entry* first, const std::array<qsizetype, 256>& count, int at) {
  std::array<qsizetype, 256> next;  // where each bucket's next entry goes
  std::array<qsizetype, 256> end;
  qsizetype sum = 0;
  for (size_t b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += count[b];
    end[b] = sum;
  }
  for (size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      Entry moving = first[next[b]];
      size_t to = PlaceByte(moving, at);
      while (to != b) {
        std::swap(moving, first[next[to]++]);
        to = PlaceByte(moving, at);
      }
      first[next[b]++] = moving;
    }
  }
}

// The same through `room` for as many entries: the entries are copied there, then each is put
// straight into its bucket. Reads and writes go in order, where the swaps of the in-place
// scatter each wait for the entry they displace.
void ScatterThrough(Entry* first, Entry* room, const std::array<qsizetype, 256>& count, int at) {
  std::array<qsizetype, 256> next;
  qsizetype n = 0;
  for (size_t b = 0; b < 256; ++b) {
    next[b] = n;
    n += count[b];
  }
  std::memcpy(static_cast<void*>(room), first, static_cast<size_t>(n) * sizeof(Entry));
  for (const Entry* e = room; e != room + n; ++e) first[next[PlaceByte(*e, at)]++] = *e;
}

// Sorts entries by `less`, which orders by the packed places first: the entries are spread
// into buckets by one byte of the places at a time, highest first; buckets of a few entries,
// and entries whose 16 places all agree, are sorted by `less` itself. The order is the one
// std::sort gives with `less`, which tells every two entries apart (by position at the last).
// `room`, when given, is room for as many entries as [first, last), which the buckets are
// spread through (each bucket through its own part of it); without it they are spread in place.
template <typename Less>
void RadixSortEntries(Entry* first, Entry* last, int at, const Less& less, Entry* room = nullptr) {
  std::array<qsizetype, 256> count;
  if (!FindSplit(first, last, at, count)) {
    std::sort(first, last, less);
    return;
  }
  if (room)
    ScatterThrough(first, room, count, at);
  else
    Scatter(first, count, at);
  qsizetype from = 0;
  for (size_t b = 0; b < 256; ++b) {
    if (count[b] > 1)
      RadixSortEntries(first + from, first + from + count[b], at + 1, less,
                       room ? room + from : nullptr);
    from += count[b];
  }
}

// The same order on `threads` threads: the first split is made once for all entries, then the
// threads take its buckets one by one. No merge follows, so no second array is needed.
// The buckets are spread through room for as many entries, when there are many and the room
// can be had; else in place.
template <typename Less>
void ParallelRadixSortEntries(Entry* first, Entry* last, int threads, const Less& less) {
  const qsizetype n = last - first;
  constexpr qsizetype kSpreadThroughRoomFrom = 4096;
  const LargeMemory memory(n < kSpreadThroughRoomFrom ? 0 : n * qsizetype{sizeof(Entry)});
  Entry* const room = reinterpret_cast<Entry*>(memory.Data());
  int at = 0;
  std::array<qsizetype, 256> count;
  if (threads <= 1 || !FindSplit(first, last, at, count)) {
    RadixSortEntries(first, last, 0, less, room);
    return;
  }
  if (room)
    ScatterThrough(first, room, count, at);
  else
    Scatter(first, count, at);
  std::array<qsizetype, 257> start{};
  for (size_t b = 0; b < 256; ++b) start[b + 1] = start[b] + count[b];
  std::atomic<int> nextBucket = 0;
  WorkerPool::Instance().Run(threads, [&](int) {
    for (int b; (b = nextBucket.fetch_add(1, std::memory_order_relaxed)) < 256;) {
      const size_t k = static_cast<size_t>(b);
      if (count[k] > 1)
        RadixSortEntries(first + start[k], first + start[k + 1], at + 1, less,
                         room ? room + start[k] : nullptr);
    }
  });
}

// The room of a list of `n` QByteArrays, whose elements are then made in place by the threads
// that fill them: the list is not first filled with empty arrays on one thread.
class ListRoom {
 public:
  explicit ListRoom(qsizetype n) : m_size(n) {
    // Room for the elements, and for as many entries of the quick sort before them.
    const qsizetype entryBytes = n * qsizetype{sizeof(Entry)} + qsizetype{alignof(Entry)};
    const qsizetype slots = std::max(
        {n, qsizetype{1},
         (entryBytes + qsizetype{sizeof(QByteArray)} - 1) / qsizetype{sizeof(QByteArray)}});
    auto [header, data] = QTypedArrayData<QByteArray>::allocate(slots);
    Q_CHECK_PTR(data);
    m_header = header;
    m_slots = data;
    AdviseLargePages(data, slots * qsizetype{sizeof(QByteArray)});
    void* entries = data;
    size_t room = static_cast<size_t>(slots) * sizeof(QByteArray);
    m_entries = static_cast<Entry*>(
        std::align(alignof(Entry), static_cast<size_t>(n) * sizeof(Entry), entries, room));
  }
  ListRoom(const ListRoom&) = delete;
  ListRoom& operator=(const ListRoom&) = delete;
  ~ListRoom() {
    if (m_header) QTypedArrayData<QByteArray>::deallocate(m_header);
  }

  // Room for `n` entries, which the elements are made over once the entries are not needed:
  // the pages of the two are touched once.
  Entry* Entries() const { return m_entries; }
  // Makes element i.
  void Make(qsizetype i, QByteArray&& element) const {
    new (m_slots + i) QByteArray(std::move(element));
  }
  // The list, once every element is made.
  QList<QByteArray> TakeList() {
    QList<QByteArray> list(QArrayDataPointer<QByteArray>(m_header, m_slots, m_size));
    m_header = nullptr;
    return list;
  }

 private:
  qsizetype m_size;
  QTypedArrayData<QByteArray>* m_header = nullptr;
  QByteArray* m_slots = nullptr;
  Entry* m_entries = nullptr;
};

// Copies the texts in `order` into one buffer and makes them slices of it, in `room` when one
// is given (its entries no longer needed). Each thread's share of the buffer starts where the
// texts of the shares before it end: at `shareStart` when the caller knows it (for `threads`
// equal shares), else counted here first.
QList<QByteArray> Gathered(const std::vector<QByteArrayView>& texts,
                           const std::vector<qsizetype>& order, int threads,
                           std::vector<qsizetype> shareStart = {}, ListRoom* room = nullptr) {
  const qsizetype n = static_cast<qsizetype>(order.size());
  if (shareStart.size() != static_cast<size_t>(threads) + 1) {
    shareStart.assign(static_cast<size_t>(threads) + 1, 0);
    ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int part) {
      qsizetype bytes = 0;
      for (qsizetype j = from; j < to; ++j)
        bytes += texts[static_cast<size_t>(order[static_cast<size_t>(j)])].size();
      shareStart[static_cast<size_t>(part) + 1] = bytes;
    });
    for (size_t p = 1; p < shareStart.size(); ++p) shareStart[p] += shareStart[p - 1];
  }
  QByteArray arena(shareStart.back(), Qt::Uninitialized);
  char* const bytes = arena.data();
  AdviseLargePages(bytes, arena.size());
  std::optional<ListRoom> ownRoom;
  ListRoom& sorted = room ? *room : ownRoom.emplace(n);
  const SliceMaker slices(arena, n);
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int part) {
    qsizetype at = shareStart[static_cast<size_t>(part)];
    for (qsizetype j = from; j < to; ++j) {
      // The texts are read in an order unrelated to their places: ask for them early.
      if (j + 32 < to) Prefetch(&texts[static_cast<size_t>(order[static_cast<size_t>(j) + 32])]);
      if (j + 16 < to)
        Prefetch(texts[static_cast<size_t>(order[static_cast<size_t>(j) + 16])].data());
      const QByteArrayView text = texts[static_cast<size_t>(order[static_cast<size_t>(j)])];
      if (!text.isEmpty()) std::memcpy(bytes + at, text.data(), static_cast<size_t>(text.size()));
      sorted.Make(j, slices.Make(at, text.size()));
      at += text.size();
    }
  });
  return sorted.TakeList();
}

// Decodes Windows-1251 bytes into `out`, reusing its buffer.
QStringView DecodeInto(QByteArrayView bytes, std::vector<char16_t>& out) {
  static const std::array<char16_t, 256> table = [] {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    const QString decoded = FromCp1251(all);
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = decoded[b].unicode();
    return t;
  }();
  out.resize(static_cast<size_t>(bytes.size()));
  for (qsizetype i = 0; i < bytes.size(); ++i)
    out[static_cast<size_t>(i)] = table[static_cast<unsigned char>(bytes[i])];
  return QStringView(out.data(), bytes.size());
}

// The first 16 places of `text`, packed as in an entry, when every byte has a place (as with
// the collation in use): the first 16 bytes' places shifted into two numbers in registers, no
// byte passed over.
inline void PackPlacesOfPlacedBytes(const std::array<unsigned char, 256>& place,
                                    QByteArrayView text, quint64& high, quint64& low) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const qsizetype all = std::min<qsizetype>(text.size(), 16);
  const qsizetype first = std::min<qsizetype>(all, 8);
  quint64 h = 0, l = 0;
  qsizetype k = 0;
  for (; k < first; ++k) h = (h << 8) | place[bytes[k]];
  for (; k < all; ++k) l = (l << 8) | place[bytes[k]];
  if (first > 0) h <<= 8 * (8 - first);
  if (all > 8) l <<= 8 * (16 - all);
  high = h;
  low = l;
}

// The same, a place at a time: what the packed form means.
void PackPlacesPlainly(const std::array<unsigned char, 256>& place, QByteArrayView text,
                       quint64& high, quint64& low) {
  quint64 packed[2] = {0, 0};
  int kept = 0;
  for (qsizetype k = 0; k < text.size() && kept < 16; ++k)
    if (const unsigned char p = place[static_cast<unsigned char>(text[k])]) {
      packed[kept / 8] |= quint64{p} << (8 * (7 - kept % 8));
      ++kept;
    }
  high = packed[0];
  low = packed[1];
}

// The texts' entries sorted by their sequences of character places, then bytes, then
// position, into `out` (room for one per text); false when the places cannot be used or the
// sizes do not fit the entries.
// `radix` picks the quick packing (when it applies) and the bucket sort; otherwise the plain
// packing and the comparison sort give the same order the slow way.
bool SortEntriesInto(const std::vector<QByteArrayView>& texts, int threads, bool radix,
                     Entry* out) {
  const CharacterPlaces& places = Places();
  if (!places.usable) return false;
  const qsizetype n = static_cast<qsizetype>(texts.size());
  if (n > qsizetype{0xFFFFFFFF}) return false;
  const auto placeOf = [&](char c) { return places.place[static_cast<unsigned char>(c)]; };
  // The comparison sort works on an array of its own, copied to `out` when sorted.
  FilledLaterVector<Entry> entries(radix ? 0 : static_cast<size_t>(n));
  Entry* const made = radix ? out : entries.data();
  std::atomic<bool> fits = true;
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    const QByteArrayView* const text = texts.data();
    qsizetype longest = 0;
    for (qsizetype i = from; i < to; ++i) {
      Entry& e = made[i];
      if (radix && places.everyBytePlaced)
        PackPlacesOfPlacedBytes(places.place, text[i], e.high, e.low);
      else
        PackPlacesPlainly(places.place, text[i], e.high, e.low);
      e.index = static_cast<quint32>(i);
      e.length = static_cast<quint32>(text[i].size());
      longest = std::max(longest, text[i].size());
    }
    if (longest > qsizetype{0xFFFFFFFF}) fits = false;
  });
  if (!fits) return false;
  // Texts whose first 16 places agree: the whole place sequences, then bytes, then position.
  auto tieLess = [&](const Entry& x, const Entry& y) {
    const QByteArrayView a = texts[x.index];
    const QByteArrayView b = texts[y.index];
    qsizetype i = 0, k = 0;
    for (;;) {
      while (i < a.size() && placeOf(a[i]) == 0) ++i;
      while (k < b.size() && placeOf(b[k]) == 0) ++k;
      if (i == a.size() || k == b.size()) {
        if (i != a.size() || k != b.size()) return i == a.size();
        break;
      }
      if (placeOf(a[i]) != placeOf(b[k])) return placeOf(a[i]) < placeOf(b[k]);
      ++i;
      ++k;
    }
    const int c = a.compare(b);
    if (c != 0) return c < 0;
    return x.index < y.index;
  };
  auto less = [&](const Entry& x, const Entry& y) {
    if (x.high != y.high) return x.high < y.high;
    if (x.low != y.low) return x.low < y.low;
    return tieLess(x, y);
  };
  if (radix) {
    ParallelRadixSortEntries(out, out + n, threads, less);
    return true;
  }
  ParallelSort(
      entries, threads, [](qsizetype, qsizetype) {}, less,
      [&less](Entry* first, Entry* last) { std::sort(first, last, less); });
  std::copy(entries.begin(), entries.end(), out);
  return true;
}

// The order of `n` sorted entries, and the bytes of each thread's share of it in the gather.
std::vector<qsizetype> OrderOfEntries(const Entry* sorted, qsizetype n, int threads,
                                      std::vector<qsizetype>& shareStart) {
  std::vector<qsizetype> order;
  order.reserve(static_cast<size_t>(n));
  AdviseLargePages(order.data(), n * qsizetype{sizeof(qsizetype)});
  order.resize(static_cast<size_t>(n));
  qsizetype* const out = order.data();
  shareStart.assign(static_cast<size_t>(threads) + 1, 0);
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int part) {
    qsizetype bytes = 0;
    for (qsizetype j = from; j < to; ++j) {
      out[j] = sorted[j].index;
      bytes += sorted[j].length;
    }
    shareStart[static_cast<size_t>(part) + 1] = bytes;
  });
  for (size_t p = 1; p < shareStart.size(); ++p) shareStart[p] += shareStart[p - 1];
  return order;
}

// Texts by their sequences of character places, then bytes, then position, unconfirmed.
std::optional<std::vector<qsizetype>> PlaceOrderOf(const std::vector<QByteArrayView>& texts,
                                                   int threads, bool radix) {
  const qsizetype n = static_cast<qsizetype>(texts.size());
  const ListRoom room(n);
  if (!SortEntriesInto(texts, threads, radix, room.Entries())) return std::nullopt;
  std::vector<qsizetype> shareStart;
  return OrderOfEntries(room.Entries(), n, threads, shareStart);
}

// The positions one part of a pass finds, on a cache line of its own: the parts' lists lie side
// by side, and a line that two threads write at once would go back and forth between their
// processors. The padding is meant (MSVC warns of it).
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4324)
#endif
struct alignas(64) PartPositions {
  std::vector<qsizetype> positions;
};
#ifdef _MSC_VER
#pragma warning(pop)
#endif

// The parts' positions one after another.
std::vector<qsizetype> Concatenated(const std::vector<PartPositions>& parts) {
  size_t size = 0;
  for (const PartPositions& part : parts) size += part.positions.size();
  std::vector<qsizetype> all;
  all.reserve(size);
  for (const PartPositions& part : parts)
    all.insert(all.end(), part.positions.begin(), part.positions.end());
  return all;
}

// The positions of sorted texts equal to the text before them.
std::vector<qsizetype> RepeatsOf(const QList<QByteArray>& sorted, int threads) {
  std::vector<PartPositions> repeats(static_cast<size_t>(threads));
  const QByteArray* const texts = sorted.constData();
  ParallelFor(sorted.size(), threads, [&](qsizetype from, qsizetype to, int part) {
    for (qsizetype j = std::max<qsizetype>(from, 1); j < to; ++j)
      if (texts[j] == texts[j - 1]) repeats[static_cast<size_t>(part)].positions.push_back(j);
  });
  return Concatenated(repeats);
}

// The quick order: texts by their sequences of character places, then bytes, then position.
// Returns std::nullopt when the collation does not confirm it for every neighbouring pair.
std::optional<SortedTexts> QuickOrder(const std::vector<QByteArrayView>& texts, int threads) {
  SortedTexts result{{}, {}, true, {}};
  const qsizetype n = static_cast<qsizetype>(texts.size());
  ListRoom room(n);
  if (!SortEntriesInto(texts, threads, true, room.Entries())) return std::nullopt;
  std::vector<qsizetype> shareStart;
  result.order = OrderOfEntries(room.Entries(), n, threads, shareStart);
  result.texts = Gathered(texts, result.order, threads, std::move(shareStart), &room);

  // The collation itself confirms every neighbouring pair, or the quick order is refused. The
  // sorted copies lie one after another, so this reads memory in order.
  const QByteArray* const sorted = result.texts.constData();
  const qsizetype* const index = result.order.data();
  std::atomic<bool> confirmed = true;
  std::vector<PartPositions> repeats(static_cast<size_t>(threads));
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int part) {
    const RussianCollation collation;
    std::vector<char16_t> previous, current;
    std::vector<qsizetype>& repeated = repeats[static_cast<size_t>(part)].positions;
    if (from == 0) from = 1;
    if (from >= to) return;
    QStringView before = DecodeInto(sorted[from - 1], previous);
    for (qsizetype j = from; j < to && confirmed.load(std::memory_order_relaxed); ++j) {
      // Equal texts are equal to the collation too: only their places are to be in order.
      if (sorted[j] == sorted[j - 1]) {
        repeated.push_back(j);
        if (index[j - 1] > index[j]) confirmed = false;
        continue;
      }
      const QStringView now = DecodeInto(sorted[j], current);
      // The tie-break of collation-equal texts is their Windows-1251 bytes, as in every other
      // ordering of the program (these differ).
      int c = collation.CompareIgnoringCase(before, now);
      if (c == 0) c = QByteArrayView(sorted[j - 1]).compare(QByteArrayView(sorted[j]));
      if (c > 0) confirmed = false;
      std::swap(previous, current);
      before = QStringView(previous.data(), now.size());
    }
  });
  if (!confirmed) return std::nullopt;
  result.repeats = Concatenated(repeats);
  return result;
}

// The order by the collation's sort keys, computed once per text.
SortedTexts SortKeyOrder(const std::vector<QByteArrayView>& texts, int threads) {
  const qsizetype n = static_cast<qsizetype>(texts.size());
  std::vector<std::optional<QCollatorSortKey>> keys(static_cast<size_t>(n));
  auto less = [&](qsizetype x, qsizetype y) {
    const int c = keys[static_cast<size_t>(x)]->compare(*keys[static_cast<size_t>(y)]);
    if (c != 0) return c < 0;
    const int b = texts[static_cast<size_t>(x)].compare(texts[static_cast<size_t>(y)]);
    if (b != 0) return b < 0;
    return x < y;
  };
  auto prepare = [&](qsizetype from, qsizetype to) {
    const RussianCollation collation;  // one per thread: collators are not shared
    std::vector<char16_t> text;
    for (qsizetype i = from; i < to; ++i)
      keys[static_cast<size_t>(i)] =
          collation.SortKey(DecodeInto(texts[static_cast<size_t>(i)], text).toString());
  };
  std::vector<qsizetype> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), qsizetype{0});
  ParallelSort(order, threads, prepare, less,
               [&less](qsizetype* first, qsizetype* last) { std::sort(first, last, less); });
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    for (qsizetype i = from; i < to; ++i) keys[static_cast<size_t>(i)].reset();
  });
  SortedTexts result{std::move(order), {}, false, {}};
  result.texts = Gathered(texts, result.order, threads);
  result.repeats = RepeatsOf(result.texts, threads);
  return result;
}

}  // namespace

SortedTexts SortTexts(const std::vector<QByteArrayView>& texts, int threads) {
  const qsizetype n = static_cast<qsizetype>(texts.size());
  if (n < 2) {
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype{0});
    SortedTexts result{std::move(order), {}, false, {}};
    result.texts = Gathered(texts, result.order, 1);
    return result;
  }
  threads = WorkerCount(n, threads);
  threads = static_cast<int>(std::min<qsizetype>(threads, n));
  if (std::optional<SortedTexts> quick = QuickOrder(texts, threads)) return std::move(*quick);
  return SortKeyOrder(texts, threads);
}

std::optional<std::vector<qsizetype>> PlaceOrder(const std::vector<QByteArrayView>& texts,
                                                 int threads, bool radix) {
  if (texts.empty()) return std::vector<qsizetype>();
  threads = WorkerCount(static_cast<qsizetype>(texts.size()), threads);
  threads = static_cast<int>(std::min<qsizetype>(threads, static_cast<qsizetype>(texts.size())));
  return PlaceOrderOf(texts, threads, radix);
}

std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads,
                                      bool* quickOrderUsed) {
  const std::vector<QByteArrayView> views(texts.begin(), texts.end());
  SortedTexts sorted = SortTexts(views, threads);
  if (quickOrderUsed) *quickOrderUsed = sorted.quickOrderUsed;
  return std::move(sorted.order);
}
