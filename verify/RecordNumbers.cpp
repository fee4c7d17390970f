#include "verify/RecordNumbers.h"

#include <algorithm>
#include <climits>

qint64 DayOrdinal(const QDate& date) {
  if (!date.isValid()) return LLONG_MIN;
  int year = 0;
  int month = 0;
  int day = 0;
  date.getDate(&year, &month, &day);
  return CalendarDay{year, month, day}.Ordinal();
}

SchoolYears::SchoolYears(const ReferenceData& ref, const InstitutionUpdate& update)
    : m_ref(ref), m_update(update) {
  for (qsizetype type = 0; type < ref.DocumentTypes.size(); ++type)
    m_duplicateType.push_back(update.IsDuplicateType(type) ? 1 : 0);
  // Every group's days of coming into force, in order, each once.
  QHash<qint32, QList<QDate>> groupDays;
  for (const TSchoolInfo& row : ref.Schools())
    if (row.ValidFrom.isValid()) groupDays[row.GroupCode].append(row.ValidFrom);
  for (QList<QDate>& days : groupDays) {
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
  }
  constexpr qint32 kTableCodes = 1 << 20;
  QHash<qint32, bool> seen;
  for (const TSchoolInfo& row : ref.Schools()) {
    // A code's first row names its group, as the look-ups of the classifier take it.
    if (seen.contains(row.Code)) continue;
    seen.insert(row.Code, true);
    const SchoolPeriod* period = update.PeriodOf(row.Code);
    if (!period) continue;
    const Period found = Of(ref, row.Code, row.GroupCode, *period, groupDays);
    if (row.Code < 0 || row.Code >= kTableCodes) {
      m_large.insert(row.Code, found);
      continue;
    }
    const auto code = static_cast<size_t>(row.Code);
    if (code >= m_slot.size()) m_slot.resize(code + 1, -1);
    m_slot[code] = static_cast<qint32>(m_periods.size());
    m_periods.push_back(found);
  }
}

SchoolYears::Period SchoolYears::Of(const ReferenceData& ref, qint32 code, qint32 group,
                                    const SchoolPeriod& period,
                                    const QHash<qint32, QList<QDate>>& groupDays) {
  Period out{&period, DayOrdinal(period.start), DayOrdinal(period.end), period.start.year(),
             period.end.year()};
  // The name in force on a day depends only on which of the group's days come before it, so
  // it is asked once for each stretch between two of them.
  const QList<QDate> days = groupDays.value(group);
  out.code = code;
  constexpr qsizetype kMostDays = 256;
  if (days.size() > kMostDays) {
    out.stepsCount = -1;
    return out;
  }
  out.stepsFrom = static_cast<qint32>(m_steps.size());
  out.stepsCount = static_cast<qint32>(days.size());
  out.before = days.isEmpty() ? ref.GetSchoolOnDate(code, QDate(2000, 1, 1))
                              : ref.GetSchoolOnDate(code, days.front());
  for (const QDate& day : days)
    m_steps.push_back({DayOrdinal(day), ref.GetSchoolOnDate(code, day.addDays(1))});
  return out;
}

const SchoolYears::Period* SchoolYears::FindLarge(qint32 code) const {
  const auto found = m_large.constFind(code);
  return found == m_large.cend() ? nullptr : &*found;
}
