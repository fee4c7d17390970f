#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/RecordLine.h"
#include "editing/RecordValidation.h"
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
inline bool IsCalendarDay(int year, int month, int day) {
  // Years before the first are rare enough to leave to QDate itself.
  if (year < 1) return QDate(year, month, day).isValid();
  if (month < 1 || month > 12 || day < 1) return false;
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month != 2) return day <= kDays[month - 1];
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= (leap ? 29 : 28);
}

// The value of a digit, or a value above 9 for any other byte.
inline unsigned DigitValue(char c) { return static_cast<unsigned>(c - '0'); }

// Four bytes of a text as one word, the first in the lowest bits.
inline quint32 FourBytes(const char* p) {
  quint32 word;
  std::memcpy(&word, p, 4);
  return qFromLittleEndian(word);
}
// True when the four bytes of `word` are all digits: none has its top bit, none is above '9'
// (adding 0x46 sets the top bit of those), none below '0' (taking 0x30 from the byte with its
// top bit set clears it for those).
inline bool FourDigits(quint32 word) {
  constexpr quint32 kTop = 0x80808080u;
  return ((word | (word + 0x46464646u) | ~((word | kTop) - 0x30303030u)) & kTop) == 0;
}
// The two two-digit numbers of four digits: the first pair's in the lowest byte, the second's
// in the third.
inline quint32 DigitPairs(quint32 digits) {
  const quint32 d = digits - 0x30303030u;
  return d * 10 + (d >> 8);
}
// The number four digits write.
inline int FourDigitNumber(quint32 digits) {
  const quint32 pairs = DigitPairs(digits);
  return static_cast<int>((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF));
}

// What ParseIssueDate reads from a dd.mm.yyyy text, as numbers.
inline std::optional<CalendarDay> ReadIssueDay(QByteArrayView text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  const char* p = text.data();
  // Day and month as one word, the year as another. A sign is no date either: ParseDecimal
  // reads "-0" as zero, no day, month or year.
  const quint32 dayMonth = (FourBytes(p) & 0xFFFF) | FourBytes(p + 3) << 16;
  const quint32 year = FourBytes(p + 6);
  if (!FourDigits(dayMonth) || !FourDigits(year)) return std::nullopt;
  const quint32 pairs = DigitPairs(dayMonth);
  const CalendarDay day{FourDigitNumber(year), static_cast<int>(pairs >> 16 & 0xFF),
                        static_cast<int>(pairs & 0xFF)};
  if (!IsCalendarDay(day.year, day.month, day.day)) return std::nullopt;
  return day;
}
// CalendarDay::Ordinal of a valid date; below every day's for an invalid one, which QDate
// orders before every valid date.
qint64 DayOrdinal(const QDate& date);

// ParseDecimal's answer, short texts of digits read inline.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline std::optional<qint64>
ReadDecimal(QByteArrayView text) {
  const qsizetype n = text.size();
  // Levels and types are one digit.
  if (n == 1 && DigitValue(text[0]) <= 9) return DigitValue(text[0]);
  if (n > 0 && n <= 9) {
    qint64 value = 0;
    for (const char c : text) {
      const unsigned digit = DigitValue(c);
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
inline RecordNumbers ReadRecordNumbers(const RecordFieldViews& f) {
  using enum RecordField;
  RecordNumbers n;
  n.level = ReadDecimal(f[Level]);
  n.type = ReadDecimal(f[DocType]);
  n.school = ReadDecimal(f[School]);
  const QByteArrayView start = f[Start];
  const QByteArrayView stop = f[Stop];
  if (start.size() == 4 && stop.size() == 4) {
    const quint32 a = FourBytes(start.data());
    const quint32 b = FourBytes(stop.data());
    n.fourDigitYears = FourDigits(a) && FourDigits(b);
    if (n.fourDigitYears) {
      n.startYear = FourDigitNumber(a);
      n.stopYear = FourDigitNumber(b);
    }
  }
  if (!n.fourDigitYears) {
    n.startYear = YearValue(start);
    n.stopYear = YearValue(stop);
  }
  n.issued = ReadIssueDay(f[Create]);
  return n;
}

// The periods of the institution codes, found by the code itself for small codes, with the
// update's question asked over numbers already read.
class SchoolYears {
 public:
  // One code's period and its bounds as ordinals and years; the name of its group in force on
  // a day (GetSchoolOnDate) as steps: `before` up to the first step's day, each step's
  // school after its day. A group of very many days has no steps (stepsCount -1): its codes
  // are asked of the classifier day by day, so that the table is never slow to make.
  struct Period {
    const SchoolPeriod* period = nullptr;
    qint64 first = 0;
    qint64 last = 0;
    int firstYear = 0;
    int lastYear = 0;
    qint32 before = -1;
    qint32 stepsFrom = 0;
    qint32 stepsCount = 0;
    qint32 code = 0;
  };
  struct Step {
    qint64 day;     // the ordinal of a day on which a name of the group comes into force
    qint32 school;  // GetSchoolOnDate on the days after it, up to the next step's day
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
  // ReferenceData::GetSchoolOnDate(code, day) for the code of `period`.
  qint32 SchoolOnDay(const Period& period, const CalendarDay& day) const {
    if (period.stepsCount < 0)
      return m_ref.GetSchoolOnDate(period.code, QDate(day.year, day.month, day.day));
    qint32 school = period.before;
    const qint64 ordinal = day.Ordinal();
    const Step* step = m_steps.data() + period.stepsFrom;
    for (const Step* end = step + period.stepsCount; step != end && ordinal > step->day; ++step)
      school = step->school;
    return school;
  }
  // InstitutionUpdate::MovedSchool's answer for a record whose numbers are `numbers`, from the
  // numbers; a record whose years are written otherwise is asked of the update.
  std::optional<qint32> MovedSchool(const RecordFieldViews& f, const RecordNumbers& numbers,
                                    QHash<quint64, qint32>& onDate) const {
    const qint64 moved = MovedCode(f, numbers, onDate);
    if (moved == kKeepsCode) return std::nullopt;
    return static_cast<qint32>(moved);
  }
  // MovedSchool's answer as a number: the code the record moves to, or kKeepsCode (no code)
  // when it keeps its own; a plain number, which a caller keeps in a register.
  static constexpr qint64 kKeepsCode = qint64{INT32_MIN} - 1;
  qint64 MovedCode(const RecordFieldViews& f, const RecordNumbers& numbers,
                   QHash<quint64, qint32>& onDate) const {
    // The update's questions in its order, over the numbers read: a record before 1991, of a
    // type that may be a duplicate, of a code without a period, finished within its name's
    // years or without a date of issue keeps its code; the others take the name in force on
    // the day of issue, if any.
    if (!numbers.fourDigitYears) {
      const std::optional<qint32> moved = m_update.MovedSchool(f, onDate);
      return moved ? qint64{*moved} : kKeepsCode;
    }
    if (numbers.startYear < 1991 || numbers.stopYear < 1991) return kKeepsCode;
    const std::optional<qint64> type = numbers.type;
    if (!type || *type < 0 || *type >= static_cast<qint64>(m_duplicateType.size()) ||
        m_duplicateType[static_cast<size_t>(*type)])
      return kKeepsCode;
    const std::optional<qint64> code = numbers.school;
    if (!code || *code < INT32_MIN || *code > INT32_MAX) return kKeepsCode;
    const Period* period = Find(static_cast<qint32>(*code));
    if (!period) return kKeepsCode;
    if (period->firstYear <= numbers.stopYear && period->lastYear >= numbers.stopYear)
      return kKeepsCode;
    if (!numbers.issued) return kKeepsCode;
    const qint32 moved = SchoolOnDay(*period, *numbers.issued);
    if (moved == -1) return kKeepsCode;
    return moved;
  }

 private:
  const Period* FindLarge(qint32 code) const;
  Period Of(const ReferenceData& ref, qint32 code, qint32 group, const SchoolPeriod& period,
            const QHash<qint32, QList<QDate>>& groupDays);

  const ReferenceData& m_ref;
  const InstitutionUpdate& m_update;
  std::vector<char> m_duplicateType;  // InstitutionUpdate::IsDuplicateType of every type
  std::vector<qint32> m_slot;         // by code: the code's place in m_periods, -1 for none
  std::vector<Period> m_periods;
  std::vector<Step> m_steps;
  QHash<qint32, Period> m_large;  // codes beyond the table
};
