#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <stdexcept>

#include "core/FileFingerprint.h"
#include "core/Parallel.h"
#include "editing/ErrorCheck.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/SharedSlice.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/RegisterWatcher.h"
#include "tests/support/ScriptedHost.h"

namespace {

const QByteArray kHeader = Cp("<Список выданных документов>\r\n");

QByteArray RegisterBytes(const QList<QByteArray>& lines) {
  QByteArray out = kHeader;
  for (const QByteArray& l : lines) out += l + "\r\n";
  return out;
}

// A register folder with the test classifiers, the current folder set inside it.
struct Fixture {
  TempFolder dir;
  ReferenceData ref = MakeTestReference(dir.path());
  Register reg = RegisterIn(dir.path());
  RegisterWatcher seen{reg};
  ScriptedHost host;
};

}  // namespace

TEST(FileNames, BaseNameAndCaption) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {{"/reg/2009.diplom", "2009"}, {"/reg/vuz.2009.diplom", "vuz"},
               {"/reg.d/noext", ""},         {"2009.diplom", "2009"},
               {"/reg/.hidden", ""},         {"/reg/Export_2009.xml", "Export_2009"}};
  for (const auto& c : cases)
    EXPECT_EQ(FileBaseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.base)) << c.path;
  EXPECT_EQ(CaptionText(QString()), QStringLiteral("Тиравен"));
  EXPECT_EQ(CaptionText(QStringLiteral("vuz")), QStringLiteral("Тиравен - \"vuz\""));
}

TEST(NewFile, CreatesAnEmptyRegisterInTheProgramFolder) {
  Fixture t;
  t.host.inputAnswers = {QStringLiteral("2009")};
  ASSERT_TRUE(NewFileCommand(t.ref, t.reg, t.host).ok());
  const QString path = t.dir.file("2009.diplom");
  EXPECT_EQ(t.host.inputPrompts, QStringList{QStringLiteral("Создать файл|Имя нового файла|")});
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(QFileInfo(path).size(), 0);
  EXPECT_EQ(t.reg.CurrentFileName, path);
  EXPECT_TRUE(t.reg.FileIsOpen);
  EXPECT_FALSE(t.reg.Modified);
  EXPECT_EQ(t.seen.caption, QStringLiteral("Тиравен - \"2009\""));
  EXPECT_EQ(t.host.messages, QStringList{QStringLiteral("Файл \"%1\" создан").arg(path)});
}

TEST(NewFile, RefusedNamesChangeNothing) {
  const struct {
    std::optional<QString> answer;
    const char* message;
  } cases[] = {
      {std::nullopt, "Не указано имя файла..."},
      {QString(), "Не указано имя файла..."},
      {QStringLiteral("existing"), "Такой файл уже существует..."},
      {QStringLiteral("sub/2009"), "недопустимо"},
      {QStringLiteral("..\\2009"), "недопустимо"},
      {QStringLiteral("a:b"), "недопустимо"},
      {QStringLiteral("a?"), "недопустимо"},
      {QStringLiteral("tab\there"), "недопустимо"},
      {QStringLiteral(".."), "недопустимо"},
  };
  for (const auto& c : cases) {
    Fixture t;
    WriteBytes(t.dir.file("existing.diplom"), "keep");
    QDir(t.dir.path()).mkdir(QStringLiteral("sub"));
    t.host.inputAnswers = {c.answer};
    EXPECT_FALSE(NewFileCommand(t.ref, t.reg, t.host).ok());
    ASSERT_EQ(t.host.messages.size(), 1);
    EXPECT_TRUE(t.host.messages[0].contains(QString::fromUtf8(c.message)))
        << t.host.messages[0].toStdString();
    EXPECT_FALSE(t.reg.FileIsOpen);
    EXPECT_TRUE(t.reg.CurrentFileName.isEmpty());
    EXPECT_EQ(ReadBytes(t.dir.file("existing.diplom")), "keep");
    EXPECT_TRUE(QDir(t.dir.file("sub")).isEmpty());
  }
}

TEST(OpenFile, RegisterOpensWithRefillCaptionAndProgress) {
  Fixture t;
  const QString path = t.dir.file("vuz.2009.diplom");
  WriteBytes(path, RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "2", "1")}));
  ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok());
  EXPECT_EQ(t.reg.RecordLines.size(), 2);
  EXPECT_EQ(t.reg.DuplicateKeys.size(), 2);
  EXPECT_EQ(t.reg.CurrentFileName, path);
  EXPECT_TRUE(t.reg.FileIsOpen);
  EXPECT_FALSE(t.reg.Modified);
  EXPECT_EQ(t.seen.caption, QStringLiteral("Тиравен - \"vuz\""));
  EXPECT_EQ(t.seen.status, QStringLiteral("Записей: 2"));
  EXPECT_EQ(t.host.progressTexts, QStringList{QStringLiteral("Выполняется открытие файла")});
  EXPECT_FALSE(t.host.progressVisible);
  EXPECT_EQ(t.seen.recordsAboutToChange, t.seen.recordsChanged);
  EXPECT_TRUE(t.host.messages.isEmpty());
}

TEST(OpenFile, UnreadableOrUnsupportedFilesLeaveTheNoFileState) {
  Fixture t;
  WriteBytes(t.dir.file("bad.xml"), "<diploms><diplom>");
  WriteBytes(t.dir.file("notes.txt"), RegisterBytes({Doc("0", "А", "1", "3")}));
  QDir(t.dir.path()).mkdir(QStringLiteral("folder.diplom"));
  for (const char* name : {"missing.diplom", "folder.diplom", "bad.xml", "notes.txt"}) {
    t.host.messages.clear();
    const Status s = OpenFileCommand(t.ref, t.reg, t.host, t.dir.file(name));
    EXPECT_FALSE(s.ok()) << name;
    ASSERT_EQ(t.host.messages.size(), 1) << name;
    EXPECT_TRUE(t.host.messages[0].contains(QString::fromUtf8(name)))
        << t.host.messages[0].toStdString();
    EXPECT_FALSE(t.reg.FileIsOpen) << name;
    EXPECT_TRUE(t.reg.CurrentFileName.isEmpty()) << name;
    EXPECT_TRUE(t.reg.RecordLines.isEmpty()) << name;
    EXPECT_FALSE(t.host.progressVisible) << name;
    EXPECT_EQ(t.seen.caption, QStringLiteral("Тиравен")) << name;
    EXPECT_EQ(t.seen.recordsAboutToChange, t.seen.recordsChanged) << name;
  }
}

// The backup holds the content from before the first save made while none existed.
TEST(SaveFile, BackupRuleOverTwoSaves) {
  Fixture t;
  const QString path = t.dir.file("2009.diplom");
  const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3")});
  WriteBytes(path, original);
  ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok());
  t.reg.RecordLines.append(Doc("0", "А", "2", "3"));
  t.reg.Modified = true;
  t.host.messages.clear();
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  EXPECT_EQ(t.host.messages, QStringList{QStringLiteral("Файл \"%1\" сохранен").arg(path)});
  EXPECT_FALSE(t.reg.Modified);
  EXPECT_EQ(ReadBytes(path + QStringLiteral(".temp")), original);
  const QByteArray first = RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "2", "3")});
  EXPECT_EQ(ReadBytes(path), first);

  t.reg.RecordLines.append(Doc("0", "А", "3", "3"));
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  EXPECT_EQ(ReadBytes(path + QStringLiteral(".temp")), original);
  EXPECT_EQ(ReadBytes(path), RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "2", "3"),
                                            Doc("0", "А", "3", "3")}));
  EXPECT_EQ(t.reg.CurrentFileName, path);
}

TEST(SaveFile, XmlIsSavedBesideItWithoutBackup) {
  Fixture t;
  const QString xml = t.dir.file("export.xml");
  const QByteArray xmlBytes =
      Cp("<?xml version=\"1.0\" encoding=\"windows-1251\"?><diploms><diplom RegNum=\"1\">"
         "<Level>Высшее</Level><DocType>Диплом</DocType><F>Ф</F><I>И</I><O>О</O>"
         "<Start>2000</Start><Stop>2005</Stop><Create>01.07.2005</Create><Ser>АБ</Ser>"
         "<Num>1</Num><Pasp>-</Pasp><Spec>С</Spec><Spz>-</Spz><Kw>К</Kw>"
         "<School>Колледж</School></diplom></diploms>");
  WriteBytes(xml, xmlBytes);
  ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, xml).ok());
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  const QString saved = t.dir.file("export.diplom");
  EXPECT_EQ(t.reg.CurrentFileName, saved);
  EXPECT_EQ(ReadBytes(xml), xmlBytes);
  EXPECT_FALSE(QFile::exists(xml + QStringLiteral(".temp")));
  EXPECT_FALSE(QFile::exists(saved + QStringLiteral(".temp")));
  const QByteArray content = ReadBytes(saved);
  EXPECT_EQ(content, RegisterBytes({Rec({"1", "0", "0", "Ф", "И", "О", "2000", "2005", "01.07.2005",
                                         "АБ", "1", "-", "С", "-", "К", "3"})}));
  // The next save backs the new register up.
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  EXPECT_EQ(ReadBytes(saved + QStringLiteral(".temp")), content);
}

// Saving an opened export or a converted legacy file under the name of a register that
// exists replaces that other register only when the user says Yes, and keeps it in a backup
// under a name that no file has yet.
TEST(SaveFile, AnotherRegisterUnderTheTargetNameIsReplacedOnlyWhenAllowedAndKept) {
  for (const char* source : {"r.xml", "r.dpDB"}) {
    for (const bool earlierBackup : {false, true}) {
      for (const bool answer : {false, true}) {
        Fixture t;
        const QString path = t.dir.file(source);
        const QString other = t.dir.file("r.diplom");
        WriteBytes(path, "source");
        WriteBytes(other, "another register");
        if (earlierBackup) WriteBytes(other + QStringLiteral(".temp"), "its backup");
        t.reg.CreateLists();
        t.reg.CurrentFileName = path;
        t.reg.RecordLines = {Doc("0", "А", "1", "3")};
        t.host.confirmAnswers = {answer};
        const QStringList before = QDir(t.dir.path()).entryList(QDir::Files);

        const Status s = SaveFileCommand(t.ref, t.reg, t.host);
        const QString kept =
            earlierBackup ? t.dir.file("r.diplom.1.temp") : t.dir.file("r.diplom.temp");
        ASSERT_EQ(t.host.confirmations.size(), 1) << source;
        EXPECT_TRUE(t.host.confirmations[0].contains(other) &&
                    t.host.confirmations[0].contains(kept))
            << t.host.confirmations[0].toStdString();
        EXPECT_EQ(s.ok(), answer);
        if (!answer) {
          EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), before);
          EXPECT_EQ(ReadBytes(other), "another register");
          EXPECT_EQ(ReadBytes(path), "source");
          EXPECT_EQ(t.reg.CurrentFileName, path);
          continue;
        }
        EXPECT_EQ(ReadBytes(other), RegisterBytes({Doc("0", "А", "1", "3")}));
        EXPECT_EQ(ReadBytes(kept), "another register");
        if (earlierBackup) {
          EXPECT_EQ(ReadBytes(other + QStringLiteral(".temp")), "its backup");
        }
        EXPECT_EQ(t.reg.CurrentFileName, other);
      }
    }
  }
}

TEST(SaveFile, LegacyFileBecomesTheBackup) {
  Fixture t;
  const QString legacy = t.dir.file("old.dpDB");
  WriteBytes(legacy, "legacy bytes");
  t.reg.CreateLists();
  t.reg.CurrentFileName = legacy;
  t.reg.RecordLines = {Doc("0", "А", "1", "3")};
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  EXPECT_FALSE(QFile::exists(legacy));
  EXPECT_EQ(ReadBytes(legacy + QStringLiteral(".temp")), "legacy bytes");
  EXPECT_EQ(ReadBytes(t.dir.file("old.diplom")), RegisterBytes({Doc("0", "А", "1", "3")}));
  EXPECT_EQ(t.reg.CurrentFileName, t.dir.file("old.diplom"));
}

TEST(SaveFile, RunsTheRepairPassAndReportsRepeats) {
  Fixture t;
  t.reg.CreateLists();
  t.reg.CurrentFileName = t.dir.file("r.diplom");
  t.reg.RecordLines = {Rec({"1/2", "0", "0", "Иванов / Петров", "", "", "", "", "", "А", "1",
                            "AB:1", "ЭКОНОМИКА  И  УПРАВЛЕНИЕ", "", "", "3"}),
                       Doc("0", "А", "1", "3")};
  t.reg.DuplicateKeys = {Cp("0А~1")};
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  EXPECT_EQ(ReadBytes(t.reg.CurrentFileName),
            RegisterBytes({Rec({"1/2", "0", "0", "Иванов Петров", "", "", "", "", "", "А", "1",
                                "AB1", "Экономика и управление", "", "", "3"}),
                           Doc("0", "А", "1", "3")}));
  EXPECT_EQ(t.reg.DuplicateKeys, (QList<QByteArray>{Cp("0А~1~~3"), Cp("0А~1~~3")}));
  EXPECT_EQ(t.host.openedDocuments, QStringList{t.dir.file("Error.txt")});
  EXPECT_EQ(t.host.progressTexts, (QStringList{QStringLiteral("Выполняется сохранение файла"),
                                               QStringLiteral("Поиск и исправление ошибок..."),
                                               QStringLiteral("Перерисовка...")}));
  EXPECT_FALSE(t.host.progressVisible);
}

// The refill of a save that keeps the keys of the refill before keeps its report too: the
// report's file is left as it is while it holds that report, and written again when someone
// changed it, removed it or planted a link under its name.
TEST(SaveFile, TheReportOfTheRefillBeforeIsWrittenAgainOnlyWhereItsFileChanged) {
  const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
  const struct {
    const char* what;
    std::function<void(const QString& report, const QString& folder)> change;
    bool kept;
  } cases[] = {
      {"untouched", [](const QString&, const QString&) {}, true},
      {"changed", [](const QString& report, const QString&) { WriteBytes(report, "другое"); },
       false},
      {"one byte changed",
       [](const QString& report, const QString&) {
         QByteArray bytes = ReadBytes(report);
         bytes[bytes.size() - 3] = '7';
         WriteBytes(report, bytes);
       },
       false},
      {"removed", [](const QString& report, const QString&) { QFile::remove(report); }, false},
      {"a link to a copy",
       [](const QString& report, const QString& folder) {
         const QString copy = QDir(folder).filePath(QStringLiteral("copy.txt"));
         WriteBytes(copy, ReadBytes(report));
         QFile::remove(report);
         ASSERT_TRUE(QFile::link(copy, report));
       },
       false},
  };
  for (const auto& c : cases) {
    Fixture t;
    const QString path = t.dir.file("r.diplom");
    WriteBytes(path, RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "1", "3"),
                                    Doc("0", "А", "2", "3")}));
    ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok()) << c.what;
    const QString report = t.dir.file("Error.txt");
    const QByteArray written = ReadBytes(report);
    ASSERT_FALSE(written.isEmpty()) << c.what;
    {
      QFile file(report);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << c.what;
      ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime)) << c.what;
    }
    c.change(report, t.dir.path());
    ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok()) << c.what;
    EXPECT_EQ(ReadBytes(report), written) << c.what;
    EXPECT_FALSE(QFileInfo(report).isSymLink()) << c.what;
    EXPECT_EQ(QFileInfo(report).lastModified() == past, c.kept) << c.what;
    // A link's target is left alone.
    if (QFileInfo::exists(t.dir.file("copy.txt"))) {
      EXPECT_EQ(ReadBytes(t.dir.file("copy.txt")), written) << c.what;
    }
    EXPECT_EQ(t.host.openedDocuments, (QStringList{report, report})) << c.what;
  }
}

// A write that fails after any number of bytes leaves the old register (and its backup)
// whole, keeps Modified and tells the user.
TEST(SaveFile, InterruptedSaveLeavesTheOldRegister) {
  Fixture t;
  const QString path = t.dir.file("r.diplom");
  const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "Б", "2", "3")});
  QList<QByteArray> changed = {Doc("0", "А", "1", "3"), Doc("0", "Б", "2", "3"),
                               Doc("0", "В", "3", "3")};
  const qint64 full = RegisterBytes(changed).size();
  for (qint64 failAt = 0; failAt < full; failAt += 7) {
    for (bool withBackup : {false, true}) {
      WriteBytes(path, original);
      QFile::remove(path + QStringLiteral(".temp"));
      if (withBackup) WriteBytes(path + QStringLiteral(".temp"), "older backup");
      Register reg;
      reg.CreateLists();
      reg.CurrentFileName = path;
      reg.RecordLines = changed;
      reg.Modified = true;
      ScriptedHost host;
      const WriteFailures failures{{{QStringLiteral("r.diplom"), failAt}}};
      const Status s = SaveFileCommand(t.ref, reg, host, failures);
      ASSERT_FALSE(s.ok()) << failAt;
      EXPECT_EQ(s.error().kind, ErrorKind::Io);
      EXPECT_EQ(ReadBytes(path), original) << failAt;
      EXPECT_EQ(ReadBytes(path + QStringLiteral(".temp")),
                withBackup ? QByteArray("older backup") : original);
      EXPECT_TRUE(reg.Modified);
      EXPECT_EQ(reg.CurrentFileName, path);
      ASSERT_EQ(host.messages.size(), 1);
      EXPECT_TRUE(host.messages[0].contains(QStringLiteral("r.diplom")));
      EXPECT_FALSE(host.progressVisible);
      EXPECT_EQ(QDir(t.dir.path())
                    .entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral("r.diplom"))
                    .size(),
                2)
          << "no temporary file left behind";
    }
  }
  // A backup copy that fails leaves no partial backup and the save still goes through.
  WriteBytes(path, original);
  QFile::remove(path + QStringLiteral(".temp"));
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = path;
  reg.RecordLines = changed;
  ScriptedHost host;
  const WriteFailures failures{{{QStringLiteral("r.diplom.temp"), 10}}};
  ASSERT_TRUE(SaveFileCommand(t.ref, reg, host, failures).ok());
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".temp")));
  EXPECT_EQ(ReadBytes(path), RegisterBytes(changed));
}

TEST(SaveFile, InterruptedXmlSaveLeavesAnEarlierRegister) {
  Fixture t;
  WriteBytes(t.dir.file("e.diplom"), "earlier");
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = t.dir.file("e.xml");
  reg.RecordLines = {Doc("0", "А", "1", "3")};
  ScriptedHost host;
  const WriteFailures failures{{{QStringLiteral("e.diplom"), 40}}};
  EXPECT_FALSE(SaveFileCommand(t.ref, reg, host, failures).ok());
  EXPECT_EQ(ReadBytes(t.dir.file("e.diplom")), "earlier");
  EXPECT_EQ(reg.CurrentFileName, t.dir.file("e.xml"));
}

// A record whose registration number begins with "<" would be skipped by the reader on the
// next open; the save refuses the whole register and writes nothing.
TEST(SaveFile, RegistrationNumberBeginningWithAngleIsRefused) {
  const auto withRegNum = [](const QByteArray& regNum) {
    RecordFields f = SplitRecordLine(Doc("0", "А", "1", "3"));
    f[RecordField::RegNum] = regNum;
    return JoinRecordLine(f);
  };
  const struct {
    int angled;
    const char* named;
    int plainBefore;  // lines before them: many are looked through by several threads
    bool readLineChanged = false;  // the line read from the file made to begin with "<"
  } cases[] = {{1, "\"<0\".", 0},
               {7, "\"<0\", \"<1\", \"<2\", \"<3\", \"<4\" и ещё 2.", 0},
               {1, "\"<0\".", 30000},
               {0, "\"<\".", 30000, true}};
  for (const auto& c : cases) {
    Fixture t;
    const QString path = t.dir.file("r.diplom");
    const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3")});
    WriteBytes(path, original);
    ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok());
    t.reg.RecordLines.append(withRegNum("1<"));  // "<" inside the number is fine
    for (int i = 0; i < c.plainBefore; ++i) t.reg.RecordLines.append(t.reg.RecordLines.first());
    for (int i = 0; i < c.angled; ++i)
      t.reg.RecordLines.append(withRegNum("<" + QByteArray::number(i)));
    if (c.readLineChanged) t.reg.RecordLines[0][0] = '<';  // its copies stay as they were read
    t.reg.Modified = true;
    t.host.messages.clear();
    const Status s = SaveFileCommand(t.ref, t.reg, t.host);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Input);
    ASSERT_EQ(t.host.messages.size(), 1);
    EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("Регистрационные номера: ") +
                                            QString::fromUtf8(c.named)))
        << t.host.messages[0].toStdString();
    EXPECT_TRUE(t.host.messages[0].contains(QStringLiteral("Исправьте")));
    EXPECT_TRUE(t.reg.Modified);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".temp")));
    EXPECT_FALSE(t.host.progressVisible);
  }
}

TEST(CloseFile, AsksOnlyWhenModifiedAndSavesOnYes) {
  for (int answer : {-1, 0, 1}) {  // -1: not modified, no question
    Fixture t;
    const QString path = t.dir.file("c.2009.diplom");
    const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3")});
    WriteBytes(path, original);
    ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok());
    if (answer >= 0) {
      t.reg.RecordLines.append(Doc("0", "А", "2", "3"));
      t.reg.Modified = true;
      t.host.confirmAnswers = {answer == 1};
    }
    EXPECT_TRUE(CloseFileCommand(t.ref, t.reg, t.host));
    if (answer < 0)
      EXPECT_TRUE(t.host.confirmations.isEmpty());
    else
      EXPECT_EQ(t.host.confirmations,
                QStringList{QStringLiteral("Сохранить файл \"c\" перед закрытием?")});
    EXPECT_EQ(
        ReadBytes(path),
        answer == 1 ? RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "2", "3")}) : original);
    EXPECT_FALSE(t.reg.FileIsOpen);
    EXPECT_FALSE(t.reg.Modified);
    EXPECT_TRUE(t.reg.CurrentFileName.isEmpty());
    EXPECT_TRUE(t.reg.RecordLines.isEmpty());
    EXPECT_EQ(t.seen.caption, QStringLiteral("Тиравен"));
    EXPECT_EQ(t.seen.status, QString());
    EXPECT_EQ(t.seen.recordsAboutToChange, t.seen.recordsChanged);
  }
}

// A save that fails on the way out keeps the register open with its changes.
TEST(CloseFile, FailedSaveKeepsTheRegisterOpen) {
  Fixture t;
  const QString path = t.dir.file("c.diplom");
  const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3")});
  WriteBytes(path, original);
  ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, path).ok());
  RecordFields f = SplitRecordLine(Doc("0", "А", "2", "3"));
  f[RecordField::RegNum] = "<2";  // the save refuses it
  t.reg.RecordLines.append(JoinRecordLine(f));
  t.reg.Modified = true;
  const QList<QByteArray> lines = t.reg.RecordLines;
  t.host.confirmAnswers = {true};
  EXPECT_FALSE(CloseFileCommand(t.ref, t.reg, t.host));
  EXPECT_TRUE(t.reg.FileIsOpen);
  EXPECT_TRUE(t.reg.Modified);
  EXPECT_EQ(t.reg.CurrentFileName, path);
  EXPECT_EQ(t.reg.RecordLines, lines);
  EXPECT_EQ(ReadBytes(path), original);
}

// A register large enough to be written in big pieces, saved whole or interrupted midway.
TEST(SaveFile, LargeRegisterWholeOrNotAtAll) {
  Fixture t;
  const QString path = t.dir.file("big.diplom");
  QList<QByteArray> lines;
  for (int i = 0; i < 5000; ++i)
    lines.append(Doc("0", "А", QByteArray::number(i).constData(), "3"));
  const QByteArray expected = RegisterBytes(lines);
  ASSERT_GT(expected.size(), 400000);
  for (const qint64 failAt : {qint64{300000}, qint64{-1}}) {
    WriteBytes(path, "old");
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = path;
    reg.RecordLines = lines;
    ScriptedHost host;
    const WriteFailures failures{{{QFileInfo(path).fileName(), failAt}}};
    EXPECT_EQ(SaveFileCommand(t.ref, reg, host, failures).ok(), failAt < 0);
    EXPECT_EQ(ReadBytes(path), failAt < 0 ? expected : QByteArray("old"));
  }
}

// A register one record longer than a whole number of the save's blocks: its last block is
// smaller than the number of threads, and every line is still written exactly once.
TEST(SaveFile, ARegisterWithAShortLastBlockIsWrittenOnce) {
  Fixture t;
  const QString path = t.dir.file("blocks.diplom");
  QList<QByteArray> lines;
  for (int i = 0; i < 65537; ++i)
    lines.append(Doc("0", "А", QByteArray::number(100000 + i).constData(), "3"));
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = path;
  reg.RecordLines = lines;
  ScriptedHost host;
  ASSERT_TRUE(SaveFileCommand(t.ref, reg, host).ok());
  const QByteArray written = ReadBytes(path);
  EXPECT_EQ(written.count('\n'), 65538);
  EXPECT_TRUE(written == RegisterBytes(lines));
}

// Lines that lie in the bytes they were read from, followed there by CR LF, are written from
// there; every other line is copied. Whatever each line's storage holds after its end, the
// file holds every (repaired) line with exactly one CR LF, and the fingerprint is the file's.
TEST(SaveFile, EveryLineIsWrittenWithOneLineEndWhereverItLies) {
  const QByteArray a = Doc("0", "А", "1", "3"), b = Doc("0", "Б", "2", "3");
  // The bytes the lines are slices of, and each slice's place and length in them.
  const struct {
    const char* what;
    QByteArray bytes;
    std::vector<std::pair<qsizetype, qsizetype>> slices;
  } cases[] = {
      {"CR LF after each", a + "\r\n" + b + "\r\n", {{0, a.size()}, {a.size() + 2, b.size()}}},
      {"the last without a line end", a + "\r\n" + b, {{0, a.size()}, {a.size() + 2, b.size()}}},
      {"LF only", a + "\n" + b + "\n", {{0, a.size()}, {a.size() + 1, b.size()}}},
      {"CR only, then CR LF", a + "\r" + b + "\r\n", {{0, a.size()}, {a.size() + 1, b.size()}}},
      {"a line end with a gap to the next",
       a + "\r\nx" + b + "\r\n",
       {{0, a.size()}, {a.size() + 3, b.size()}}},
      {"the same bytes twice, the order turned",
       a + "\r\n" + b + "\r\n",
       {{a.size() + 2, b.size()}, {0, a.size()}, {a.size() + 2, b.size()}}},
      {"empty lines", "\r\n\r\n" + a, {{0, 0}, {2, 0}, {4, a.size()}, {4 + a.size(), 0}}},
  };
  for (const auto& c : cases) {
    Fixture t;
    const QString path = t.dir.file("spans.diplom");
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = path;
    for (const auto& [pos, len] : c.slices) reg.RecordLines.append(SharedSlice(c.bytes, pos, len));
    // Lines of other storage between them: a copy, one whose spare room holds CR LF, none.
    QByteArray chopped = a + "\r\n";
    chopped.chop(2);
    reg.RecordLines.append(QByteArray(b));
    reg.RecordLines.append(chopped);
    reg.RecordLines.append(QByteArray());
    reg.RecordLines.append(QByteArray::fromRawData(c.bytes.constData(), a.size()));
    QList<QByteArray> lines;  // as the repair pass leaves them: the empty ones get 16 fields
    for (const QByteArray& line : reg.RecordLines) lines.append(RepairRecordLine(line));
    ASSERT_TRUE(SaveFileCommand(t.ref, reg, t.host).ok()) << c.what;
    const QByteArray written = ReadBytes(path);
    EXPECT_TRUE(written == RegisterBytes(lines)) << c.what;
    EXPECT_EQ(reg.Opened.hash, ContentHash::HexOf(written)) << c.what;
  }
}

// A large register whose lines lie partly in the bytes read and partly elsewhere, over
// several blocks of the save: the file and its fingerprint are what the lines give, or, when
// the write fails, there is no file.
TEST(SaveFile, ALargeRegisterOfMixedStorageIsWrittenInOrder) {
  Fixture t;
  const QString path = t.dir.file("mixed.diplom");
  QByteArray bytes;
  std::vector<std::pair<qsizetype, qsizetype>> slices;
  for (int i = 0; i < 140000; ++i) {
    const QByteArray line = Doc("0", "А", QByteArray::number(i).constData(), "3");
    slices.emplace_back(bytes.size(), line.size());
    bytes += line + (i % 7 == 3 ? "\n" : "\r\n");
  }
  Register reg;
  reg.CreateLists();
  reg.CurrentFileName = path;
  for (size_t i = 0; i < slices.size(); ++i) {
    const auto [pos, len] = slices[i];
    reg.RecordLines.append(i % 11 == 5 ? bytes.mid(pos, len) : SharedSlice(bytes, pos, len));
  }
  // Copies: a line that is a slice would make every append to it as large as its place in the
  // bytes it lies in.
  QList<QByteArray> lines;
  for (const QByteArray& line : reg.RecordLines) lines.append(QByteArrayView(line).toByteArray());
  const QByteArray expected = RegisterBytes(lines);
  // A write that fails in a later block leaves nothing; then the whole register is written.
  const WriteFailures failures{{{QFileInfo(path).fileName(), expected.size() * 2 / 3}}};
  EXPECT_FALSE(SaveFileCommand(t.ref, reg, t.host, failures).ok());
  EXPECT_FALSE(QFileInfo::exists(path));
  ASSERT_TRUE(SaveFileCommand(t.ref, reg, t.host).ok());
  const QByteArray written = ReadBytes(path);
  EXPECT_TRUE(written == expected);
  EXPECT_EQ(reg.Opened.hash, ContentHash::HexOf(written));
}

// A register opened through a symbolic link: the link's target is backed up and saved, and
// the link goes on naming it. A link planted under the backup's name is replaced, not written
// through.
TEST(SaveFile, ARegisterReachedThroughALinkIsBackedUpAndSavedAsItsTarget) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "symbolic links need a Unix file system here";
#endif
  Fixture t;
  QDir(t.dir.path()).mkpath(QStringLiteral("store"));
  QDir(t.dir.path()).mkpath(QStringLiteral("desk"));
  const QString real = t.dir.file("store/r.diplom");
  const QString link = t.dir.file("desk/r.diplom");
  const QString victim = t.dir.file("store/victim");
  const QByteArray original = RegisterBytes({Doc("0", "А", "1", "3")});
  WriteBytes(real, original);
  WriteBytes(victim, "not a backup");
  ASSERT_TRUE(QFile::link(real, link));
  ASSERT_TRUE(QFile::link(victim, real + QStringLiteral(".temp")));

  ASSERT_TRUE(OpenFileCommand(t.ref, t.reg, t.host, link).ok());
  t.reg.RecordLines.append(Doc("0", "А", "2", "3"));
  ASSERT_TRUE(SaveFileCommand(t.ref, t.reg, t.host).ok());
  const QByteArray saved = RegisterBytes({Doc("0", "А", "1", "3"), Doc("0", "А", "2", "3")});
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadBytes(link), saved);
  EXPECT_EQ(ReadBytes(real), saved);
  EXPECT_FALSE(QFileInfo(real + QStringLiteral(".temp")).isSymLink());
  EXPECT_EQ(ReadBytes(real + QStringLiteral(".temp")), original);
  EXPECT_EQ(ReadBytes(victim), "not a backup");
  EXPECT_EQ(t.reg.CurrentFileName, link);
}

namespace {

// What one save of a register that a refill saw left: the file, the report, the register and
// everything the host was shown, with the folder's name taken out of the texts.
struct SaveRun {
  bool ok = false;
  bool keysKept = false;  // the keys of the refill before the save stayed
  QByteArray file, report;
  QList<QByteArray> lines, keys;
  QByteArray hash;
  QStringList messages, progressTexts, openedDocuments;
  QList<int> progressPositions;
  int processEventsCalls = 0, recordsChanged = 0;
  QString status;
};

// The register's lines and keys after a save and what the host was shown, with the folder's
// name taken out of the texts.
template <typename Run>
void TakeOutcome(Run& run, const Register& reg, const ScriptedHost& host, const QString& folder) {
  run.lines = reg.RecordLines;
  run.keys = reg.DuplicateKeys;
  const auto plain = [&folder](QStringList texts) {
    return texts.replaceInStrings(folder, QStringLiteral("DIR"));
  };
  run.messages = plain(host.messages);
  run.progressTexts = host.progressTexts;
  run.openedDocuments = plain(host.openedDocuments);
  run.progressPositions = host.progressPositions;
}

// Two saves left the same file, report, lines and keys, and showed the same.
template <typename Run>
void ExpectSameSave(const Run& a, const Run& b, const char* what) {
  EXPECT_TRUE(a.file == b.file) << what;
  EXPECT_TRUE(a.report == b.report) << what;
  EXPECT_TRUE(a.lines == b.lines) << what;
  EXPECT_EQ(a.keys, b.keys) << what;
  EXPECT_EQ(a.messages, b.messages) << what;
  EXPECT_EQ(a.progressTexts, b.progressTexts) << what;
  EXPECT_TRUE(a.progressPositions == b.progressPositions) << what;
  EXPECT_EQ(a.openedDocuments, b.openedDocuments) << what;
}

// A record that the repair changes, with the given number and institution.
QByteArray Dirty(const QByteArray& num, const char* school) {
  return Rec({"1", "0", "0", "Иванов / Петров", "", "", "2002", "2007", "30.06.2007", "АБ",
              num.constData(), "AB:1", "ЭКОНОМИКА  И  УПРАВЛЕНИЕ", "", "", school});
}

// A register of the lines `base` read from its file, a refill, `change` to the lines, then
// the save, with the refill's memo kept (the lines are repaired, moved and written block by
// block) or dropped (the whole repair, then the whole refill, then the writing).
SaveRun SaveAfterRefill(const ReferenceData& ref, const QList<QByteArray>& base,
                        const std::function<void(QList<QByteArray>&)>& change, bool keepMemo,
                        const WriteFailures& failures,
                        AfterSave after = AfterSave::RegisterStaysOpen) {
  TempFolder dir;
  Register reg = RegisterIn(dir.path());
  RegisterWatcher seen(reg);
  reg.CreateLists();
  reg.CurrentFileName = dir.file("r.diplom");
  WriteBytes(reg.CurrentFileName, RegisterBytes(base));
  EXPECT_TRUE(ReadRecordLines(reg).ok());
  EXPECT_EQ(reg.RecordLines, base);
  ScriptedHost first;
  EXPECT_TRUE(DrawDiplomsList_dotDiplot(ref, reg, first).ok());
  const QList<QByteArray> firstKeys = reg.DuplicateKeys;
  QList<QByteArray> lines = reg.RecordLines;
  change(lines);
  reg.RecordLines = lines;
  if (!keepMemo) reg.LastRefill.reset();
  seen.recordsChanged = 0;
  ScriptedHost host;
  SaveRun run;
  run.ok = SaveFileCommand(ref, reg, host, failures, after).ok();
  run.keysKept = reg.DuplicateKeys.constData() == firstKeys.constData();
  run.file = QFile::exists(reg.CurrentFileName) ? ReadBytes(reg.CurrentFileName) : "(none)";
  run.report = ReadBytes(dir.file("Error.txt"));
  TakeOutcome(run, reg, host, dir.path());
  run.hash = reg.Opened.hash;
  run.processEventsCalls = host.processEventsCalls;
  run.recordsChanged = seen.recordsChanged;
  run.status = seen.status;
  return run;
}

}  // namespace

// A save after a refill makes each line's repair and move as it writes it. Over registers of
// several blocks, with lines to repair, lines that move (alone and in stretches, between lines
// written from where they were read), edits since the refill, a key field changed (the whole
// refill runs after all), failed writes and threads the system refuses, it leaves what the
// save that repairs, refills and writes one after another leaves, to the progress and the
// messages; and the file holds the lines as they are left.
TEST(SaveFile, SavingLineByLineAfterARefillEqualsSavingPassByPass) {
  const ReferenceData ref = MakeTestReference();
  ReferenceData twoGroups = MakeTestReference();
  QList<TSchoolInfo> rows = twoGroups.Schools();
  rows.prepend({2, 3, QDate(1985, 1, 1), Cp("Филиал")});  // moved lines move on again
  twoGroups.SetSchools(rows);
  const auto dirty = Dirty;
  // In stretches of 300 lines: every other line moves to another institution, or every line
  // does, or none (the lines written from where they were read, in runs shorter and longer
  // than the runs kept there).
  const auto school = [](qsizetype i) {
    const qsizetype stretch = i / 300 % 3;
    return stretch == 0 ? (i % 2 ? "1" : "3") : stretch == 1 ? "1" : "3";
  };
  QList<QByteArray> base;
  for (int i = 0; i < 70000; ++i) {
    // Some repeat a number; some need repair.
    const QByteArray num = QByteArray::number(i % 9000 == 17 ? 5 : i);
    base.append(i % 997 == 4 ? dirty(num, school(i)) : Doc("0", "АБ", num.constData(), school(i)));
  }
  const auto failWriteAt = [](qint64 bytes) {
    WriteFailures failures;
    failures.afterBytes.insert(QStringLiteral("r.diplom"), bytes);
    return failures;
  };
  const auto allowThreads = [](int threads) {
    WriteFailures failures;
    failures.threadsAllowed = threads;
    return failures;
  };
  const struct {
    const char* what;
    const ReferenceData& ref;
    std::function<void(QList<QByteArray>&)> change;
    WriteFailures failures;
    bool ok, keysKept;
  } cases[] = {
      {"no edit", ref, [](QList<QByteArray>&) {}, {}, true, true},
      {"edited lines that need repair and move",
       ref,
       [&](QList<QByteArray>& l) {
         for (qsizetype i = 3; i < l.size(); i += 4998)
           l[i] = dirty(QByteArray::number(i), school(i));
       },
       {}, true, true},
      {"a key field edited", ref,
       [](QList<QByteArray>& l) { l[66000] = Doc("0", "АБ", "999999", "3"); }, {}, true, false},
      {"moved lines that move on", twoGroups, [](QList<QByteArray>&) {}, {}, true, false},
      {"a write that fails in a later block",
       ref,
       [&](QList<QByteArray>& l) { l[10] = dirty("10", school(10)); },
       failWriteAt(qint64{4} << 20), false, true},
      // Saved pass by pass: the whole refill makes new keys.
      {"no thread for the writing", ref, [&](QList<QByteArray>& l) { l[10] = dirty("10", school(10)); },
       allowThreads(0), true, false},
      {"the last thread refused", ref, [&](QList<QByteArray>& l) { l[10] = dirty("10", school(10)); },
       allowThreads(2), true, false},
  };
  for (const auto& c : cases) {
    const SaveRun along = SaveAfterRefill(c.ref, base, c.change, true, c.failures);
    const SaveRun after = SaveAfterRefill(c.ref, base, c.change, false, c.failures);
    EXPECT_EQ(along.ok, c.ok) << c.what;
    EXPECT_EQ(along.ok, after.ok) << c.what;
    EXPECT_EQ(along.keysKept, c.keysKept) << c.what;
    EXPECT_TRUE(along.file == after.file) << c.what;
    EXPECT_TRUE(along.report == after.report) << c.what;
    EXPECT_TRUE(along.lines == after.lines) << c.what;
    EXPECT_EQ(along.keys, after.keys) << c.what;
    EXPECT_EQ(along.hash, after.hash) << c.what;
    if (along.ok) {
      EXPECT_TRUE(along.file == RegisterBytes(along.lines)) << c.what;
      EXPECT_EQ(along.hash, ContentHash::HexOf(along.file)) << c.what;
    }
    EXPECT_EQ(along.messages, after.messages) << c.what;
    EXPECT_EQ(along.progressTexts, after.progressTexts) << c.what;
    EXPECT_EQ(along.openedDocuments, after.openedDocuments) << c.what;
    EXPECT_TRUE(along.progressPositions == after.progressPositions) << c.what;
    EXPECT_EQ(along.processEventsCalls, after.processEventsCalls) << c.what;
    EXPECT_EQ(along.recordsChanged, after.recordsChanged) << c.what;
    EXPECT_EQ(along.status, after.status) << c.what;
  }
}

// A save that nothing follows (the command-line tool ends after it) leaves the file, the
// report, the lines, the keys and everything shown as a save after which the register stays
// open, saved along the repair or pass by pass, also where a write fails; only the saved
// content is not hashed: the register then holds no hash to compare the disk with.
TEST(SaveFile, ASaveThatNothingFollowsLeavesTheSameWithoutHashingTheContent) {
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> base;
  // More blocks than the writing holds at once.
  for (int i = 0; i < 70000; ++i) {
    const QByteArray num = QByteArray::number(i % 7000 == 11 ? 5 : i);
    const char* const school = i / 300 % 2 ? "1" : "3";
    base.append(i % 501 == 2 ? Dirty(num, school) : Doc("0", "АБ", num.constData(), school));
  }
  WriteFailures failing, noThread, twoThreads;
  failing.afterBytes.insert(QStringLiteral("r.diplom"), qint64{3} << 20);
  noThread.threadsAllowed = 0;
  twoThreads.threadsAllowed = 2;
  const struct {
    const char* what;
    bool keepMemo;
    WriteFailures failures;
    bool ok;
  } cases[] = {
      {"along the repair", true, {}, true},
      {"pass by pass", false, {}, true},
      {"no thread for the writing", true, noThread, true},
      {"two threads for the writing", true, twoThreads, true},
      {"a write that fails", true, failing, false},
  };
  const auto edit = [](QList<QByteArray>& l) { l[20] = Dirty("20", "1"); };
  for (const auto& c : cases) {
    const SaveRun open = SaveAfterRefill(ref, base, edit, c.keepMemo, c.failures);
    const SaveRun ends =
        SaveAfterRefill(ref, base, edit, c.keepMemo, c.failures, AfterSave::NothingFollows);
    EXPECT_EQ(ends.ok, c.ok) << c.what;
    EXPECT_EQ(open.ok, c.ok) << c.what;
    ExpectSameSave(ends, open, c.what);
    EXPECT_EQ(ends.status, open.status) << c.what;
    if (c.ok) {
      EXPECT_TRUE(ends.file == RegisterBytes(ends.lines)) << c.what;
      EXPECT_EQ(open.hash, ContentHash::HexOf(open.file)) << c.what;
      EXPECT_TRUE(ends.hash.isEmpty()) << c.what;
    }
  }
}

namespace {

// What the command-line save (open, then save, nothing after) left, with or without the save
// begun while the open ends.
struct OpenSaveRun {
  bool ok = false, begun = false, takenOver = false;
  QByteArray file, backup, report;
  QList<QByteArray> lines, keys;
  QStringList messages, progressTexts, openedDocuments;
  QList<int> progressPositions;
  QStringList entries;  // the folder's names: nothing of the work begun is left behind
};

OpenSaveRun OpenAndSave(const ReferenceData& ref, const QList<QByteArray>& records, bool early,
                        const WriteFailures& failures,
                        const std::function<void(Register&)>& between, bool reportBlocked) {
  TempFolder dir;
  Register reg = RegisterIn(dir.path());
  const QString path = dir.file("r.diplom");
  WriteBytes(path, RegisterBytes(records));
  // A folder where the report goes: the refill's report cannot be written.
  if (reportBlocked) {
    EXPECT_TRUE(QDir().mkpath(dir.file("Error.txt")));
  }
  ScriptedHost host;
  // Begun on any machine, however few its processors.
  EarlySave begun(failures, 1);
  const RefillLinesDone hook = begun.Hook(ref, reg);
  (void)OpenFileCommand(ref, reg, host, path, nullptr, LockPolicy::Refuse, nullptr,
                        early ? &hook : nullptr);
  EXPECT_TRUE(reg.FileIsOpen);
  if (between) between(reg);
  OpenSaveRun run;
  run.ok =
      SaveFileCommand(ref, reg, host, failures, AfterSave::NothingFollows, early ? &begun : nullptr)
          .ok();
  run.begun = begun.Begun();
  run.takenOver = begun.TakenOver();
  run.file = ReadBytes(path);
  run.backup = ReadBytes(path + QStringLiteral(".temp"));
  run.report = reportBlocked ? QByteArray() : ReadBytes(dir.file("Error.txt"));
  TakeOutcome(run, reg, host, dir.path());
  run.entries =
      QDir(dir.path())
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return run;
}

}  // namespace

// The command-line save begins the repair and the writing while the open's refill still makes
// the later blocks of lines final, goes on while the open sorts its keys and writes its report,
// and takes that work over only where nothing it rests on changed. Over a register of several
// blocks (lines to repair, lines that moved), one where every third line is repaired, a repair
// that changes a key field, lines edited after the open, a report that cannot be written, a
// write that fails, threads the system refuses, a disk nearly full, a disk whose temporary files
// have names and moved lines that move on in the save's refill, it leaves the register, the
// backup, the report, the lines, the keys and everything shown as the save that begins after
// the open; and it takes the work over where it should.
TEST(SaveFile, TheSaveBegunWhileTheOpenEndsLeavesWhatTheSaveAfterItLeaves) {
  const ReferenceData ref = MakeTestReference();
  const auto records = [](int repairEvery) {
    QList<QByteArray> lines;
    for (int i = 0; i < 70000; ++i) {
      const QByteArray num = QByteArray::number(i % 9000 == 17 ? 5 : i);
      const char* const school = i / 300 % 3 == 0   ? (i % 2 ? "1" : "3")
                                 : i / 300 % 3 == 1 ? "1"
                                                    : "3";
      lines.append(i % repairEvery == 4 ? Dirty(num, school)
                                        : Doc("0", "АБ", num.constData(), school));
    }
    return lines;
  };
  const QList<QByteArray> some = records(997), many = records(3);
  QList<QByteArray> keyRepaired = some;
  // The repair takes the space off the series: the key changes.
  keyRepaired[40000] = Rec({"1", "0", "0", "Иванов", "Иван", "Иванович", "2002", "2007",
                            "30.06.2007", "АБ ", "40000", "-", "экономика", "-", "Экономист", "3"});
  WriteFailures failing, noThread, nearlyFull, named;
  failing.afterBytes.insert(QStringLiteral("r.diplom"), qint64{3} << 20);
  noThread.threadsAllowed = 0;
  // Less room than twice the register and 64 MiB: the report comes before any early file.
  nearlyFull.roomAvailable = qint64{64} << 20;
  // A disk whose temporary files have names: the work begins once the open's refill is over,
  // with one thread more.
  named.namedTemporaryFiles = true;
  const bool twoThreads = WorkerCount(70000) >= 2;
  const struct {
    const char* what;
    const QList<QByteArray>& records;
    WriteFailures failures;
    std::function<void(Register&)> between;
    bool reportBlocked, ok, takenOver;
  } cases[] = {
      {"a register to repair", some, {}, {}, false, true, true},
      {"every third line repaired", many, {}, {}, false, true, true},
      {"a key field repaired", keyRepaired, {}, {}, false, true, false},
      {"a line edited after the open",
       some,
       {},
       [](Register& reg) { reg.RecordLines[123] = Doc("0", "АБ", "777777", "1"); },
       false,
       true,
       false},
      {"the report not written", some, {}, {}, true, true, true},
      {"a write that fails", some, failing, {}, false, false, true},
      {"no thread for the writing", some, noThread, {}, false, true, false},
      {"a disk nearly full", some, nearlyFull, {}, false, true, false},
      {"temporary files with names", some, named, {}, false, true, twoThreads},
  };
  const auto expectSame = [](const ReferenceData& reference, const auto& c, bool takenOver) {
    const OpenSaveRun along =
        OpenAndSave(reference, c.records, true, c.failures, c.between, c.reportBlocked);
    const OpenSaveRun after =
        OpenAndSave(reference, c.records, false, c.failures, c.between, c.reportBlocked);
    EXPECT_EQ(along.ok, c.ok) << c.what;
    EXPECT_EQ(after.ok, c.ok) << c.what;
    EXPECT_EQ(along.takenOver, takenOver) << c.what;
    // Where the disk has too little room, nothing is begun at all.
    if (c.failures.roomAvailable >= 0) {
      EXPECT_FALSE(along.begun) << c.what;
    }
    EXPECT_FALSE(after.begun) << c.what;
    ExpectSameSave(along, after, c.what);
    EXPECT_TRUE(along.backup == after.backup) << c.what;
    EXPECT_EQ(along.entries, after.entries) << c.what;
    if (c.ok) {
      EXPECT_TRUE(along.file == RegisterBytes(along.lines)) << c.what;
    }
  };
  for (const auto& c : cases) expectSame(ref, c, c.takenOver);
  // A code whose first row lies in another group: the lines the open's refill moved to it move
  // on again in the save's, which changes their keys (the institution is part of the key), so
  // the work that followed the open is dropped.
  ReferenceData twoGroups = MakeTestReference();
  QList<TSchoolInfo> rows = twoGroups.Schools();
  rows.prepend({2, 3, QDate(1985, 1, 1), Cp("Филиал")});
  twoGroups.SetSchools(rows);
  expectSame(twoGroups, cases[0], false);
  expectSame(twoGroups, cases[1], false);
}

namespace {

// Stops the refill that tells it the records, at record `at`, as a failure would.
class StoppingListener final : public RefillFieldsListener {
 public:
  explicit StoppingListener(qsizetype at) : m_at(at) {}
  void Begin(int, qsizetype) override {}
  void Record(int, qsizetype i, const QByteArray&, const RecordFieldViews&,
              QByteArrayView) override {
    if (i == m_at) throw std::runtime_error("stopped");
  }
  void PartDone(int) override {}

 private:
  qsizetype m_at;
};

}  // namespace

// An open whose refill stops in some block, once the save's work has begun, lets that work go:
// nothing waits for the blocks that never come, the register stays as it was, and no file of
// the work is left in its folder.
TEST(SaveFile, AnOpenThatStopsLetsTheWorkBegunForItsSaveGo) {
  const ReferenceData ref = MakeTestReference();
  QList<QByteArray> lines;
  for (int i = 0; i < 140000; ++i) {
    const QByteArray num = QByteArray::number(i);
    lines.append(i % 7 == 4 ? Dirty(num, "1") : Doc("0", "АБ", num.constData(), "1"));
  }
  for (const qsizetype at : {qsizetype{65536}, qsizetype{65537}, qsizetype{100000},
                             qsizetype{139999}}) {
    TempFolder dir;
    const QString path = dir.file("r.diplom");
    WriteBytes(path, RegisterBytes(lines));
    bool stopped = false, begun = false;
    {
      Register reg = RegisterIn(dir.path());
      ScriptedHost host;
      EarlySave early({}, 1);
      const RefillLinesDone hook = early.Hook(ref, reg);
      StoppingListener listener(at);
      try {
        (void)OpenFileCommand(ref, reg, host, path, nullptr, LockPolicy::Refuse, &listener, &hook);
      } catch (const std::runtime_error&) {
        stopped = true;
      }
      begun = early.Begun();
    }
    EXPECT_TRUE(stopped) << at;
    EXPECT_TRUE(begun) << at;
    EXPECT_TRUE(ReadBytes(path) == RegisterBytes(lines)) << at;
    for (const QString& entry :
         QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot))
      EXPECT_TRUE(entry == QStringLiteral("r.diplom") || entry.contains(QStringLiteral("lock")))
          << at << " " << entry.toStdString();
  }
}
