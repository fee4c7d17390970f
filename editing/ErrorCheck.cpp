#include "editing/ErrorCheck.h"

#include <optional>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/FileCommands.h"

bool IsAlreadyNormal(QByteArrayView text, bool capitalise) {
  if (text.isEmpty() || text == "-") return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  char previous = '\0';
  for (const char c : text) {
    if (c == '/' || c == '"' || c == '!' || c == ':') return false;
    if (previous == ' ' && (c == ',' || c == '.' || c == ' ')) return false;
    previous = c;
  }
  if (!capitalise) return true;
  if (Cp1251Upper(Cp1251Lower(text.front())) != text.front()) return false;
  for (qsizetype i = 1; i < text.size(); ++i)
    if (Cp1251Lower(text[i]) != text[i]) return false;
  return true;
}

namespace {

// The cleaned line, or std::nullopt when the line is already clean and has 16 fields.
std::optional<QByteArray> Repaired(QByteArrayView line) {
  const RecordFieldViews views = SplitRecordLineViews(line);
  bool changed = line.count(kFieldSeparator) != kRecordFieldCount - 1;
  for (int k = F; k <= Kw && !changed; ++k) changed = !IsAlreadyNormal(views[k], k >= Spec);
  if (!changed) return std::nullopt;
  RecordFields fields;
  for (int k = 0; k < kRecordFieldCount; ++k) fields[k] = views[k].toByteArray();
  for (int k = F; k <= Kw; ++k) fields[k] = NormalizeText(std::move(fields[k]), k >= Spec);
  return JoinRecordLine(fields);
}

}  // namespace

QByteArray RepairRecordLine(QByteArrayView line) {
  return Repaired(line).value_or(line.toByteArray());
}

Status ErrorCheckClick(const ReferenceData& ref, Register& reg, Host& host) {
  const qsizetype n = reg.RecordLines.size();
  host.ShowProgress(QStringLiteral("Поиск и исправление ошибок..."));
  for (qsizetype i = 0; i < n; ++i) {
    if (std::optional<QByteArray> repaired = Repaired(reg.RecordLines.at(i)))
      reg.RecordLines[i] = std::move(*repaired);
    host.SetProgress(static_cast<int>(i * 28 / n));
    host.ProcessEvents();
  }
  host.ShowProgress(QStringLiteral("Перерисовка..."));
  reg.DuplicateKeys = {};
  const Status status = DrawDiplomsList_dotDiplot(ref, reg, host);
  host.HideProgress();
  return status;
}
