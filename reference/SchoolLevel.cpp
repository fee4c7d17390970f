/*
 * Turns the institutions classifier into the year list, name lists and period label of the
 * attributes dialog, and stores the dialog's result. Nothing is kept between calls: each function
 * works from its arguments, and names stay Windows-1251 bytes up to the sort. A typed year goes
 * through YearFromText both when the list is rebuilt and on OK. ApplySchoolAttributes is the one
 * function here that changes ReferenceData, and it does so after the file is written.
 */
#include "reference/SchoolLevel.h"

#include <QHash>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/SafeFile.h"

namespace {

constexpr int kFirstYear = 1991;

QList<QByteArray> Sorted(QList<QByteArray> names) {
  RussianCollation().Sort(names);
  return names;
}

// Scans in file order, so a name carried by several rows resolves to the first of them, for the
// label and for the stored code alike.
std::optional<qsizetype> FirstRowNamed(const ReferenceData& ref, QByteArrayView name) {
  for (qsizetype i = 0; i < ref.Schools().size(); ++i)
    if (ref.Schools()[i].Name == name) return i;
  return std::nullopt;
}

}  // namespace

QStringList SchoolLevelYears(const QDate& today) {
  QStringList years;
  for (int y = kFirstYear; y <= today.year(); ++y) years.append(QString::number(y));
  return years;
}

std::optional<int> YearFromText(QStringView text) {
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  // Refuses empty text and a lone sign. Nine digits at most keep toInt within range, since
  // 999999999 is below 2147483647.
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
  return text.toInt();
}

std::optional<int> CompleteYearFromText(QStringView text) {
  // The length counts a sign too: "2005" and "+201" pass, "201" and "20055" do not.
  if (text.size() != 4) return std::nullopt;
  return YearFromText(text);
}

QList<QByteArray> SchoolNamesForYear(const ReferenceData& ref, int year) {
  QList<QByteArray> names;
  if (year < kFirstYear) {
    for (const TSchoolInfo& row : ref.Schools()) names.append(row.Name);
    return Sorted(std::move(names));
  }
  // Each day keeps at most one row per group, the last of its latest date; so a row of the
  // last day is the first day's row of its group exactly when the two share their date.
  // Codes are not trusted to tell rows apart: a repeated code may stand in two groups.
  QHash<qint32, QDate> firstDayStart;
  // Remembers which name each group had on 1 January, keyed by the group because a renamed
  // institution stays in its group.
  for (const TSchoolInfo& row : ref.SchoolsInForceOn(QDate(year, 1, 1))) {
    firstDayStart.insert(row.GroupCode, row.ValidFrom);
    names.append(row.Name);
  }
  for (const TSchoolInfo& row : ref.SchoolsInForceOn(QDate(year, 12, 31))) {
    // With names valid from 01.01.2000 and 01.07.2005 in one group, 2005 lists both, while 2006
    // finds the second on both days and lists it once.
    const auto same = firstDayStart.constFind(row.GroupCode);
    if (same != firstDayStart.cend() && *same == row.ValidFrom) continue;
    names.append(row.Name);
  }
  return Sorted(std::move(names));
}

QList<QByteArray> FilteredSchoolNamesForYear(const ReferenceData& ref, int year,
                                             QByteArrayView filter) {
  QList<QByteArray> names;
  for (const TSchoolInfo& row : ref.Schools()) {
    if (!filter.isEmpty() && !row.Name.contains(filter)) continue;
    if (year >= kFirstYear) {
      // The period is looked up by code, so rows sharing a code are judged by the same period. A
      // name starting on 01.07.2005 is dropped for 2005 here, though SchoolNamesForYear offers it.
      const std::optional<SchoolPeriod> period = ref.GetSchoolPeriod(row.Code);
      if (!period || period->start > QDate(year, 1, 1) || period->end < QDate(year, 12, 31))
        continue;
    }
    names.append(row.Name);
  }
  return Sorted(std::move(names));
}

qsizetype InitialSchoolIndex(const ReferenceData& ref, const QList<QByteArray>& names,
                             qint32 institutionCode) {
  if (names.isEmpty()) return -1;
  qsizetype chosen = 0;
  for (const TSchoolInfo& row : ref.Schools()) {
    if (row.Code != institutionCode) continue;
    const qsizetype at = names.indexOf(row.Name);
    // Later rows overwrite the choice, so the last row of this code whose name is listed decides;
    // rows that the year left out are passed over.
    if (at >= 0) chosen = at;
  }
  return chosen;
}

QString SchoolPeriodLabelCaption() { return QStringLiteral("Период выдачи документов:"); }

QString SchoolPeriodLabel(const ReferenceData& ref, QByteArrayView name) {
  const std::optional<qsizetype> first = FirstRowNamed(ref, name);
  if (!first) return SchoolPeriodLabelCaption();
  const SchoolPeriod period = ref.PeriodOfRow(*first);
  const QString format = QStringLiteral("dd.MM.yyyy");
  return QStringLiteral("Период выдачи документов: с %1 по %2")
      .arg(period.start.toString(format), period.end.toString(format));
}

QString NoSchoolInYearLabel(int year) {
  return QStringLiteral(
             "Период выдачи документов: в %1 году ни одно учреждение образования "
             "классификатора не действует")
      .arg(year);
}

Status ApplySchoolAttributes(ReferenceData& ref, const std::optional<QByteArray>& schoolName,
                             QStringView yearText) {
  const std::optional<qsizetype> found =
      schoolName ? FirstRowNamed(ref, *schoolName) : std::nullopt;
  const TSchoolInfo* row = found ? &std::as_const(ref.Schools())[*found] : nullptr;
  if (!row)
    return Error{ErrorKind::Input,
                 QStringLiteral("Выберите в списке учреждение образования, выдавшее документ. "
                                "Атрибуты не сохранены.")};
  const std::optional<int> year = YearFromText(yearText);
  if (!year)
    return Error{ErrorKind::Input,
                 QStringLiteral("Год выдачи документов \"%1\" должен быть целым числом. "
                                "Атрибуты не сохранены.")
                     .arg(yearText)};
  QByteArray content;
  for (const QByteArray& line :
       {Cp1251Text("<код учебного заведения по справочнику>"), QByteArray::number(row->Code),
        Cp1251Text("<актуальная год выдачи документов>"), QByteArray::number(*year)}) {
    content += line;
    content += "\r\n";
  }
  // The file comes first: if writing fails, the values in memory still match what is on disk.
  if (Status written = WriteFileSafely(ref.SettingsPath(QStringLiteral("Attrib.xml")), content);
      !written)
    return written;
  ref.InstitutionCode = row->Code;
  ref.IssueYear = *year;
  return Status::Ok();
}
