#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable test failures: texts as UTF-8, Windows-1251 bytes decoded.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);

// Paths of committed test data, and small helpers for tests that write files.
QString FixturePath(const QString& relative);  // tests/fixtures/<relative>
QString SampleFilesFolder();                   // data/Files
QString BinFolder();                           // the build's bin folder (executables)

QByteArray ReadBytes(const QString& path);  // empty when missing
void WriteBytes(const QString& path, const QByteArray& bytes);
// UTF-8 source text as Windows-1251 bytes; fails the test on an unencodable character.
QByteArray Cp(const char* utf8);
QByteArray Cp(const QString& text);

// A temporary program folder with a Files subfolder holding copies of the sample data.
class TempProgramFolder {
 public:
  explicit TempProgramFolder(bool withSampleFiles = true);
  QString path() const { return m_dir.path(); }
  QString files() const { return m_dir.path() + QStringLiteral("/Files"); }
  QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

 private:
  QTemporaryDir m_dir;
};
