#include "editing/ErrorCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "reference/ReferenceData.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_CLEAN_SSE2 1
#endif
// Thirty-two bytes at a time where the processor has AVX2, chosen when the program runs.
#if defined(TIRAVEN_CLEAN_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TIRAVEN_CLEAN_AVX2 1
#define TIRAVEN_AVX2 __attribute__((target("avx2,popcnt")))
#endif

namespace {

// Per byte, what makes a text not clean where the byte stands.
enum ByteFlag : unsigned char {
  kForbidden = 1,        // never in a clean text: / " ! :
  kNotLower = 2,         // not its own lower case: not after the first byte of a capitalised text
  kBadAfterSpace = 4,    // , . or a space: never right after a space
  kNotCapitalStart = 8,  // not the capital that capitalising gives as the first byte
};

struct NormalTables {
  std::array<unsigned char, 256> flags{};
  NormalTables() {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      unsigned char f = 0;
      if (c == '/' || c == '"' || c == '!' || c == ':') f |= kForbidden;
      if (Cp1251Lower(c) != c) f |= kNotLower;
      if (c == ',' || c == '.' || c == ' ') f |= kBadAfterSpace;
      if (Cp1251Upper(Cp1251Lower(c)) != c) f |= kNotCapitalStart;
      flags[static_cast<size_t>(b)] = f;
    }
  }
};

const NormalTables& Tables() {
  static const NormalTables tables;
  return tables;
}

}  // namespace

bool IsAlreadyNormal(QByteArrayView text, bool capitalise) {
  if (text.isEmpty() || text == "-") return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  // One pass without early exits: every byte adds the flags that would make it unclean where
  // it stands, and the text is clean when none was added.
  const std::array<unsigned char, 256>& flags = Tables().flags;
  const auto flagsOf = [&](char c) { return flags[static_cast<unsigned char>(c)]; };
  const unsigned char rest = kForbidden | (capitalise ? kNotLower : 0);
  unsigned bad = flagsOf(text.front()) & (kForbidden | (capitalise ? kNotCapitalStart : 0));
  for (qsizetype i = 1; i < text.size(); ++i) {
    const unsigned char afterSpace = text[i - 1] == ' ' ? kBadAfterSpace : 0;
    bad |= flagsOf(text[i]) & (rest | afterSpace);
  }
  return bad == 0;
}

namespace {

// The free-text fields F..Kw are cleaned; from Spec on the first letter is capitalised.
constexpr int kFirstText = FieldIndex(RecordField::F);
constexpr int kLastText = FieldIndex(RecordField::Kw);
constexpr int kFirstCapitalised = FieldIndex(RecordField::Spec);

}  // namespace

bool IsCleanRecordLinePlain(QByteArrayView line) {
  const RecordFieldViews f = SplitRecordLineViews(line);
  // Fewer than 15 separators leave School unset; more end it before the line's end.
  const QByteArrayView school = f[RecordField::School];
  if (school.data() == nullptr || school.data() + school.size() != line.data() + line.size())
    return false;
  for (int k = kFirstText; k <= kLastText; ++k)
    if (!IsAlreadyNormal(f[k], k >= kFirstCapitalised)) return false;
  return true;
}

#ifdef TIRAVEN_CLEAN_SSE2
namespace {

// Bytes in [lo, hi] (unsigned), as 0xFF.
inline __m128i InRange(__m128i bytes, unsigned char lo, unsigned char hi) {
  const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo))), shifted);
}

inline __m128i Is(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// Every byte of a vector set to its last byte.
inline __m128i BroadcastLast(__m128i v) {
  const __m128i high = _mm_unpackhi_epi8(v, v);          // bytes 8..15 doubled
  const __m128i word = _mm_shufflehi_epi16(high, 0xFF);  // word 7 into words 4..7
  return _mm_shuffle_epi32(word, 0xFF);                  // dword 3 everywhere
}

// The state of the test between chunks of one line.
struct CleanScan {
  __m128i fieldsBefore = _mm_setzero_si128();   // separators before the chunk, in every byte
  __m128i lastSeparator = _mm_setzero_si128();  // the chunk before, as classified
  __m128i lastSpace = _mm_setzero_si128();
  __m128i bad = _mm_setzero_si128();       // bytes that break a rule
  __m128i askPlain = _mm_setzero_si128();  // bytes the quick test cannot judge

  // Tests sixteen bytes of which only the `valid` ones are new. `carried` says whether the
  // byte before the first one is the last byte of the chunk before (else it is byte -1 of
  // this load, which a caller only uses for bytes that are not valid).
  void Chunk(__m128i b, __m128i valid, bool carried) {
    const __m128i separator = Is(b, kFieldSeparator);
    const __m128i space = Is(b, ' ');
    __m128i beforeSeparator = _mm_slli_si128(separator, 1);
    __m128i beforeSpace = _mm_slli_si128(space, 1);
    if (carried) {
      beforeSeparator = _mm_or_si128(beforeSeparator, _mm_srli_si128(lastSeparator, 15));
      beforeSpace = _mm_or_si128(beforeSpace, _mm_srli_si128(lastSpace, 15));
    }
    // The field of every byte: the separators before it on the line (saturating at 255).
    const __m128i one = _mm_set1_epi8(1);
    __m128i count = _mm_and_si128(_mm_and_si128(separator, valid), one);
    count = _mm_adds_epu8(count, _mm_slli_si128(count, 1));
    count = _mm_adds_epu8(count, _mm_slli_si128(count, 2));
    count = _mm_adds_epu8(count, _mm_slli_si128(count, 4));
    count = _mm_adds_epu8(count, _mm_slli_si128(count, 8));
    const __m128i through = _mm_adds_epu8(fieldsBefore, count);  // this byte included
    const __m128i field = _mm_subs_epu8(through, _mm_and_si128(separator, one));
    // The bytes of F..Kw and the separators that end them; of Spec..Kw.
    const __m128i text = _mm_and_si128(InRange(field, kFirstText, kLastText), valid);
    const __m128i capitalised = InRange(field, kFirstCapitalised, kLastText);

    const __m128i forbidden =
        _mm_or_si128(_mm_or_si128(Is(b, '/'), Is(b, '"')), _mm_or_si128(Is(b, '!'), Is(b, ':')));
    const __m128i badAfterSpace = _mm_or_si128(space, _mm_or_si128(Is(b, ','), Is(b, '.')));
    // Letters: ASCII ones and 0xC0..0xFF, the lower case of each with the bit 0x20. Those in
    // 0x80..0xBF have irregular cases, so a capitalised text holding such a byte is left to
    // the plain test.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i letter =
        _mm_or_si128(InRange(_mm_or_si128(b, caseBit), 'a', 'z'),
                     _mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(static_cast<char>(0xC0))), b));
    const __m128i lower = _mm_cmpeq_epi8(_mm_and_si128(b, caseBit), caseBit);

    // Forbidden bytes; a space at a field's start or end; ", . space" after a space; in a
    // capitalised field a first letter in lower case or a later one in upper case.
    __m128i rules = _mm_or_si128(forbidden, _mm_and_si128(space, beforeSeparator));
    rules = _mm_or_si128(rules, _mm_and_si128(_mm_or_si128(separator, badAfterSpace), beforeSpace));
    const __m128i cased =
        _mm_and_si128(_mm_andnot_si128(_mm_xor_si128(lower, beforeSeparator), letter), capitalised);
    bad = _mm_or_si128(bad, _mm_and_si128(_mm_or_si128(rules, cased), text));
    askPlain = _mm_or_si128(
        askPlain, _mm_and_si128(_mm_and_si128(InRange(b, 0x80, 0xBF), capitalised), text));

    fieldsBefore = BroadcastLast(through);
    lastSeparator = separator;
    lastSpace = space;
  }
};

enum class CleanTest { Clean, NotClean, AskPlain };

// The clean-line test sixteen bytes at a time and without branches on the bytes: the byte
// classes come from comparisons, each byte's field from a running count of the separators,
// and every rule of IsAlreadyNormal becomes a test of the bytes' classes, their fields and
// the classes of the bytes before them.
CleanTest QuickCleanTest(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  CleanScan scan;
  const __m128i all = _mm_set1_epi8(-1);
  qsizetype i = 0;
  for (; i + 16 <= n; i += 16)
    scan.Chunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), all, i > 0);
  if (i < n) {
    const int rest = static_cast<int>(n - i);
    if (n >= 16) {
      // The last sixteen bytes of the line, of which the first 16 - rest were tested already.
      const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i valid = _mm_cmpgt_epi8(place, _mm_set1_epi8(static_cast<char>(15 - rest)));
      scan.Chunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), valid, false);
    } else {
      // A short line, padded with zero bytes, which belong to no class.
      alignas(16) char padded[16] = {};
      std::memcpy(padded, p, static_cast<size_t>(n));
      scan.Chunk(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)), all, false);
    }
  }
  if (_mm_movemask_epi8(scan.askPlain) != 0) return CleanTest::AskPlain;
  const int separators = _mm_cvtsi128_si32(scan.fieldsBefore) & 0xFF;
  if (_mm_movemask_epi8(scan.bad) != 0 || separators != kRecordFieldCount - 1)
    return CleanTest::NotClean;
  return CleanTest::Clean;
}

// The quick accept test: a line it takes is clean; one it refuses goes on to QuickCleanTest.
// It keeps no field numbers. The rules that hold in every text (forbidden bytes, spaces at a
// field's edges, ", . space" after a space) are tested on every byte of the line, so that a
// line breaking one of them outside F..Kw is refused, which in a register hardly happens. The
// case rule of Spec..Kw is tested on every byte of the blocks that may reach those fields (a
// byte 0x80..0xBF always breaks it), and the line is taken only when at least four separators
// follow the last byte that breaks it: then that byte lies before the separator that ends Pasp
// (with exactly 15 separators). The
// line goes in blocks of 64 bytes, the last one being the line's last 64 bytes; each byte's
// class is compared with that of the byte before it, loaded one place earlier.
struct SeparatorTally {
  qsizetype separators = 0;
  qsizetype sinceCaseFault = 0;  // the separators after the last case fault

  // A block's separators, those after its last case fault, and whether it has one.
  void Add(int count, int afterFault, bool fault) {
    // Without branches: whether a block has a case fault does not follow a pattern.
    sinceCaseFault = (sinceCaseFault & -static_cast<qsizetype>(!fault)) + afterFault;
    separators += count;
  }
  // Whether a block that brings `count` separators may hold bytes of Spec..Kw: one that ends
  // before the separator ending Pasp does not, and its case faults are not looked at.
  bool ReachesCapitals(int count) const { return separators + count >= kFirstCapitalised; }
  bool Clean() const {
    return separators == kRecordFieldCount - 1 &&
           sinceCaseFault >= kRecordFieldCount - kFirstCapitalised;
  }
};

// The bits above the highest set bit of `bits` (all of them when none is set), without a
// branch.
inline quint64 AboveHighest(quint64 bits) {
  const int highest = 63 - std::countl_zero(bits | 1);
  return (~0ull << highest << 1) | static_cast<quint64>(bits == 0);
}

// A bit count for the SSE2 forms. The SSE2 baseline lacks the processor's instruction, which
// GCC and Clang would replace by a library call; MSVC's own count uses the instruction where
// the processor has it.
inline int BitCount(quint64 x) {
#ifdef _MSC_VER
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Letters that break the case rule where they stand: upper case (A..Z, 0xC0..0xDF) after a
// field's first byte; the first byte is taken with its case bit flipped, so that lower case
// (a..z, 0xE0..0xFF) is caught there. 0x80..0xBF is caught at either place.
inline __m128i CaseFault(__m128i b, __m128i first) {
  const __m128i t = _mm_xor_si128(b, _mm_and_si128(first, _mm_set1_epi8(0x20)));
  const __m128i latinUpper =
      _mm_cmpgt_epi8(_mm_set1_epi8(-102), _mm_add_epi8(t, _mm_set1_epi8(0x3F)));  // 0x41..0x5A
  return _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(-32), t), latinUpper);  // t 0x80..0xDF
}

struct AcceptScan {
  __m128i faults = _mm_setzero_si128();
  SeparatorTally tally;

  // Sixteen bytes `b`, `before` holding the byte before each: the text-rule faults go into
  // `faults`; returns the separators' bits.
  quint64 Rules(__m128i b, __m128i before) {
    const __m128i separator = Is(b, kFieldSeparator);
    const __m128i space = Is(b, ' ');
    const __m128i forbidden =
        _mm_or_si128(_mm_or_si128(Is(b, '/'), Is(b, '"')), _mm_or_si128(Is(b, '!'), Is(b, ':')));
    // , . (0x2C, 0x2E), a space or a separator after a space.
    const __m128i badAfterSpace = _mm_or_si128(
        _mm_or_si128(space, separator), Is(_mm_or_si128(b, _mm_set1_epi8(2)), '.'));
    faults = _mm_or_si128(
        faults, _mm_or_si128(forbidden, _mm_and_si128(space, Is(before, kFieldSeparator))));
    faults = _mm_or_si128(faults, _mm_and_si128(badAfterSpace, Is(before, ' ')));
    return static_cast<unsigned>(_mm_movemask_epi8(separator));
  }

  static quint64 CaseFaults(__m128i b, __m128i before) {
    return static_cast<unsigned>(_mm_movemask_epi8(CaseFault(b, Is(before, kFieldSeparator))));
  }

  // The 64 bytes at `p`, of which those with a bit in `fresh` are new; the byte before `p` is
  // the line's unless `lineStart`.
  void Block(const char* p, bool lineStart, quint64 fresh) {
    __m128i b[4];
    __m128i before[4];
    quint64 separators = 0;
    for (int k = 0; k < 4; ++k) {
      b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      before[k] = k == 0 && lineStart
                      ? _mm_slli_si128(b[k], 1)
                      : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k - 1));
      separators |= Rules(b[k], before[k]) << (16 * k);
    }
    separators &= fresh;
    const int count = BitCount(separators);
    if (!tally.ReachesCapitals(count)) return tally.Add(count, count, false);
    quint64 caseFaults = 0;
    for (int k = 0; k < 4; ++k) caseFaults |= CaseFaults(b[k], before[k]) << (16 * k);
    caseFaults &= fresh;
    tally.Add(count, BitCount(separators & AboveHighest(caseFaults)), caseFaults != 0);
  }
};

// Lines of at least 64 bytes.
bool QuickAccept(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  AcceptScan scan;
  scan.Block(p, true, ~0ull);
  qsizetype i = 64;
  for (; i + 64 <= n; i += 64) scan.Block(p + i, false, ~0ull);
  if (i < n) scan.Block(p + n - 64, false, ~0ull << (64 - (n - i)));
  return _mm_movemask_epi8(scan.faults) == 0 && scan.tally.Clean();
}

}  // namespace
#endif

#ifdef TIRAVEN_CLEAN_AVX2
namespace {

TIRAVEN_AVX2 inline __m256i InRange32(__m256i bytes, unsigned char lo, unsigned char hi) {
  const __m256i shifted = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(static_cast<char>(hi - lo))),
                           shifted);
}

TIRAVEN_AVX2 inline __m256i Is32(__m256i bytes, char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

// `v` moved one byte on, the last byte of `before` coming in as its first.
TIRAVEN_AVX2 inline __m256i ShiftedIn(__m256i v, __m256i before) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
}

// Every byte of a vector set to its last byte.
TIRAVEN_AVX2 inline __m256i BroadcastLast32(__m256i v) {
  const __m256i lanes = _mm256_shuffle_epi8(v, _mm256_set1_epi8(15));  // each lane's last
  return _mm256_permute2x128_si256(lanes, lanes, 0x11);
}

// The test of QuickCleanTest over thirty-two bytes at a time; the state is the same as
// CleanScan's, each vector twice as wide.
struct CleanScan32 {
  __m256i fieldsBefore, lastSeparator, lastSpace, bad, askPlain;

  TIRAVEN_AVX2 void Start() {
    fieldsBefore = lastSeparator = lastSpace = bad = askPlain = _mm256_setzero_si256();
  }

  TIRAVEN_AVX2 void Chunk(__m256i b, __m256i valid, bool carried) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i separator = Is32(b, kFieldSeparator);
    const __m256i space = Is32(b, ' ');
    const __m256i beforeSeparator = ShiftedIn(separator, carried ? lastSeparator : zero);
    const __m256i beforeSpace = ShiftedIn(space, carried ? lastSpace : zero);
    // The separators before each byte: counted within each half, then the first half's
    // count added to the second.
    const __m256i one = _mm256_set1_epi8(1);
    __m256i count = _mm256_and_si256(_mm256_and_si256(separator, valid), one);
    count = _mm256_adds_epu8(count, _mm256_slli_si256(count, 1));
    count = _mm256_adds_epu8(count, _mm256_slli_si256(count, 2));
    count = _mm256_adds_epu8(count, _mm256_slli_si256(count, 4));
    count = _mm256_adds_epu8(count, _mm256_slli_si256(count, 8));
    const __m256i firstHalf =
        _mm256_permute2x128_si256(_mm256_shuffle_epi8(count, _mm256_set1_epi8(15)), count, 0x08);
    count = _mm256_adds_epu8(count, firstHalf);
    const __m256i through = _mm256_adds_epu8(fieldsBefore, count);
    const __m256i field = _mm256_subs_epu8(through, _mm256_and_si256(separator, one));
    const __m256i text = _mm256_and_si256(InRange32(field, kFirstText, kLastText), valid);
    const __m256i capitalised = InRange32(field, kFirstCapitalised, kLastText);

    const __m256i forbidden = _mm256_or_si256(_mm256_or_si256(Is32(b, '/'), Is32(b, '"')),
                                              _mm256_or_si256(Is32(b, '!'), Is32(b, ':')));
    const __m256i badAfterSpace =
        _mm256_or_si256(space, _mm256_or_si256(Is32(b, ','), Is32(b, '.')));
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i letter = _mm256_or_si256(
        InRange32(_mm256_or_si256(b, caseBit), 'a', 'z'),
        _mm256_cmpeq_epi8(_mm256_max_epu8(b, _mm256_set1_epi8(static_cast<char>(0xC0))), b));
    const __m256i lower = _mm256_cmpeq_epi8(_mm256_and_si256(b, caseBit), caseBit);

    __m256i rules = _mm256_or_si256(forbidden, _mm256_and_si256(space, beforeSeparator));
    rules = _mm256_or_si256(
        rules, _mm256_and_si256(_mm256_or_si256(separator, badAfterSpace), beforeSpace));
    const __m256i cased = _mm256_and_si256(
        _mm256_andnot_si256(_mm256_xor_si256(lower, beforeSeparator), letter), capitalised);
    bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_or_si256(rules, cased), text));
    askPlain = _mm256_or_si256(
        askPlain, _mm256_and_si256(_mm256_and_si256(InRange32(b, 0x80, 0xBF), capitalised), text));

    fieldsBefore = BroadcastLast32(through);
    lastSeparator = separator;
    lastSpace = space;
  }
};

// A table for InNibbleSet32: each byte at the place of its low four bits, every other place
// holding a byte whose low four bits differ from the place.
constexpr std::array<char, 16> NibbleSet(std::initializer_list<char> bytes) {
  std::array<char, 16> table{};
  for (int i = 0; i < 16; ++i) table[static_cast<size_t>(i)] = static_cast<char>(i ^ 1);
  for (char c : bytes) table[static_cast<size_t>(c & 0x0F)] = c;
  return table;
}
constexpr std::array<char, 16> kForbiddenSet = NibbleSet({'/', '"', '!', ':'});
constexpr std::array<char, 16> kBadAfterSpaceSet = NibbleSet({',', '.', ' ', kFieldSeparator});

// The bytes of `b` that a NibbleSet table holds (a byte from 0x80 looks up zero).
TIRAVEN_AVX2 inline __m256i InNibbleSet32(__m256i b, const std::array<char, 16>& set) {
  const __m256i table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.data())));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b), b);
}

TIRAVEN_AVX2 inline __m256i CaseFault32(__m256i b, __m256i first) {
  const __m256i t = _mm256_xor_si256(b, _mm256_and_si256(first, _mm256_set1_epi8(0x20)));
  const __m256i latinUpper =
      _mm256_cmpgt_epi8(_mm256_set1_epi8(-102), _mm256_add_epi8(t, _mm256_set1_epi8(0x3F)));
  return _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(-32), t), latinUpper);
}

// AcceptScan thirty-two bytes at a time.
struct AcceptScan32 {
  __m256i faults;
  SeparatorTally tally;

  TIRAVEN_AVX2 void Start() { faults = _mm256_setzero_si256(); }

  // Thirty-two bytes `b`, `before` holding the byte before each: the text-rule faults go into
  // `faults`; returns the separators' bits.
  TIRAVEN_AVX2 quint64 Rules(__m256i b, __m256i before) {
    const __m256i separator = Is32(b, kFieldSeparator);
    const __m256i rules = _mm256_or_si256(
        _mm256_or_si256(InNibbleSet32(b, kForbiddenSet),
                        _mm256_and_si256(Is32(b, ' '), Is32(before, kFieldSeparator))),
        _mm256_and_si256(InNibbleSet32(b, kBadAfterSpaceSet), Is32(before, ' ')));
    faults = _mm256_or_si256(faults, rules);
    return static_cast<unsigned>(_mm256_movemask_epi8(separator));
  }

  TIRAVEN_AVX2 static quint64 CaseFaults(__m256i b, __m256i before) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(CaseFault32(b, Is32(before, kFieldSeparator))));
  }

  TIRAVEN_AVX2 void Block(const char* p, bool lineStart, quint64 fresh) {
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before0 = lineStart
                                ? ShiftedIn(b0, _mm256_setzero_si256())
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i before1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 31));
    const quint64 separators = (Rules(b0, before0) | Rules(b1, before1) << 32) & fresh;
    const int count = std::popcount(separators);
    if (!tally.ReachesCapitals(count)) return tally.Add(count, count, false);
    const quint64 caseFaults = (CaseFaults(b0, before0) | CaseFaults(b1, before1) << 32) & fresh;
    tally.Add(count, std::popcount(separators & AboveHighest(caseFaults)), caseFaults != 0);
  }
};

// Lines of at least 64 bytes.
TIRAVEN_AVX2 bool QuickAccept32(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  AcceptScan32 scan;
  scan.Start();
  scan.Block(p, true, ~0ull);
  qsizetype i = 64;
  for (; i + 64 <= n; i += 64) scan.Block(p + i, false, ~0ull);
  if (i < n) scan.Block(p + n - 64, false, ~0ull << (64 - (n - i)));
  return _mm256_testz_si256(scan.faults, scan.faults) && scan.tally.Clean();
}

TIRAVEN_AVX2 CleanTest QuickCleanTest32(QByteArrayView line) {
  const char* const p = line.data();
  const qsizetype n = line.size();
  if (n < 32) return QuickCleanTest(line);
  CleanScan32 scan;
  scan.Start();
  const __m256i all = _mm256_set1_epi8(-1);
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32)
    scan.Chunk(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), all, i > 0);
  if (i < n) {
    // The last thirty-two bytes of the line, of which the first 32 - rest were tested already.
    const int rest = static_cast<int>(n - i);
    const __m256i place =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i valid = _mm256_cmpgt_epi8(place, _mm256_set1_epi8(static_cast<char>(31 - rest)));
    scan.Chunk(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32)), valid, false);
  }
  if (_mm256_movemask_epi8(scan.askPlain) != 0) return CleanTest::AskPlain;
  const int separators = _mm256_cvtsi256_si32(scan.fieldsBefore) & 0xFF;
  if (_mm256_movemask_epi8(scan.bad) != 0 || separators != kRecordFieldCount - 1)
    return CleanTest::NotClean;
  return CleanTest::Clean;
}

}  // namespace
#endif

int CleanLineTestLevels() {
#ifdef TIRAVEN_CLEAN_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (avx2) return 2;
#endif
#ifdef TIRAVEN_CLEAN_SSE2
  return 1;
#else
  return 0;
#endif
}

namespace {

#ifdef TIRAVEN_CLEAN_AVX2
TIRAVEN_AVX2 bool IsCleanAvx2(QByteArrayView line) {
  if (line.size() >= 64 && QuickAccept32(line)) return true;
  const CleanTest quick = QuickCleanTest32(line);
  if (quick != CleanTest::AskPlain) return quick == CleanTest::Clean;
  return IsCleanRecordLinePlain(line);
}
#endif

#ifdef TIRAVEN_CLEAN_SSE2
bool IsCleanSse2(QByteArrayView line) {
  if (line.size() >= 64 && QuickAccept(line)) return true;
  const CleanTest quick = QuickCleanTest(line);
  if (quick != CleanTest::AskPlain) return quick == CleanTest::Clean;
  return IsCleanRecordLinePlain(line);
}
#endif

}  // namespace

bool IsCleanRecordLineQuickly(QByteArrayView line, int level) {
  level = std::min(level, CleanLineTestLevels());
#ifdef TIRAVEN_CLEAN_AVX2
  if (level == 2 && line.size() >= 64) return QuickAccept32(line);
#endif
#ifdef TIRAVEN_CLEAN_SSE2
  if (level >= 1 && line.size() >= 64) return QuickAccept(line);
#endif
  return false;
}

bool IsCleanRecordLineAt(QByteArrayView line, int level) {
  level = std::min(level, CleanLineTestLevels());
#ifdef TIRAVEN_CLEAN_AVX2
  if (level == 2) return IsCleanAvx2(line);
#endif
#ifdef TIRAVEN_CLEAN_SSE2
  if (level >= 1) return IsCleanSse2(line);
#endif
  return IsCleanRecordLinePlain(line);
}

bool IsCleanRecordLine(QByteArrayView line) {
#ifdef TIRAVEN_CLEAN_AVX2
  static const bool avx2 = CleanLineTestLevels() == 2;
  if (avx2) return IsCleanAvx2(line);
#endif
#ifdef TIRAVEN_CLEAN_SSE2
  return IsCleanSse2(line);
#else
  return IsCleanRecordLinePlain(line);
#endif
}

namespace {

// The cleaned line, or std::nullopt when the line is already clean and has 16 fields.
std::optional<QByteArray> Repaired(QByteArrayView line) {
  if (IsCleanRecordLine(line)) return std::nullopt;
  const RecordFieldViews views = SplitRecordLineViews(line);
  RecordFields fields;
  for (int k = 0; k < kRecordFieldCount; ++k) fields[k] = views[k].toByteArray();
  for (int k = kFirstText; k <= kLastText; ++k)
    fields[k] = NormalizeText(std::move(fields[k]), k >= kFirstCapitalised);
  return JoinRecordLine(fields);
}

}  // namespace

std::optional<QByteArray> RepairedRecordLine(QByteArrayView line) { return Repaired(line); }

QByteArray RepairRecordLine(QByteArrayView line) {
  return Repaired(line).value_or(line.toByteArray());
}

qsizetype ErrorCheckCommand(Register& reg, Host& host) {
  const qsizetype n = reg.RecordLines.size();
  qsizetype repaired = 0;
  const int parts = WorkerCount(n);
  std::vector<std::vector<std::pair<qsizetype, QByteArray>>> changed(static_cast<size_t>(parts));
  ForEachBlock(
      n, parts,
      [&](qsizetype from, qsizetype to, int part) {
        for (qsizetype i = from; i < to; ++i)
          if (std::optional<QByteArray> repaired = Repaired(reg.RecordLines.at(i)))
            changed[static_cast<size_t>(part)].emplace_back(i, std::move(*repaired));
      },
      [&](qsizetype, qsizetype) {
        for (auto& share : changed) {
          for (auto& [i, line] : share) reg.RecordLines[i] = std::move(line);
          repaired += static_cast<qsizetype>(share.size());
          share.clear();
        }
      },
      {&host, 0});
  return repaired;
}
