#include "ui/RecordSearch.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/RecordDisplay.h"
#include "reference/ReferenceData.h"
#include "ui/RecordModel.h"

namespace {
// The columns whose shown text is looked up from the stored value.
constexpr int kLookedUp[] = {FieldIndex(RecordField::Level), FieldIndex(RecordField::DocType),
                             FieldIndex(RecordField::Pasp), FieldIndex(RecordField::School)};
bool IsLookedUp(int column) { return std::ranges::find(kLookedUp, column) != std::end(kLookedUp); }
}  // namespace

RecordSearch::RecordSearch(const RecordModel& model, const ReferenceData& ref, QByteArray needle,
                           const std::array<bool, kRecordFieldCount>& visible)
    : m_model(model), m_ref(ref), m_needle(Cp1251Lower(needle)), m_visible(visible) {
  for (int c = 0; c < 256; ++c)
    m_lower[static_cast<size_t>(c)] = static_cast<unsigned char>(Cp1251Lower(static_cast<char>(c)));
  // The needle's byte with the fewest spellings (a space or digit has one, a letter two) is
  // looked for with memchr; more than two spellings fall back to trying every place.
  size_t fewest = 257;
  for (qsizetype k = 0; k < m_needle.size(); ++k) {
    std::vector<unsigned char> forms;
    for (int c = 0; c < 256; ++c)
      if (m_lower[static_cast<size_t>(c)] == static_cast<unsigned char>(m_needle[k]))
        forms.push_back(static_cast<unsigned char>(c));
    if (forms.size() < fewest) {
      fewest = forms.size();
      m_anchor = k;
      m_anchorForms = forms.size() <= 2 ? forms : std::vector<unsigned char>();
    }
  }
  // Every text a looked-up column can show: the classifier names, the text for a value that is
  // not in the classifier and the text of an unset passport (a set one is its stored field).
  const QByteArray missing =
      RecordColumnBytes(ref, QByteArray(), FieldIndex(RecordField::School));  // no code
  auto anyContains = [this, &missing](const auto& rows) {
    if (Contains(missing)) return true;
    for (const auto& row : rows)
      if (Contains(row.Name)) return true;
    return false;
  };
  m_lookedUpMayMatch[RecordField::Level] = anyContains(ref.EducationLevels);
  m_lookedUpMayMatch[RecordField::DocType] = anyContains(ref.DocumentTypes);
  m_lookedUpMayMatch[RecordField::School] = anyContains(ref.Schools());
  m_lookedUpMayMatch[RecordField::Pasp] =
      Contains(RecordColumnBytes(ref, QByteArray(), FieldIndex(RecordField::Pasp)));
  for (int column = 0; column < kRecordFieldCount; ++column)
    if (!m_visible[static_cast<size_t>(column)])
      m_lookedUpMayMatch[static_cast<size_t>(column)] = false;
  m_askLookedUp = std::find(m_lookedUpMayMatch.begin(), m_lookedUpMayMatch.end(), true) !=
                  m_lookedUpMayMatch.end();
}

bool RecordSearch::MatchesAt(const unsigned char* hay) const {
  const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
  for (qsizetype k = 0; k < m_needle.size(); ++k)
    if (m_lower[hay[k]] != needle[k]) return false;
  return true;
}

bool RecordSearch::Contains(QByteArrayView text) const {
  const qsizetype n = m_needle.size();
  if (n == 0 || text.size() < n) return false;
  const auto* hay = reinterpret_cast<const unsigned char*>(text.data());
  // The anchor byte may stand only in [anchor, size - n + anchor]; memchr finds its forms.
  const unsigned char* from = hay + m_anchor;
  const unsigned char* end = hay + text.size() - n + m_anchor + 1;
  if (m_anchorForms.empty()) {
    for (const unsigned char* p = from; p < end; ++p)
      if (MatchesAt(p - m_anchor)) return true;
    return false;
  }
  auto next = [end](const unsigned char* p, unsigned char form) {
    const void* hit = p < end ? std::memchr(p, form, static_cast<size_t>(end - p)) : nullptr;
    return hit ? static_cast<const unsigned char*>(hit) : end;
  };
  std::array<const unsigned char*, 2> hits = {end, end};
  for (size_t f = 0; f < m_anchorForms.size(); ++f) hits[f] = next(from, m_anchorForms[f]);
  for (;;) {
    const size_t f = hits[1] < hits[0] ? 1 : 0;
    const unsigned char* p = hits[f];
    if (p >= end) return false;
    if (MatchesAt(p - m_anchor)) return true;
    hits[f] = next(p + 1, m_anchorForms[f]);
  }
}

bool RecordSearch::LookedUpShows(int column, QByteArrayView field, const QByteArray& line) {
  // Looked up once per distinct stored value; the keys are views into the lines, which do not
  // change while the search lives.
  QHash<QByteArrayView, bool>& cache = m_looked[static_cast<size_t>(column)];
  auto it = cache.constFind(field);
  if (it == cache.cend())
    it = cache.insert(field, Contains(RecordColumnBytes(m_ref, line, column)));
  return it.value();
}

int RecordSearch::MatchingColumn(const QByteArray& line) {
  const RecordFieldViews fields = SplitRecordLineViews(line);
  for (int column = 0; column < kRecordFieldCount; ++column) {
    if (!m_visible[static_cast<size_t>(column)]) continue;
    const QByteArrayView field = fields[static_cast<size_t>(column)];
    if (IsLookedUp(column) ? LookedUpShows(column, field, line) : Contains(field)) return column;
  }
  return -1;
}

bool RecordSearch::MayMatch(const QByteArray& line) {
  if (Contains(line)) return true;
  if (!m_askLookedUp) return false;
  const RecordFieldViews fields = SplitRecordLineViews(line);
  for (const int column : kLookedUp)
    if (m_lookedUpMayMatch[static_cast<size_t>(column)] &&
        LookedUpShows(column, fields[static_cast<size_t>(column)], line))
      return true;
  return false;
}

std::optional<RecordSearch::Match> RecordSearch::FindFrom(int from) {
  if (m_needle.isEmpty()) return std::nullopt;
  const int rows = m_model.rowCount();
  int row = std::max(from, 0);
  // The first rows are looked at in display order, so a near match is found at once.
  constexpr int kDirectRows = 4096;
  const bool scanLines = rows - row > kDirectRows;
  for (const int direct = scanLines ? row + kDirectRows : rows; row < direct; ++row) {
    const QByteArray* line = m_model.LineOfRow(row);
    if (!line || !MayMatch(*line)) continue;
    if (const int column = MatchingColumn(*line); column >= 0) return Match{row, column};
  }
  if (!scanLines) return std::nullopt;
  // The rest: which lines may match, found once in file order (the order the lines lie in
  // memory), then the rows in display order.
  const QList<QByteArray>& lines = m_model.Lines();
  if (m_lineMayMatch.size() != static_cast<size_t>(lines.size())) {
    m_lineMayMatch.assign(static_cast<size_t>(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i)
      m_lineMayMatch[static_cast<size_t>(i)] = MayMatch(lines[i]);
  }
  for (; row < rows; ++row) {
    const qsizetype index = m_model.LineIndexOfRow(row);
    if (index < 0 || !m_lineMayMatch[static_cast<size_t>(index)]) continue;
    if (const int column = MatchingColumn(lines[index]); column >= 0) return Match{row, column};
  }
  return std::nullopt;
}
