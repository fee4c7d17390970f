#include "reference/SchoolCorrection.h"

#include <QSet>

#include "reference/ReferenceData.h"

SchoolCorrection::SchoolCorrection(const ReferenceData& ref) : m_ref(ref) {}

void SchoolCorrection::InitSchoolsList(const QDate& date) {
  m_schoolListDate = date;
  Fill({});
}

void SchoolCorrection::ApplyFilter(QByteArrayView filter) { Fill(filter); }

void SchoolCorrection::Fill(QByteArrayView filter) {
  m_names.clear();
  QSet<QByteArray> seen;
  for (const TSchoolInfo& row : m_ref.Schools()) {
    const std::optional<SchoolPeriod> period = m_ref.GetSchoolPeriod(row.Code);
    if (!period || !(period->start <= m_schoolListDate && m_schoolListDate <= period->end))
      continue;
    if (!filter.isEmpty() && !QByteArrayView(row.Name).contains(filter)) continue;
    // A sorted drop-down would show two rows of one name as two equal entries; one is
    // enough, since "Заменить" resolves a name, not a row.
    if (seen.contains(row.Name)) continue;
    seen.insert(row.Name);
    m_names.append(row.Name);
  }
  m_collation.Sort(m_names);
}

std::optional<qint32> SchoolCorrection::Replace(QByteArrayView selectedName) const {
  qint32 newSchoolCode = -1;
  for (const TSchoolInfo& row : m_ref.Schools())
    if (row.Name == selectedName) newSchoolCode = row.Code;
  if (newSchoolCode >= 0) return newSchoolCode;
  return std::nullopt;
}
