#include "editing/ErrorCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "files/FileCommands.h"

namespace {

// Per byte: may it stand anywhere in a clean text, is it its own lower case, is it the capital
// that capitalising would give as the first character.
struct NormalTables {
  std::array<bool, 256> allowed{};
  std::array<bool, 256> lower{};
  std::array<bool, 256> capital{};
  NormalTables() {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      allowed[static_cast<size_t>(b)] = c != '/' && c != '"' && c != '!' && c != ':';
      lower[static_cast<size_t>(b)] = Cp1251Lower(c) == c;
      capital[static_cast<size_t>(b)] = Cp1251Upper(Cp1251Lower(c)) == c;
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
  const NormalTables& t = Tables();
  const auto byte = [](char c) { return static_cast<size_t>(static_cast<unsigned char>(c)); };
  if (capitalise && !t.capital[byte(text.front())]) return false;
  char previous = '\0';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!t.allowed[byte(c)]) return false;
    if (previous == ' ' && (c == ',' || c == '.' || c == ' ')) return false;
    if (capitalise && i > 0 && !t.lower[byte(c)]) return false;
    previous = c;
  }
  return true;
}

namespace {

// The cleaned line, or std::nullopt when the line is already clean and has 16 fields.
// The free-text fields F..Kw are cleaned; from Spec on the first letter is capitalised.
constexpr int kFirstText = FieldIndex(RecordField::F);
constexpr int kLastText = FieldIndex(RecordField::Kw);
constexpr int kFirstCapitalised = FieldIndex(RecordField::Spec);

// True when the line has exactly 16 fields and F..Kw are clean: one pass over the line.
bool IsCleanLine(QByteArrayView line) {
  qsizetype start = 0;
  for (int k = 0; k < kRecordFieldCount - 1; ++k) {
    const qsizetype end = line.indexOf(kFieldSeparator, start);
    if (end < 0) return false;
    if (k >= kFirstText && k <= kLastText &&
        !IsAlreadyNormal(line.sliced(start, end - start), k >= kFirstCapitalised))
      return false;
    start = end + 1;
  }
  return line.indexOf(kFieldSeparator, start) < 0;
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

Status ErrorCheckCommand(const ReferenceData& ref, Register& reg, Host& host) {
  const qsizetype n = reg.RecordLines.size();
  host.ShowProgress(QStringLiteral("Поиск и исправление ошибок..."));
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
          share.clear();
        }
      },
      {&host, 0});
  host.ShowProgress(QStringLiteral("Перерисовка..."));
  reg.DuplicateKeys = {};
  const Status status = DrawDiplomsList_dotDiplot(ref, reg, host);
  host.HideProgress();
  return status;
}
