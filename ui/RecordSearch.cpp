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
bool IsLookedUp(int column) {
  return column == Level || column == DocType || column == Pasp || column == School;
}
}  // namespace

RecordSearch::RecordSearch(const RecordModel& model, const ReferenceData& ref, QByteArray needle,
                           const std::array<bool, 16>& visible)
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
  const QByteArray missing = RecordColumnBytes(ref, QByteArray(), School);  // no code
  auto anyContains = [this, &missing](const auto& rows) {
    if (Contains(missing)) return true;
    for (const auto& row : rows)
      if (Contains(row.Name)) return true;
    return false;
  };
  m_lookedUpMayMatch[Level] = anyContains(ref.EducationLevels);
  m_lookedUpMayMatch[DocType] = anyContains(ref.DocumentTypes);
  m_lookedUpMayMatch[School] = anyContains(ref.Schools);
  m_lookedUpMayMatch[Pasp] = Contains(RecordColumnBytes(ref, QByteArray(), Pasp));
  for (int column = 0; column < kRecordFieldCount; ++column)
    if (!m_visible[static_cast<size_t>(column)])
      m_lookedUpMayMatch[static_cast<size_t>(column)] = false;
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

int RecordSearch::MatchingColumn(const QByteArray& line,
                                 std::array<QHash<QByteArrayView, bool>, 16>& looked) const {
  const RecordFieldViews fields = SplitRecordLineViews(line);
  for (int column = 0; column < kRecordFieldCount; ++column) {
    if (!m_visible[static_cast<size_t>(column)]) continue;
    const QByteArrayView field = fields[static_cast<size_t>(column)];
    bool found = false;
    if (IsLookedUp(column)) {
      // Looked up once per distinct stored value; the keys are views into the lines, which
      // do not change during the search.
      QHash<QByteArrayView, bool>& cache = looked[static_cast<size_t>(column)];
      auto it = cache.constFind(field);
      if (it == cache.cend())
        it = cache.insert(field, Contains(RecordColumnBytes(m_ref, line, column)));
      found = it.value();
    } else {
      found = Contains(field);
    }
    if (found) return column;
  }
  return -1;
}

std::optional<RecordSearch::Match> RecordSearch::FindFrom(int from) {
  if (m_needle.isEmpty()) return std::nullopt;
  // A plain column's text is its field, so a row can match in one only when its whole line
  // holds the needle; the looked-up columns are asked only when they can show it at all.
  const bool askLookedUp = std::find(m_lookedUpMayMatch.begin(), m_lookedUpMayMatch.end(), true) !=
                           m_lookedUpMayMatch.end();
  std::array<QHash<QByteArrayView, bool>, kRecordFieldCount> looked;
  const int rows = m_model.rowCount();
  int row = std::max(from, 0);
  auto matchOfRow = [&](const QByteArray& line) -> std::optional<Match> {
    const int column = MatchingColumn(line, looked);
    if (column >= 0) return Match{row, column};
    return std::nullopt;
  };
  // The first rows are looked at in display order, so a near match is found at once.
  constexpr int kDirectRows = 4096;
  const bool scanLines = !askLookedUp && rows - row > kDirectRows;
  for (const int direct = scanLines ? row + kDirectRows : rows; row < direct; ++row) {
    const QByteArray* line = m_model.LineOfRow(row);
    if (!line || (!askLookedUp && !Contains(*line))) continue;
    if (auto match = matchOfRow(*line)) return match;
  }
  if (!scanLines) return std::nullopt;
  // The rest: which lines hold the needle, found once in file order (the order the lines lie
  // in memory), then the rows in display order.
  const QList<QByteArray>& lines = m_model.Lines();
  if (m_lineHolds.size() != static_cast<size_t>(lines.size())) {
    m_lineHolds.assign(static_cast<size_t>(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i)
      m_lineHolds[static_cast<size_t>(i)] = Contains(lines[i]);
  }
  for (; row < rows; ++row) {
    const qsizetype index = m_model.LineIndexOfRow(row);
    if (index < 0 || !m_lineHolds[static_cast<size_t>(index)]) continue;
    if (auto match = matchOfRow(lines[index])) return match;
  }
  return std::nullopt;
}
