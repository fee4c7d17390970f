#include "ui/RecordSearch.h"

#include <QHash>
#include <algorithm>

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

bool RecordSearch::Contains(QByteArrayView text) const {
  const qsizetype n = m_needle.size();
  if (n == 0 || text.size() < n) return false;
  const auto* hay = reinterpret_cast<const unsigned char*>(text.data());
  const auto* needle = reinterpret_cast<const unsigned char*>(m_needle.constData());
  for (qsizetype start = 0; start + n <= text.size(); ++start) {
    if (m_lower[hay[start]] != needle[0]) continue;
    qsizetype k = 1;
    while (k < n && m_lower[hay[start + k]] == needle[k]) ++k;
    if (k == n) return true;
  }
  return false;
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
  for (int row = std::max(from, 0); row < rows; ++row) {
    const QByteArray* line = m_model.LineOfRow(row);
    if (!line || (!askLookedUp && !Contains(*line))) continue;
    const int column = MatchingColumn(*line, looked);
    if (column >= 0) return Match{row, column};
  }
  return std::nullopt;
}
