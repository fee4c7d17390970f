// The main window as a clerk uses it all day: where the file dialogs start, what every
// outcome shows, which record a command acts on, keys, column layout.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "core/Register.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/Translations.h"
#include "ui/UserSettings.h"

namespace {
bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

QString SampleRegister() {
  return QDir(SampleFilesFolder()).filePath(QStringLiteral("../sample/Образец.diplom"));
}

// A program folder with the sample Files, its own per-user settings file and a window.
struct Program {
  TempProgramFolder folder;
  QSettings settings{folder.file(QStringLiteral("user.ini")), QSettings::IniFormat};
  ReferenceData ref{folder.path()};
  Register reg;
  TestGuiHost host;
  std::unique_ptr<TMainForm> window;

  Program() { Start(); }
  void Start() {
    window = std::make_unique<TMainForm>(ref, reg, host, host);
    window->SetUserSettings(&settings);
    if (!window->FormCreate(false)) qFatal("the sample Files do not load");
  }
  void Restart() {
    window->close();
    window.reset();
    Start();
  }
};
}  // namespace

class MainWindowUseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QDir::setCurrent(QDir::tempPath()); }

  // The first open dialog starts beside the sample register; later ones, also after a
  // restart, in the folder of the register used last.
  void fileDialogsStartWhereTheClerkWorks() {
    Program p;
    QCOMPARE(p.window->DialogFolder(), QString());  // no sample beside this program
    QVERIFY(QFile::copy(SampleRegister(), p.folder.file(UserSettings::SampleRegisterName())));
    p.host.openAnswers = {std::nullopt};
    p.window->OpenFileButtonClick();
    QCOMPARE(p.host.dialogFolders.value(0), QFileInfo(p.folder.path()).absoluteFilePath());

    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("2009.diplom"));
    WriteBytes(path, {});
    p.host.openAnswers = {path};
    p.window->OpenFileButtonClick();
    QCOMPARE(p.reg.CurrentFileName, path);
    p.window->CloseItButtonClick();
    p.Restart();
    p.host.multiAnswer = {};
    p.window->ContactFilesButtonClick();
    p.host.openAnswers = {std::nullopt};
    p.window->OpenFileButtonClick();
    const QString program = p.host.dialogFolders.value(0);
    QCOMPARE(p.host.dialogFolders, QStringList({program, program, work.path(), work.path()}));
  }

  // The shipped sample opens over the sample classifiers without a question or a report,
  // and a save leaves it byte for byte as it was.
  void sampleRegisterOpensCleanAndSavesUnchanged() {
    Program p;
    const QString path = p.folder.file(UserSettings::SampleRegisterName());
    QVERIFY(QFile::copy(SampleRegister(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = ReadBytes(path);
    p.host.openAnswers = {path};
    p.window->OpenFileButtonClick();
    QVERIFY2(p.host.messages.isEmpty(), qPrintable(p.host.messages.join(QLatin1Char('\n'))));
    QVERIFY(p.host.openedDocuments.isEmpty());
    QVERIFY(p.window->Model()->rowCount() >= 200);
    QVERIFY(!QFileInfo::exists(p.folder.file(QStringLiteral("Error.txt"))));
    p.window->SaveFileButtonClick();
    QCOMPARE(ReadBytes(path), original);
  }

  // Qt's own windows speak Russian: the file dialog, the print preview, the edit boxes'
  // context menus.
  void qtsOwnTextsAreRussian() {
    QVERIFY(InstallRussianTranslations(*qApp));
    for (const auto& [context, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"QFileDialog", "Look in:"},
             {"QFileDialog", "File &name:"},
             {"QPrintPreviewDialog", "Next page"},
             {"QPlatformTheme", "Cancel"}})
      QVERIFY2(HasCyrillic(QCoreApplication::translate(context, text)), text);
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QVERIFY(!menu->actions().isEmpty());
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) QVERIFY2(HasCyrillic(action->text()), qPrintable(action->text()));
    for (QTranslator* translator : qApp->findChildren<QTranslator*>())
      QCoreApplication::removeTranslator(translator);
  }
};

QTEST_MAIN(MainWindowUseTest)
#include "MainWindowUseTest.moc"
