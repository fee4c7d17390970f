#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <optional>
#include <vector>

#include "core/RecordLine.h"
#include "files/DiplomFile.h"
#include "reference/ReferenceData.h"

// The numbers a record's check reads from its fields, each read once and without a QDate or
// an allocation: the same answers as the readers the refill and the entry dialog use, in a
// form that a million records read quickly.

// A day of the calendar as three numbers.
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
  // A number that orders days as their dates are ordered.
  qint64 Ordinal() const { return static_cast<qint64>(year) * 10000 + month * 100 + day; }
};

// True when QDate(year, month, day) is a valid date (the proleptic Gregorian calendar).
bool IsCalendarDay(int year, int month, int day);
// What ParseIssueDate reads from a dd.mm.yyyy text, as numbers.
std::optional<CalendarDay> ReadIssueDay(QByteArrayView text);
// CalendarDay::Ordinal of a valid date; below every day's for an invalid one, which QDate
// orders before every valid date.
qint64 DayOrdinal(const QDate& date);

// ParseDecimal's answer, short texts of digits read inline.
inline std::optional<qint64> ReadDecimal(QByteArrayView text) {
  const qsizetype n = text.size();
  if (n > 0 && n <= 9) {
    qint64 value = 0;
    for (const char c : text) {
      const auto digit = static_cast<unsigned>(c - '0');
      if (digit > 9) return ParseDecimal(text);
      value = value * 10 + digit;
    }
    return value;
  }
  return ParseDecimal(text);
}

// The numbers of one record.
struct RecordNumbers {
  std::optional<qint64> level;
  std::optional<qint64> type;
  std::optional<qint64> school;
  int startYear = 0;  // YearValue of the years of entry and completion
  int stopYear = 0;
  // Both years are four digits, the form in which YearValue and ParseDecimal agree.
  bool fourDigitYears = false;
  std::optional<CalendarDay> issued;
};
RecordNumbers ReadRecordNumbers(const RecordFieldViews& f);

// The periods of the institution codes, found by the code itself for small codes, with the
// update's question asked over numbers already read.
class SchoolYears {
 public:
  // One code's period and its bounds as ordinals and years.
  struct Period {
    const SchoolPeriod* period = nullptr;
    qint64 first = 0;
    qint64 last = 0;
    int firstYear = 0;
    int lastYear = 0;
  };

  SchoolYears(const ReferenceData& ref, const InstitutionUpdate& update);
  // The period of a code, or nullptr when no row carries it (as InstitutionUpdate::PeriodOf).
  const Period* Find(qint32 code) const {
    if (code >= 0 && static_cast<size_t>(code) < m_slot.size()) {
      const qint32 slot = m_slot[static_cast<size_t>(code)];
      return slot < 0 ? nullptr : &m_periods[static_cast<size_t>(slot)];
    }
    return FindLarge(code);
  }
  // InstitutionUpdate::MovedSchool's answer for a record whose numbers are `numbers`: most
  // records are settled by their years alone, the others asked of the update.
  std::optional<qint32> MovedSchool(const RecordFieldViews& f, const RecordNumbers& numbers,
                                    QHash<quint64, qint32>& onDate) const;

 private:
  const Period* FindLarge(qint32 code) const;
  Period Of(const SchoolPeriod& period) const;

  const InstitutionUpdate& m_update;
  qsizetype m_typeCount;
  std::vector<qint32> m_slot;  // by code: the code's place in m_periods, -1 for none
  std::vector<Period> m_periods;
  QHash<qint32, Period> m_large;  // codes beyond the table
};
