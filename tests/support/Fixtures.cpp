/*
 * Lets tests write expected text in UTF-8 and compare it with Windows-1251 bytes, find committed
 * data through paths fixed at build time, and work on throwaway copies of the sample files.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Cp1251.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
void PrintTo(const QByteArray& bytes, std::ostream* os) {
  QString shown = FromCp1251(bytes);
  // Field separators and line ends become visible escapes, so a record prints on one line.
  shown.replace(QChar(0x0f), QStringLiteral("\\x0f")).replace(QStringLiteral("\r"), QStringLiteral("\\r"))
      .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
  *os << '"' << shown.toStdString() << '"';
}

QString FixturePath(const QString& relative) {
  return QStringLiteral(TIRAVEN_FIXTURES) + QLatin1Char('/') + relative;
}
QString SampleFilesFolder() { return QStringLiteral(TIRAVEN_SAMPLE_FILES); }
QString BinFolder() { return QStringLiteral(TIRAVEN_BIN_DIR); }

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT leaves only this function, so after a failed write the calling test runs on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Cp(const QString& text) {
  auto bytes = ToCp1251(text);
  // ASSERT needs a void function, so this records the failure and goes on with empty bytes.
  EXPECT_TRUE(bytes.has_value()) << "not encodable: " << text.toStdString();
  return bytes.value_or(QByteArray());
}
QByteArray Cp(const char* utf8) { return Cp(QString::fromUtf8(utf8)); }

TempProgramFolder::TempProgramFolder(bool withSampleFiles) {
  QDir(m_dir.path()).mkpath(QStringLiteral("Files"));
  if (!withSampleFiles) return;
  const QDir sample(SampleFilesFolder());
  // Top-level files are copied, subfolders are not.
  for (const QString& name : sample.entryList(QDir::Files))
    QFile::copy(sample.filePath(name), files() + QLatin1Char('/') + name);
}
