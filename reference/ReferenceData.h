#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "core/RecordLine.h"
#include "core/Result.h"

class Host;

// One entry of the levels or document-types classifier.
struct TClassifier {
  qint32 Id = 0;
  QByteArray Name;  // Windows-1251
};

// One row of the institutions classifier: one name of one institution, valid from a date.
struct TSchoolInfo {
  qint32 Code = 0;
  qint32 GroupCode = 0;
  QDate ValidFrom;
  QByteArray Name;  // Windows-1251
};

// The period in which one name of an institution is in force, closed at both ends.
struct SchoolPeriod {
  QDate start;
  QDate end;
};

// The reference data of one installation: the classifier arrays in file order, the
// installation's attributes, the record list's column visibility and the program folder
// whose `Files` subfolder holds all settings files. Look-ups keep the first-match and tie
// rules of a scan in file order, answered from an index over the institutions that is rebuilt
// whenever their rows are set.
class ReferenceData {
 public:
  static constexpr const char* SettingsPrefix = "VUZ";

  // `filesFolder` defaults to programFolder + "/Files".
  explicit ReferenceData(QString programFolder = {}, QString filesFolder = {});

  // The folder in which new registers are created (the program's folder in the portable
  // form, the user's documents when installed) and the Files folder of this run (see
  // reference/SettingsLocation.h).
  QString ProgramFolder;
  QString FilesDir;

  QList<TClassifier> EducationLevels;
  QList<TClassifier> DocumentTypes;
  std::array<bool, kRecordFieldCount> ColumnVisible{};  // all true until the columns file says
  qint32 InstitutionCode = 1;
  qint32 IssueYear = 2007;

  // FilesDir.
  QString FilesFolder() const { return FilesDir; }
  // FilesDir + "/" + SettingsPrefix + ownName.
  QString SettingsPath(const QString& ownName) const;
  // The path when the file exists; otherwise tells the user through `host` and gives
  // std::nullopt.
  std::optional<QString> FindSettingsFile(const QString& ownName, Host& host) const;

  // The institutions classifier in file order, and its replacement (the index is rebuilt).
  const QList<TSchoolInfo>& Schools() const { return m_schools; }
  void SetSchools(QList<TSchoolInfo> rows);

  QByteArray GetSchoolName(qint32 code) const;  // "Нет в классификаторе." if none
  qint32 GetSchoolCode(QByteArrayView name) const;                 // -1 if none
  std::optional<SchoolPeriod> GetSchoolPeriod(qint32 code) const;  // nullopt: no such code
  // The period of the name of Schools[row]: from its ValidFrom to the next ValidFrom of its
  // group before the open end, else the open end. The row must exist.
  SchoolPeriod PeriodOfRow(qsizetype row) const;
  qint32 GetSchoolOnDate(qint32 code, const QDate& date) const;  // -1 if none
  QList<TSchoolInfo> SchoolsInForceOn(const QDate& date) const;  // file order of the kept rows
  int GetDocTypeIndex(QByteArrayView text) const;                // 0..255, may be beyond the array
  // Empty when the position is outside DocumentTypes (also when it is empty).
  QByteArray GetDocTypeName(QByteArrayView text) const;
  int FindLevelIndex(QByteArrayView name, Host& host) const;    // -1 after a warning
  int FindDocTypeIndex(QByteArrayView name, Host& host) const;  // -1 after a warning

  // The name at a position, or std::nullopt when the position is outside the array.
  std::optional<QByteArray> LevelName(int position) const;
  std::optional<QByteArray> DocTypeName(int position) const;

 private:
  void BuildIndex();
  std::optional<qsizetype> FirstRowOfCode(qint32 code) const;
  // The rows of a group ordered by ValidFrom, rows of one date in file order.
  QList<qsizetype> GroupRowsByDate(qint32 groupCode) const;
  static QByteArray Cp1251NotInClassifier();

  QList<TSchoolInfo> m_schools;
  // Index: first row of every Code; every group's rows by date; first row of each name.
  QHash<qint32, qsizetype> m_firstRowOfCode;
  QHash<qint32, QList<qsizetype>> m_rowsOfGroup;
  QHash<QByteArray, qint32> m_codeOfName;
};

// The open end of every validity period.
QDate OpenPeriodEnd();  // 01.01.2100

// How LoadReferenceData treats a missing attributes file.
enum class MissingAttributes {
  AskHost,       // the GUI: show the attributes dialog through Host
  KeepDefaults,  // the command-line tool: leave 1 and 2007
};

// Loads the classifiers and settings from ref.FilesDir in the start-up order.
// A missing or unusable classifier is reported through `host` and gives an Error of kind
// ReferenceData; the caller then ends the program.
Status LoadReferenceData(ReferenceData& ref, Host& host,
                         MissingAttributes missingAttributes = MissingAttributes::AskHost);

// Text cleaning before storing (see the speciality list and the repair pass).
QByteArray NormalizeText(QByteArray text, bool capitalise);
// The character if it may stand in a person's name, else '\0'. Windows-1251 bytes.
char FilterNameChar(char c);
