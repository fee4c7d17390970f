#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "core/FileErrors.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "tests/support/Fixtures.h"

namespace {

// Words of Qt's and the system's English error texts that must never reach a clerk.
bool HasEnglishErrorText(const QString& text) {
  for (const char* word : {"denied", "writable", "refers to", "No such", "Unknown error",
                           "directory", "Premature", "No space", "not open", "exist"})
    if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

// A folder, a pipe or a device given as a file is refused before it is opened (a pipe would
// block the program); each message names the file and says what it is.
TEST(FileErrors, ReadingRefusesWhatIsNotARegularFile) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.diplom"));
  const QString folder = dir.filePath(QStringLiteral("folder.diplom"));
  QDir(dir.path()).mkdir(QStringLiteral("folder.diplom"));
  struct Case {
    QString path;
    const char* reason;
  };
  QList<Case> cases = {{missing, "файл не найден"}, {folder, "это папка, а не файл"}};
#ifdef Q_OS_UNIX
  const QString fifo = dir.filePath(QStringLiteral("fifo.diplom"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  cases.append({fifo, "не обычный файл"});
  cases.append({QStringLiteral("/dev/zero"), "не обычный файл"});
#endif
  for (const Case& c : cases) {
    const Result<QByteArray> r = ReadWholeFile(c.path);
    ASSERT_FALSE(r.ok()) << c.path.toStdString();
    EXPECT_EQ(r.error().kind, ErrorKind::Io);
    EXPECT_TRUE(r.error().message.contains(QDir::toNativeSeparators(c.path)));
    EXPECT_TRUE(r.error().message.contains(QString::fromUtf8(c.reason)))
        << r.error().message.toStdString();
    EXPECT_FALSE(HasEnglishErrorText(r.error().message)) << r.error().message.toStdString();
  }
}

TEST(FileErrors, WritingSaysWhatStoodInTheWay) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("taken.diplom"));
  const struct {
    QString folder;
    QString name;
    const char* reason;
  } cases[] = {
      {dir.filePath(QStringLiteral("no/such")), QStringLiteral("r.diplom"), "не найдена"},
      {dir.path(), QStringLiteral("taken.diplom"), "на месте файла находится папка"},
  };
  for (const auto& c : cases) {
    for (const bool fixedName : {false, true}) {
      SafeFileWriter w = fixedName ? SafeFileWriter(c.folder, c.name)
                                   : SafeFileWriter(QDir(c.folder).filePath(c.name));
      Status s = w.Open();
      if (s) {
        w.Write("x");
        s = w.Commit();
      }
      ASSERT_FALSE(s.ok()) << c.name.toStdString();
      EXPECT_TRUE(s.error().message.contains(c.name));
      EXPECT_TRUE(s.error().message.contains(QString::fromUtf8(c.reason)))
          << s.error().message.toStdString();
      EXPECT_FALSE(HasEnglishErrorText(s.error().message)) << s.error().message.toStdString();
    }
  }
#ifdef Q_OS_LINUX
  // A full disk, as the device that is always full shows it.
  QFile full(QStringLiteral("/dev/full"));
  ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  EXPECT_EQ(full.write("x"), -1);
  EXPECT_EQ(WriteFailureReason(full.fileName(), full),
            QStringLiteral("недостаточно места на диске"));
#endif
}
