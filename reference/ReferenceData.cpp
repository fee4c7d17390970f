/*
 * Answers look-ups over classifier tables held in memory and cleans text fields. SetSchools stores
 * the institution rows and rebuilds the hashes over them, which the look-ups by code, name and
 * date rely on. A date look-up goes from a code to its first row, from there to the row's group,
 * and then searches the group's date-sorted rows by bisection. Document types have a lenient
 * look-up, which falls back to position 0, and a strict one, which warns through the host and
 * returns -1.
 */
#include "reference/ReferenceData.h"

#include <QFileInfo>
#include <algorithm>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "reference/SettingsFiles.h"

namespace {

// The date before every real date: the starting candidate of GetSchoolOnDate.
QDate BeforeEveryDate() { return QDate(1899, 12, 29); }

// Position of the first entry whose name equals `name` exactly, or -1.
int FirstWithName(const QList<TClassifier>& entries, QByteArrayView name) {
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (entries[i].Name == name) return static_cast<int>(i);
  return -1;
}

// The warning of the strict look-ups: four lines joined by LF CR.
QString BadFieldMessage(const QString& fieldTitle, QByteArrayView value) {
  return QStringLiteral("Внимание!") + MessageLineBreak() +
         QStringLiteral("Обнаружен документ с некорректным полем \"") + fieldTitle +
         QStringLiteral("\"") + MessageLineBreak() + QStringLiteral("(значение = \"") +
         FromCp1251(value) + QStringLiteral("\")") + MessageLineBreak() +
         QStringLiteral("Проверьте загружаемый файл");
}

}  // namespace

QDate OpenPeriodEnd() { return QDate(2100, 1, 1); }

ReferenceData::ReferenceData(QString programFolder, QString filesFolder)
    : ProgramFolder(std::move(programFolder)), FilesDir(std::move(filesFolder)) {
  // Reads the member, not the parameter `programFolder`, which has already been moved from.
  if (FilesDir.isEmpty()) FilesDir = ProgramFolder + QStringLiteral("/Files");
  ColumnVisible.fill(true);
}

QString ReferenceData::SettingsPath(const QString& ownName) const {
  return FilesDir + QLatin1Char('/') + QLatin1String(SettingsPrefix) + ownName;
}

// When the file is absent, or the path is a folder, the user has already been told by the time
// nullopt comes back.
std::optional<QString> ReferenceData::FindSettingsFile(const QString& ownName, Host& host) const {
  const QString path = SettingsPath(ownName);
  if (QFileInfo(path).isFile()) return path;
  host.Message(SettingsFileMissingText(ownName));
  return std::nullopt;
}

// The hashes hold positions in m_schools, so they are valid only for the list they were built from
// and are cleared first.
void ReferenceData::BuildIndex() {
  m_firstRowOfCode.clear();
  m_rowsOfGroup.clear();
  m_codeOfName.clear();
  m_firstRowOfCode.reserve(m_schools.size());
  m_codeOfName.reserve(m_schools.size());
  for (qsizetype i = 0; i < m_schools.size(); ++i) {
    const TSchoolInfo& row = m_schools[i];
    // QHash::insert would replace an earlier entry, so the test keeps the first row: with code 7
    // at rows 3 and 9, row 3 stays. Names follow the same rule.
    if (!m_firstRowOfCode.contains(row.Code)) m_firstRowOfCode.insert(row.Code, i);
    if (!m_codeOfName.contains(row.Name)) m_codeOfName.insert(row.Name, row.Code);
    m_rowsOfGroup[row.GroupCode].append(i);
  }
  // A group's rows by date; rows of one date keep their file order.
  for (auto it = m_rowsOfGroup.begin(); it != m_rowsOfGroup.end(); ++it) {
    // The sort must be stable: GetSchoolOnDate takes the first of equal dates and SchoolsInForceOn
    // the last, both meaning file order.
    std::stable_sort(it->begin(), it->end(), [this](qsizetype a, qsizetype b) {
      return m_schools[a].ValidFrom < m_schools[b].ValidFrom;
    });
  }
}

void ReferenceData::SetSchools(QList<TSchoolInfo> rows) {
  // The rows must be in place before the index is built, since BuildIndex reads them from the
  // member.
  m_schools = std::move(rows);
  BuildIndex();
}

std::optional<qsizetype> ReferenceData::FirstRowOfCode(qint32 code) const {
  const auto it = m_firstRowOfCode.constFind(code);
  if (it == m_firstRowOfCode.cend()) return std::nullopt;
  return *it;
}

QList<qsizetype> ReferenceData::GroupRowsByDate(qint32 groupCode) const {
  // An unknown group gives an empty list, which the searches below handle as "no row found".
  return m_rowsOfGroup.value(groupCode);
}

QByteArray ReferenceData::GetSchoolName(qint32 code) const {
  if (const auto row = FirstRowOfCode(code)) return m_schools[*row].Name;
  return Cp1251NotInClassifier();
}

QByteArray ReferenceData::Cp1251NotInClassifier() {
  static const QByteArray text = Cp1251Text("Нет в классификаторе.");
  return text;
}

// Matches the exact bytes of the name. Where several rows share it, the code of the first one in
// the list is returned; -1 means no row has it.
qint32 ReferenceData::GetSchoolCode(QByteArrayView name) const {
  return m_codeOfName.value(name.toByteArray(), -1);
}

std::optional<SchoolPeriod> ReferenceData::GetSchoolPeriod(qint32 code) const {
  const auto found = FirstRowOfCode(code);
  if (!found) return std::nullopt;
  return PeriodOfRow(*found);
}

SchoolPeriod ReferenceData::PeriodOfRow(qsizetype index) const {
  const TSchoolInfo& row = m_schools[index];
  SchoolPeriod period{row.ValidFrom, OpenPeriodEnd()};
  // The earliest later name of the group, if it starts before the open end.
  const QList<qsizetype> rows = GroupRowsByDate(row.GroupCode);
  // upper_bound passes over rows of the same date, so a period never ends on its own start. With
  // rows dated 2000, 2005, 2005 and 2011, either 2005 row ends in 2011 and the 2000 row ends in
  // 2005.
  const auto next =
      std::upper_bound(rows.begin(), rows.end(), row.ValidFrom,
                       [this](const QDate& d, qsizetype r) { return d < m_schools[r].ValidFrom; });
  if (next != rows.end() && m_schools[*next].ValidFrom < period.end)
    period.end = m_schools[*next].ValidFrom;
  return period;
}

// The match is strictly before `date`, while SchoolsInForceOn includes the day itself. With names
// starting on 2000-01-01 and 2005-09-01, asking for 2005-09-01 gives the first name here and the
// second one there.
qint32 ReferenceData::GetSchoolOnDate(qint32 code, const QDate& date) const {
  const auto found = FirstRowOfCode(code);
  if (!found) return -1;
  const QList<qsizetype> rows = GroupRowsByDate(m_schools[*found].GroupCode);
  // The first row dated on or after `date`; the one before it has the latest date before it.
  const auto atOrAfter =
      std::lower_bound(rows.begin(), rows.end(), date,
                       [this](qsizetype r, const QDate& d) { return m_schools[r].ValidFrom < d; });
  // No row is dated before `date`. The return also protects the step back below, which needs an
  // element in front of `atOrAfter`.
  if (atOrAfter == rows.begin()) return -1;
  const QDate latest = m_schools[*(atOrAfter - 1)].ValidFrom;
  if (!(latest > BeforeEveryDate())) return -1;
  // Of the rows of that date, the first in the file.
  const auto first =
      std::lower_bound(rows.begin(), atOrAfter, latest,
                       [this](qsizetype r, const QDate& d) { return m_schools[r].ValidFrom < d; });
  return m_schools[*first].Code;
}

QList<TSchoolInfo> ReferenceData::SchoolsInForceOn(const QDate& date) const {
  QList<qint32> groups;
  QHash<qint32, bool> seen;
  for (const TSchoolInfo& row : m_schools)
    if (!seen.contains(row.GroupCode)) {
      seen.insert(row.GroupCode, true);
      groups.append(row.GroupCode);
    }
  QList<qsizetype> kept;
  for (qint32 group : groups) {
    const QList<qsizetype> rows = GroupRowsByDate(group);
    // The last row dated on or before `date`: the latest date, the last of equal dates.
    const auto after = std::upper_bound(
        rows.begin(), rows.end(), date,
        [this](const QDate& d, qsizetype r) { return d < m_schools[r].ValidFrom; });
    // A group whose rows all start after `date` adds nothing to the result.
    if (after != rows.begin()) kept.append(*(after - 1));
  }
  // The rows were gathered group by group; sorting their positions restores the order of
  // m_schools.
  std::sort(kept.begin(), kept.end());
  QList<TSchoolInfo> result;
  result.reserve(kept.size());
  for (qsizetype r : kept) result.append(m_schools[r]);
  return result;
}

// Tries the current names, then the decimal forms, then the older names; anything else gives 0, so
// the caller cannot tell an unknown text from a real position 0. "20" gives 20, while "21" and
// "07", unless they are names in the table, end as 0. A decimal position is not checked against
// the size of the table.
int ReferenceData::GetDocTypeIndex(QByteArrayView text) const {
  const int current = FirstWithName(DocumentTypes, text);
  if (current >= 0) return current;
  // The decimal forms "0" … "20", without sign, leading zeros or spaces.
  const auto digit = [&](qsizetype i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() == 1 && digit(0)) return text[0] - '0';
  if (text.size() == 2 && digit(0) && digit(1) && text[0] != '0') {
    const int n = (text[0] - '0') * 10 + (text[1] - '0');
    if (n <= 20) return n;
  }
  // The names older register files use.
  static const struct {
    QByteArray name;
    int position;
  } kOlderNames[] = {
      {ToCp1251(u"Диплом аспиранта").value_or(QByteArray()), 8},
      {ToCp1251(u"Диплом магистра").value_or(QByteArray()), 10},
      {ToCp1251(u"Дубликат диплома").value_or(QByteArray()), 1},
      {ToCp1251(u"Диплом с отличием").value_or(QByteArray()), 2},
  };
  for (const auto& older : kOlderNames)
    if (text == older.name) return older.position;
  return 0;
}

QByteArray ReferenceData::GetDocTypeName(QByteArrayView text) const {
  // A position beyond the table yields an empty name.
  return DocTypeName(GetDocTypeIndex(text)).value_or(QByteArray());
}

int ReferenceData::FindLevelIndex(QByteArrayView name, Host& host) const {
  const int position = FirstWithName(EducationLevels, name);
  if (position < 0) host.Message(BadFieldMessage(QStringLiteral("Уровень образования"), name));
  return position;
}

// Accepts only a current name: decimal forms and older names that GetDocTypeIndex understands are
// refused here with the warning.
int ReferenceData::FindDocTypeIndex(QByteArrayView name, Host& host) const {
  const int position = FirstWithName(DocumentTypes, name);
  if (position < 0) host.Message(BadFieldMessage(QStringLiteral("Тип документа"), name));
  return position;
}

std::optional<QByteArray> ReferenceData::LevelName(int position) const {
  if (position < 0 || position >= EducationLevels.size()) return std::nullopt;
  return EducationLevels[position].Name;
}

std::optional<QByteArray> ReferenceData::DocTypeName(int position) const {
  if (position < 0 || position >= DocumentTypes.size()) return std::nullopt;
  return DocumentTypes[position].Name;
}

// For example, `Минск , "БГУ" .` loses its quotes, then the spaces before the comma and the full
// stop, giving `Минск, БГУ.`; with `capitalise` it ends as `Минск, бгу.`.
QByteArray NormalizeText(QByteArray text, bool capitalise) {
  if (text.isEmpty() || text == "-") return text;
  // Each pattern in turn, deleting the first character of its first occurrence while it
  // occurs; done here in one pass per pattern.
  text.removeIf([](char c) { return c == '/' || c == '"' || c == '!' || c == ':'; });
  for (char mark : {',', '.'}) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : std::as_const(text)) {
      if (c == mark)
        while (out.endsWith(' ')) out.chop(1);
      out.append(c);
    }
    text = out;
  }
  {
    // Runs of spaces are collapsed only after the marks are removed, because a removal can create
    // one: "a / b" first becomes "a  b" and only here "a b".
    QByteArray out;
    out.reserve(text.size());
    for (char c : std::as_const(text))
      if (!(c == ' ' && out.endsWith(' '))) out.append(c);
    text = out;
  }
  if (text.isEmpty()) return text;
  // After the collapse at most one space is left at either end, so removing one character is
  // enough. A text of a single space becomes empty here, hence the test before back() is called.
  if (text.front() == ' ') text.remove(0, 1);
  if (text.isEmpty()) return text;
  if (text.back() == ' ') text.chop(1);
  if (text.isEmpty()) return text;
  if (capitalise) {
    text = Cp1251Lower(text);
    text[0] = Cp1251Upper(text[0]);
  }
  return text;
}

char FilterNameChar(char c) {
  // Where char is signed, Cyrillic bytes are negative and the comparison with 0xC0 would fail
  // without this cast.
  const auto u = static_cast<unsigned char>(c);
  if (c == ' ' || c == '\'' || c == '-') return c;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return c;
  if (u >= 0xC0) return c;  // А–Я, а–я
  // These letters lie below 0xC0 in Windows-1251, outside the range tested above, so they are
  // listed one by one.
  switch (u) {
    case 0xA8:  // Ё
    case 0xB8:  // ё
    case 0xA1:  // Ў
    case 0xA2:  // ў
    case 0xB2:  // І
    case 0xB3:  // і
      return c;
    default:
      // The zero character means "not allowed in a name"; an accepted character comes back
      // unchanged.
      return '\0';
  }
}
