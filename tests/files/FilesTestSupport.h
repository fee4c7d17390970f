#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>

#include "core/RecordLine.h"
#include "core/Register.h"
#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"

// Small classifiers for the register tests: institution 1 renamed on 01.09.2005 to code 2,
// a single-name college 3, a later name 5 of the college's group that starts in 2030.
inline ReferenceData MakeTestReference(const QString& programFolder = {}) {
  ReferenceData ref(programFolder);
  ref.EducationLevels = {{1, Cp("Высшее")}, {2, Cp("Магистратура")}};
  ref.DocumentTypes = {
      {1, Cp("Диплом")}, {2, Cp("Дубликат диплома")}, {3, Cp("Диплом с отличием")}};
  ref.SetSchools({
      {1, 1, QDate(1995, 9, 1), Cp("Старый институт")},
      {2, 1, QDate(2005, 9, 1), Cp("Новый университет")},
      {3, 3, QDate(1990, 1, 1), Cp("Колледж")},
  });
  return ref;
}

// A record line from 16 UTF-8 fields (missing trailing ones empty).
inline QByteArray Rec(std::initializer_list<const char*> utf8Fields) {
  RecordFields fields;
  int k = 0;
  for (const char* f : utf8Fields) fields[k++] = Cp(f);
  return JoinRecordLine(fields);
}

// A usual record: type position, series, number, institution code, years and date of issue.
inline QByteArray Doc(const char* type, const char* ser, const char* num, const char* school,
                      const char* start = "2002", const char* stop = "2007",
                      const char* create = "30.06.2007") {
  return Rec({"1", "0", type, "Иванов", "Иван", "Иванович", start, stop, create, ser, num, "-",
              "Экономика", "-", "Экономист", school});
}

// A temporary folder for one test; the process's current folder stays as it is.
class TempFolder {
 public:
  QString path() const { return m_dir.path(); }
  QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
  QString file(const char* utf8Name) const { return file(QString::fromUtf8(utf8Name)); }

 private:
  QTemporaryDir m_dir;
};

// A register whose reports ("Error.txt", the statistics report) land in `folder`.
inline Register RegisterIn(const QString& folder) {
  Register reg;
  reg.ReportFolder = folder;
  return reg;
}
