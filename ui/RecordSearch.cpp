#include "ui/RecordSearch.h"

#include <QHash>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "files/RecordDisplay.h"
#include "ui/RecordModel.h"

RecordSearch::RecordSearch(const RecordModel& model, const ReferenceData& ref, QByteArray needle,
                           const std::array<bool, 16>& visible)
    : m_model(model), m_ref(ref), m_needle(Cp1251Lower(needle)), m_visible(visible) {
  for (int c = 0; c < 256; ++c)
    m_lower[static_cast<size_t>(c)] = static_cast<unsigned char>(Cp1251Lower(static_cast<char>(c)));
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

std::optional<RecordSearch::Match> RecordSearch::FindFrom(int from) {
  if (m_needle.isEmpty()) return std::nullopt;
  // Whether a looked-up column's shown text matches, per distinct stored value.
  // Keys are views into the lines, which do not change during the search.
  std::array<QHash<QByteArrayView, bool>, kRecordFieldCount> looked;
  const int rows = m_model.rowCount();
  for (int row = std::max(from, 0); row < rows; ++row) {
    const QByteArray* line = m_model.LineOfRow(row);
    if (!line) continue;
    const RecordFieldViews fields = SplitRecordLineViews(*line);
    for (int column = 0; column < kRecordFieldCount; ++column) {
      if (!m_visible[static_cast<size_t>(column)]) continue;
      const QByteArrayView field = fields[static_cast<size_t>(column)];
      bool found = false;
      if (column == Level || column == DocType || column == Pasp || column == School) {
        QHash<QByteArrayView, bool>& cache = looked[static_cast<size_t>(column)];
        auto it = cache.constFind(field);
        if (it == cache.cend())
          it = cache.insert(field, Contains(RecordColumnBytes(m_ref, *line, column)));
        found = it.value();
      } else {
        found = Contains(field);
      }
      if (found) return Match{row, column};
    }
  }
  return std::nullopt;
}
