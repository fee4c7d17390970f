#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/Platform.h"
#include "tests/support/Fixtures.h"

TEST(Platform, HardLinkIsASecondNameOfTheSameFile) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("реестр.diplom"));
  const QString second = dir.filePath(QStringLiteral("реестр.diplom.temp"));
  WriteBytes(original, "content");
  ASSERT_TRUE(MakeHardLink(original, second));
  EXPECT_EQ(ReadBytes(second), "content");
  // One file under two names: a write through one name shows under the other.
  WriteBytes(original, "changed");
  EXPECT_EQ(ReadBytes(second), "changed");
}

TEST(Platform, HardLinkRefusesAnExistingNameOrAMissingFile) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("a"));
  const QString taken = dir.filePath(QStringLiteral("b"));
  WriteBytes(original, "a");
  WriteBytes(taken, "b");
  EXPECT_FALSE(MakeHardLink(original, taken));
  EXPECT_EQ(ReadBytes(taken), "b");
  EXPECT_FALSE(
      MakeHardLink(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("c"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c"))));
}
