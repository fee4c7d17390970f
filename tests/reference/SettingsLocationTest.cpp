/*
 * Checks how LocateSettings chooses the folder that settings are read from and written to, working
 * on real files in temporary folders. Two layouts are tried: a Files folder beside the program,
 * used in place when it can be written, and an installed one, whose classifiers are copied into a
 * folder of the user's own. Each Locate call on an InstalledTree stands for one start of the
 * program, so the order of calls and file changes matters. Some tests pass the resulting folders
 * on to ReferenceData to show that loading works from the copies.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "reference/SchoolLevel.h"
#include "reference/SettingsFiles.h"
#include "reference/SettingsLocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"

namespace {

// Relative to the executables' folder: from root/bin it leads to root/share/tiraven/Files, the
// same folder that installed() names, so the two must be changed together.
const QString kInstalledFromBin = QStringLiteral("../share/tiraven/Files");

QStringList SampleNames() { return QDir(SampleFilesFolder()).entryList(QDir::Files); }

// An installed tree: root/bin holds the executables (no Files beside them) and
// root/share/tiraven/Files the read-only sample classifiers; the user's folders are under
// root/home, not yet created.
class InstalledTree {
 public:
  // Only bin is made here; the sample files go through WriteBytes into a share folder that does
  // not exist yet, so that helper has to create missing parents.
  InstalledTree() {
    QDir(root()).mkpath(QStringLiteral("bin"));
    for (const QString& name : SampleNames())
      WriteBytes(installed(name), ReadBytes(SampleFilesFolder() + QLatin1Char('/') + name));
  }
  QString root() const { return m_dir.path(); }
  QString bin() const { return root() + QStringLiteral("/bin"); }
  // Without a name this is the folder itself with no trailing slash, which lets tests compare it
  // with the located paths as plain strings.
  QString installed(const QString& name = {}) const {
    return root() + QStringLiteral("/share/tiraven/Files") +
           (name.isEmpty() ? QString() : QLatin1Char('/') + name);
  }
  QString user(const QString& name = {}) const {
    return root() + QStringLiteral("/home/data/Files") +
           (name.isEmpty() ? QString() : QLatin1Char('/') + name);
  }
  QString documents() const { return root() + QStringLiteral("/home/Documents"); }
  Result<SettingsLocation> Locate() const {
    return LocateSettings(bin(), kInstalledFromBin, user(), documents());
  }

 private:
  QTemporaryDir m_dir;
};

// The attributes dialog confirmed with the first institution and the year 2010.
bool ConfirmAttributes(ReferenceData& ref) {
  return ApplySchoolAttributes(ref, ref.Schools().first().Name, u"2010").ok();
}

}  // namespace

TEST(SettingsLocation, AWritableFilesFolderBesideTheProgramIsUsedAsItIs) {
  TempProgramFolder program;
  const QTemporaryDir home;
  const QString user = home.path() + QStringLiteral("/data/Files");
  const Result<SettingsLocation> location = LocateSettings(program.path(), kInstalledFromBin, user,
                                                           home.path() + QStringLiteral("/Docs"));
  ASSERT_TRUE(location.ok()) << location.error().message.toStdString();
  EXPECT_TRUE(location->portable);
  EXPECT_EQ(location->filesFolder, program.files());
  EXPECT_EQ(location->newFilesFolder, program.path());
  EXPECT_TRUE(location->installedFolder.isEmpty());
  // Nothing may appear under the home folder in this mode: the two paths are handed over but must
  // stay unused.
  EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/data")));
  EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Docs")));
  EXPECT_EQ(QDir(program.files()).entryList(QDir::Files), SampleNames()) << "no probe left";
}

TEST(SettingsLocation, InstalledFirstStartSeedsTheUsersFolderWhichReceivesTheWrites) {
  InstalledTree tree;
  const Result<SettingsLocation> location = tree.Locate();
  ASSERT_TRUE(location.ok()) << location.error().message.toStdString();
  EXPECT_FALSE(location->portable);
  EXPECT_EQ(location->filesFolder, tree.user());
  EXPECT_EQ(location->installedFolder, tree.installed());
  EXPECT_EQ(location->newFilesFolder, tree.documents());
  EXPECT_TRUE(QFileInfo(tree.documents()).isDir());
  for (const QString& name : SampleNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ReadBytes(tree.user(name)), ReadBytes(tree.installed(name)));
  }

  // The start-up loading reads the copies and the attributes dialog writes beside them.
  ReferenceData ref(location->newFilesFolder, location->filesFolder);
  ScriptedHost host;
  host.attributesDialog = ConfirmAttributes;
  ASSERT_TRUE(LoadReferenceData(ref, host).ok());
  EXPECT_EQ(host.attributeDialogs, 1);
  EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'|').toStdString();
  EXPECT_TRUE(QFileInfo::exists(tree.user(QStringLiteral("VUZAttrib.xml"))));
  // The installed tree of this test is in fact writable, so a write sent to the wrong folder would
  // succeed and show up here.
  EXPECT_FALSE(QFileInfo::exists(tree.installed(QStringLiteral("VUZAttrib.xml"))));

  // The next start finds the attributes and asks nothing.
  ASSERT_TRUE(tree.Locate().ok());
  ReferenceData again(location->newFilesFolder, location->filesFolder);
  ScriptedHost quiet;
  ASSERT_TRUE(LoadReferenceData(again, quiet).ok());
  EXPECT_EQ(quiet.attributeDialogs, 0);
  EXPECT_EQ(again.IssueYear, 2010);
}

TEST(SettingsLocation, AClassifierTheUserPutInTheirFolderReplacesTheInstalledOne) {
  InstalledTree tree;
  const QByteArray own = Cp("Коды учебных заведений\r\n77 77 01.01.1990 Свой институт\r\n");
  // Written before the first Locate: seeding then meets a file that it did not put there and must
  // keep it, while the missing classifiers are still copied in around it.
  WriteBytes(tree.user(QStringLiteral("VUZSchools.xml")), own);
  const Result<SettingsLocation> location = tree.Locate();
  ASSERT_TRUE(location.ok()) << location.error().message.toStdString();
  EXPECT_EQ(ReadBytes(tree.user(QStringLiteral("VUZSchools.xml"))), own);
  EXPECT_TRUE(QFileInfo::exists(tree.user(QStringLiteral("VUZlevels.xml"))));

  ReferenceData ref(location->newFilesFolder, location->filesFolder);
  ScriptedHost host;
  // No attributes have been saved and this host has no dialog scripted, so KeepDefaults is what
  // lets the load succeed without them.
  ASSERT_TRUE(LoadReferenceData(ref, host, MissingAttributes::KeepDefaults).ok());
  ASSERT_EQ(ref.Schools().size(), 1);
  EXPECT_EQ(ref.Schools().first().Code, 77);
  EXPECT_EQ(ref.Schools().first().Name, Cp("Свой институт"));
}

// After an update of the installed files: a copy the user left as seeded follows the update,
// a copy the user changed stays, a copy the user removed comes back, a link the user put in
// place of a copy is left alone.
TEST(SettingsLocation, AnUpdateReachesOnlyTheCopiesTheUserLeftAlone) {
  InstalledTree tree;
  ASSERT_TRUE(tree.Locate().ok());
  const QString untouched = QStringLiteral("VUZSchools.xml");
  const QString changed = QStringLiteral("VUZspec.xml");
  const QString removed = QStringLiteral("VUZtypes.xml");
  const QString linked = QStringLiteral("VUZlevels.xml");
  WriteBytes(tree.user(changed), "the user's list");
  ASSERT_TRUE(QFile::remove(tree.user(removed)));
  // This file is left out of the update below, so the copy that returns has to equal the installed
  // content taken now.
  const QByteArray removedBefore = ReadBytes(tree.installed(removed));
  // A link to a shared file that still holds the seeded content.
  const QString shared = tree.root() + QStringLiteral("/shared-levels.xml");
  ASSERT_TRUE(QFile::rename(tree.user(linked), shared));
  // The content seen through the link equals the seeded one, so a comparison of bytes alone would
  // take it for an untouched copy and write into the shared file.
  ASSERT_TRUE(QFile::link(shared, tree.user(linked)));
  const QByteArray sharedBefore = ReadBytes(shared);
  for (const QString& name : {untouched, changed, linked})
    WriteBytes(tree.installed(name), ReadBytes(tree.installed(name)) + "\r\n");

  ASSERT_TRUE(tree.Locate().ok());
  EXPECT_EQ(ReadBytes(tree.user(untouched)), ReadBytes(tree.installed(untouched)));
  EXPECT_EQ(ReadBytes(tree.user(changed)), "the user's list");
  EXPECT_EQ(ReadBytes(tree.user(removed)), removedBefore);
  EXPECT_TRUE(QFileInfo(tree.user(linked)).isSymLink());
  EXPECT_EQ(ReadBytes(shared), sharedBefore) << "nothing is written through the user's link";

  // Nothing changes on a start without an update.
  WriteBytes(tree.user(untouched), "edited after the update");
  // The installed file is the same as at the last start, so this copy must not be overwritten,
  // even though the previous start had replaced it.
  ASSERT_TRUE(tree.Locate().ok());
  EXPECT_EQ(ReadBytes(tree.user(untouched)), "edited after the update");
}

TEST(SettingsLocation, AReadOnlyFilesFolderBesideTheProgramIsTheInstalledOne) {
  TempProgramFolder program;
  // The execute bits stay set because a folder needs them to be entered; only writing is taken
  // away.
  QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(program.files(), readOnly));
  if (FolderIsWritable(program.files())) {
    QFile::setPermissions(program.files(), readOnly | QFile::WriteOwner);
    GTEST_SKIP() << "this user can write a read-only folder (root)";
  }
  const QTemporaryDir home;
  const QString user = home.path() + QStringLiteral("/Files");
  const Result<SettingsLocation> location =
      LocateSettings(program.path(), kInstalledFromBin, user, home.path());
  // Restored before the first ASSERT that follows, which returns from the test on failure and
  // would leave a folder whose files cannot be deleted.
  QFile::setPermissions(program.files(), readOnly | QFile::WriteOwner);
  ASSERT_TRUE(location.ok()) << location.error().message.toStdString();
  EXPECT_FALSE(location->portable);
  EXPECT_EQ(location->installedFolder, program.files());
  EXPECT_EQ(ReadBytes(user + QStringLiteral("/VUZlevels.xml")),
            ReadBytes(program.files() + QStringLiteral("/VUZlevels.xml")));
}

TEST(SettingsLocation, AUserFolderThatCannotBeCreatedIsReported) {
  InstalledTree tree;
  // A plain file named home blocks the creation of home/data/Files for root too, which permission
  // bits would not do.
  WriteBytes(tree.root() + QStringLiteral("/home"), "a file where the folder should be");
  const Result<SettingsLocation> location = tree.Locate();
  ASSERT_FALSE(location.ok());
  EXPECT_TRUE(
      location.error().message.startsWith(QStringLiteral("Не удалось создать папку настроек")))
      << location.error().message.toStdString();
}
