/*
 * Checks who gets a register's lock when several ask: a free file is taken, a held one reports its
 * holder, and a lock left by an ended process is taken over. The lock lives in files beside the
 * register, ".lock" and ".lock.info", which the tests look for or write themselves. TryLock makes
 * the attempt, while LiveHolder only asks whether someone holds the file now.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "core/RegisterLock.h"
#include "tests/support/Fixtures.h"

namespace {

// The id of a process that has ended: a lock it left is stale.
qint64 FinishedPid() {
  QProcess process;
  process.start(QStringLiteral("true"), {});
  process.waitForStarted();
  // Read between the two waits, because QProcess reports 0 before the start and after the end.
  const qint64 pid = process.processId();
  // Also collects the ended child, so its id no longer belongs to an existing process.
  process.waitForFinished();
  return pid;
}

}  // namespace

TEST(RegisterLock, ASecondLockOnTheSameFileFindsWhoHoldsIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("2009.diplom"));
  WriteBytes(path, "");
  // Set before TryLock, under both the Windows and the Unix name, so the expected user does not
  // depend on the account running the test.
  qputenv("USERNAME", "clerk1");
  qputenv("USER", "clerk1");
  RegisterLock first(path);
  ASSERT_EQ(first.TryLock().kind, LockAttempt::Taken);
  EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".lock")));

  RegisterLock second(path);
  const LockAttempt held = second.TryLock();
  ASSERT_EQ(held.kind, LockAttempt::Held);
  EXPECT_EQ(held.holder.user, QStringLiteral("clerk1"));
  EXPECT_EQ(held.holder.host, QSysInfo::machineHostName());
  // Both locks belong to this one process, so a second object is refused even there.
  EXPECT_EQ(held.holder.pid, QCoreApplication::applicationPid());
  EXPECT_LE(qAbs(held.holder.since.secsTo(QDateTime::currentDateTime())), 60);
  const QString text = LockHeldText(path, held.holder);
  EXPECT_TRUE(text.contains(QStringLiteral("пользователь clerk1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QSysInfo::machineHostName())) << text.toStdString();
  EXPECT_TRUE(RegisterLock::LiveHolder(path).has_value());

  // Released, the file is free for the next one and leaves nothing beside it.
  first.Unlock();
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock.info")));
  EXPECT_FALSE(RegisterLock::LiveHolder(path).has_value());
  // The object that was refused earlier can simply try again.
  EXPECT_EQ(second.TryLock().kind, LockAttempt::Taken);
}

TEST(RegisterLock, AStaleLockOfAnEndedProcessIsTakenOver) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("2009.diplom"));
  WriteBytes(path, "");
  // What a program of this computer that was killed leaves behind.
  WriteBytes(path + QStringLiteral(".lock"), QByteArray::number(FinishedPid()) + "\ntiraven\n" +
                                                 QSysInfo::machineHostName().toUtf8() + "\n" +
                                                 QSysInfo::machineUniqueId() + "\n" +
                                                 QSysInfo::bootUniqueId() + "\n");
  // Names a user, host, process and time, yet LiveHolder must find nobody: the note does not count
  // as a holder by itself.
  WriteBytes(path + QStringLiteral(".lock.info"), "clerk2\nsomewhere\n1\n2020-01-01T00:00:00Z\n");
  EXPECT_FALSE(RegisterLock::LiveHolder(path).has_value());
  RegisterLock lock(path);
  EXPECT_EQ(lock.TryLock().kind, LockAttempt::Taken);
  EXPECT_TRUE(lock.IsLocked());
}

TEST(RegisterLock, OneFileUnderTwoNamesHasOneLock) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("2009.diplom"));
  const QString link = dir.filePath(QStringLiteral("link.diplom"));
  WriteBytes(path, "");
  ASSERT_TRUE(QFile::link(path, link));
  RegisterLock first(link);
  ASSERT_EQ(first.TryLock().kind, LockAttempt::Taken);
  // The lock was asked for through the link but appears beside the real file, which is why the
  // attempt by the real path below meets it.
  EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".lock")));
  EXPECT_EQ(RegisterLock(path).TryLock().kind, LockAttempt::Held);
}
