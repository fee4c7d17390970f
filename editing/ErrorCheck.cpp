#include "editing/ErrorCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "reference/ReferenceData.h"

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

// The cleaned line, or std::nullopt when the line is already clean and has 16 fields.
// The free-text fields F..Kw are cleaned; from Spec on the first letter is capitalised.
constexpr int kFirstText = FieldIndex(RecordField::F);
constexpr int kLastText = FieldIndex(RecordField::Kw);
constexpr int kFirstCapitalised = FieldIndex(RecordField::Spec);

// True when the line has exactly 16 fields and F..Kw are clean.
bool IsCleanLine(QByteArrayView line) {
  const RecordFieldViews f = SplitRecordLineViews(line);
  // Fewer than 15 separators leave School unset; more end it before the line's end.
  const QByteArrayView school = f[RecordField::School];
  if (school.data() == nullptr || school.data() + school.size() != line.data() + line.size())
    return false;
  for (int k = kFirstText; k <= kLastText; ++k)
    if (!IsAlreadyNormal(f[k], k >= kFirstCapitalised)) return false;
  return true;
}

std::optional<QByteArray> Repaired(QByteArrayView line) {
  if (IsCleanLine(line)) return std::nullopt;
  const RecordFieldViews views = SplitRecordLineViews(line);
  RecordFields fields;
  for (int k = 0; k < kRecordFieldCount; ++k) fields[k] = views[k].toByteArray();
  for (int k = kFirstText; k <= kLastText; ++k)
    fields[k] = NormalizeText(std::move(fields[k]), k >= kFirstCapitalised);
  return JoinRecordLine(fields);
}

}  // namespace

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
