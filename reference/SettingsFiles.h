#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>

#include "core/Result.h"
#include "reference/ReferenceData.h"

// Readers of the settings files of the Files folder, one per format. Each reads the whole
// file, never past what it holds, and on failure gives an Error whose Russian message names
// the file and, where it helps, the line. LoadReferenceData puts them together in the
// start-up order; they are public so that each format can be checked on its own.

// The levels or types classifier: an XML document whose element DiplomOptions holds the
// element `listElement` ("EducationLevels" or "DocumentTypes"); every child element of that
// is one entry with the attributes "id" (a whole number) and "name". The text is decoded by
// the document's encoding declaration; a DTD is refused, never loaded. An empty list, a
// name that Windows-1251 cannot hold and (for DocumentTypes) more than 255 entries are
// errors. Kind ReferenceData, or Io when the file cannot be read.
Result<QList<TClassifier>> ReadClassifierFile(const QString& path, QByteArrayView listElement);
// The same over content already read; `path` only names the file in messages.
Result<QList<TClassifier>> ParseClassifierFile(QByteArrayView content, const QString& path,
                                               QByteArrayView listElement);

// The institutions classifier: a heading line, then "Code GroupCode dd.mm.yyyy Name" per
// line; blank lines are skipped. A row with fewer than four items, a bad number or a bad
// date is an error naming the line.
Result<QList<TSchoolInfo>> ReadSchoolsFile(const QString& path);
Result<QList<TSchoolInfo>> ParseSchoolsFile(QByteArrayView content, const QString& path);

// The columns file: a heading, then one character per column, "1" for shown. Characters
// missing from a short second line count as hidden; a file without a second line leaves
// every column shown.
Result<std::array<bool, kRecordFieldCount>> ReadColumnsFile(const QString& path);
std::array<bool, kRecordFieldCount> ParseColumnsFile(QByteArrayView content);
// The columns file for `visible`: the heading "[Видимость столбцов]", then the 16 characters.
QByteArray ColumnsFileContent(const std::array<bool, kRecordFieldCount>& visible);
// Writes the columns file of `ref` safely; only once it is written is ref.ColumnVisible set.
Status WriteColumnsFile(ReferenceData& ref, const std::array<bool, kRecordFieldCount>& visible);

// The attributes file: four lines, the institution code on line 2 and the year of issue on
// line 4, both whole numbers (spaces around them are allowed). The year is raised to 1991.
struct InstitutionAttributes {
  qint32 institutionCode = 1;
  qint32 issueYear = 2007;
};
Result<InstitutionAttributes> ReadAttributesFile(const QString& path);
Result<InstitutionAttributes> ParseAttributesFile(QByteArrayView content, const QString& path);

// The locator's message for a settings file that is not in the Files folder.
QString SettingsFileMissingText(const QString& ownName);

// The two lines between which a message of several lines breaks: line feed, carriage return.
QString MessageLineBreak();
