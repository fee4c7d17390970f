#include "files/KeySort.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Parallel.h"

namespace {

// Decodes Windows-1251 bytes into `out`, reusing its buffer.
void DecodeInto(QByteArrayView bytes, QString& out) {
  static const QString table = [] {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    return FromCp1251(all);
  }();
  out.resize(bytes.size());
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = table[static_cast<unsigned char>(bytes[i])];
}

// Sorts order[0..n) by `less` in `threads` shares at once, `prepare(from, to)` running on each
// share's thread first, then merges neighbouring shares pairwise until one is left. Every merge
// is cut into pieces of equal output length (each piece finds where it starts in both inputs by
// a binary search), and all pieces of a round run at once.
template <typename Prepare, typename Less>
void ParallelSort(std::vector<qsizetype>& order, int threads, Prepare&& prepare, Less&& less) {
  const qsizetype n = static_cast<qsizetype>(order.size());
  std::vector<qsizetype> bounds(static_cast<size_t>(threads) + 1);
  for (int t = 0; t <= threads; ++t) bounds[static_cast<size_t>(t)] = n * t / threads;
  ParallelFor(threads, threads, [&](qsizetype, qsizetype, int t) {
    const qsizetype from = bounds[static_cast<size_t>(t)];
    const qsizetype to = bounds[static_cast<size_t>(t) + 1];
    prepare(from, to);
    std::sort(order.begin() + from, order.begin() + to, less);
  });

  std::vector<qsizetype> scratch(order.size());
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
      const qsizetype* a = order.data() + from;
      const qsizetype lengthA = bounds[s + 1] - from;
      const qsizetype* b = order.data() + bounds[s + 1];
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
  }
};

const CharacterPlaces& Places() {
  static const CharacterPlaces places;
  return places;
}

// The quick order: texts by their sequences of character places, then bytes, then position.
// Returns std::nullopt when the collation does not confirm it for every neighbouring pair.
std::optional<std::vector<qsizetype>> QuickOrder(const QList<QByteArray>& texts, int threads) {
  const CharacterPlaces& places = Places();
  if (!places.usable) return std::nullopt;
  const qsizetype n = texts.size();
  // Places of every text, one after another; begin[i]..begin[i + 1] are text i's.
  std::vector<qsizetype> begin(static_cast<size_t>(n) + 1, 0);
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    for (qsizetype i = from; i < to; ++i) {
      qsizetype kept = 0;
      for (const char c : texts[i]) kept += places.place[static_cast<unsigned char>(c)] != 0;
      begin[static_cast<size_t>(i) + 1] = kept;
    }
  });
  std::partial_sum(begin.begin(), begin.end(), begin.begin());
  std::vector<unsigned char> sequence(static_cast<size_t>(begin.back()));
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    for (qsizetype i = from; i < to; ++i) {
      unsigned char* out = sequence.data() + begin[static_cast<size_t>(i)];
      for (const char c : texts[i])
        if (const unsigned char p = places.place[static_cast<unsigned char>(c)]) *out++ = p;
    }
  });
  auto less = [&](qsizetype x, qsizetype y) {
    const size_t bx = static_cast<size_t>(begin[static_cast<size_t>(x)]);
    const size_t by = static_cast<size_t>(begin[static_cast<size_t>(y)]);
    const size_t lx = static_cast<size_t>(begin[static_cast<size_t>(x) + 1]) - bx;
    const size_t ly = static_cast<size_t>(begin[static_cast<size_t>(y) + 1]) - by;
    const int c = std::memcmp(sequence.data() + bx, sequence.data() + by, std::min(lx, ly));
    if (c != 0) return c < 0;
    if (lx != ly) return lx < ly;
    const int b = texts[x].compare(texts[y]);
    if (b != 0) return b < 0;
    return x < y;
  };
  std::vector<qsizetype> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), qsizetype{0});
  ParallelSort(
      order, threads, [](qsizetype, qsizetype) {}, less);
  sequence = {};
  begin = {};

  // The collation itself confirms every neighbouring pair, or the quick order is refused.
  std::atomic<bool> confirmed = true;
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    const RussianCollation collation;
    QString previous, current;
    if (from == 0) from = 1;
    if (from >= to) return;
    DecodeInto(texts[order[static_cast<size_t>(from) - 1]], previous);
    for (qsizetype j = from; j < to && confirmed.load(std::memory_order_relaxed); ++j) {
      DecodeInto(texts[order[static_cast<size_t>(j)]], current);
      const int c = collation.Compare(QStringView(previous), QStringView(current));
      if (c > 0 || (c == 0 && order[static_cast<size_t>(j) - 1] > order[static_cast<size_t>(j)]))
        confirmed = false;
      std::swap(previous, current);
    }
  });
  if (!confirmed) return std::nullopt;
  return order;
}

// The order by the collation's sort keys, computed once per text.
std::vector<qsizetype> SortKeyOrder(const QList<QByteArray>& texts, int threads) {
  const qsizetype n = texts.size();
  std::vector<std::optional<QCollatorSortKey>> keys(static_cast<size_t>(n));
  auto less = [&](qsizetype x, qsizetype y) {
    const int c = keys[static_cast<size_t>(x)]->compare(*keys[static_cast<size_t>(y)]);
    if (c != 0) return c < 0;
    const int b = texts[x].compare(texts[y]);
    if (b != 0) return b < 0;
    return x < y;
  };
  auto prepare = [&](qsizetype from, qsizetype to) {
    const RussianCollation collation;  // one per thread: collators are not shared
    QString text;
    for (qsizetype i = from; i < to; ++i) {
      DecodeInto(texts[i], text);
      keys[static_cast<size_t>(i)] = collation.SortKey(text);
    }
  };
  std::vector<qsizetype> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), qsizetype{0});
  ParallelSort(order, threads, prepare, less);
  ParallelFor(n, threads, [&](qsizetype from, qsizetype to, int) {
    for (qsizetype i = from; i < to; ++i) keys[static_cast<size_t>(i)].reset();
  });
  return order;
}

}  // namespace

std::vector<qsizetype> SortedKeyOrder(const QList<QByteArray>& texts, int threads,
                                      bool* quickOrderUsed) {
  const qsizetype n = texts.size();
  if (quickOrderUsed) *quickOrderUsed = false;
  if (n < 2) {
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype{0});
    return order;
  }
  threads = WorkerCount(n, threads);
  threads = static_cast<int>(std::min<qsizetype>(threads, n));
  if (std::optional<std::vector<qsizetype>> quick = QuickOrder(texts, threads)) {
    if (quickOrderUsed) *quickOrderUsed = true;
    return std::move(*quick);
  }
  return SortKeyOrder(texts, threads);
}
