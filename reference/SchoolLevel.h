#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/Result.h"
#include "reference/ReferenceData.h"

// The logic of the institution attributes dialog: which years and institution names it offers,
// the period shown for a name, and writing the attributes file on OK. The window only shows
// what these functions return.

// The year list for the clock's date: "1991" … the current year, ascending; empty before 1991.
QStringList SchoolLevelYears(const QDate& today);

// A year text read as a whole number (an optional sign and digits, nothing else), or nullopt.
std::optional<int> YearFromText(QStringView text);
// The year when the text is exactly four characters that form a whole number: the test a
// typed year passes before the list is rebuilt.
std::optional<int> CompleteYearFromText(QStringView text);

// The names offered for year Y, sorted alphabetically: every row when Y is before 1991, else
// every row in force on 01.01.Y or on 31.12.Y (each row once, equal names of two rows twice).
QList<QByteArray> SchoolNamesForYear(const ReferenceData& ref, int year);
// The names "Фильтр" offers: rows whose name was in force for the whole year Y (every row
// before 1991) and contains `filter` (case-sensitive; an empty filter matches every name).
QList<QByteArray> FilteredSchoolNamesForYear(const ReferenceData& ref, int year,
                                             QByteArrayView filter);

// The entry to select at opening in `names`: the last entry whose text equals the name of a
// row carrying `institutionCode`, else the first entry; -1 for an empty list.
qsizetype InitialSchoolIndex(const ReferenceData& ref, const QList<QByteArray>& names,
                             qint32 institutionCode);

// "Период выдачи документов: с dd.mm.yyyy по dd.mm.yyyy" for the first row carrying `name`.
QString SchoolPeriodLabel(const ReferenceData& ref, QByteArrayView name);
// The label when no institution is in force in `year`.
QString NoSchoolInYearLabel(int year);
// The label's text before any name is chosen.
QString SchoolPeriodLabelCaption();

// OK: writes the attributes file (the code of the first row named `schoolName`, the year as
// typed) safely and then sets InstitutionCode and IssueYear. Refuses, with the file and the
// values unchanged, when no institution is chosen or the year is not a whole number.
Status ApplySchoolAttributes(ReferenceData& ref, const std::optional<QByteArray>& schoolName,
                             QStringView yearText);
