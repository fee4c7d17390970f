#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#include "core/Cp1251.h"
#include "verify/KeyBytes.h"

namespace {

// A line of exactly `size` bytes on the heap (no room after it, so that a read past its end
// is a fault the sanitizers report), of bytes that differ from place to place.
std::unique_ptr<char[]> LineOf(qsizetype size) {
  std::unique_ptr<char[]> line(new char[static_cast<size_t>(size)]);
  for (qsizetype k = 0; k < size; ++k)
    line[static_cast<size_t>(k)] = static_cast<char>('A' + k % 23);
  return line;
}

// Fields of every length up to past sixteen, ending at every distance from the line's end,
// gathered with literals between them: the hash is that of the plain bytes one after another.
TEST(KeyBytes, FieldsReadInWholeWordsHashAsTheirPlainBytes) {
  constexpr qsizetype kSize = 48;
  const std::unique_ptr<char[]> line = LineOf(kSize);
  const char* const end = line.get() + kSize;
  for (qsizetype length = 0; length <= 20; ++length) {
    for (qsizetype from = 0; from + length <= kSize; ++from) {
      const QByteArrayView field(line.get() + from, length);
      const QByteArrayView other(line.get() + kSize - 3, 3);
      KeyBytes key(end);
      key.AddField(field).Add('~').AddField(other).Separator().AddField(field);
      QByteArray plain = field.toByteArray();
      plain.append('~').append(other).append(kFieldSeparator).append(field);
      EXPECT_EQ(key.size(), plain.size());
      EXPECT_EQ(key.Hash(), KeyBytes::HashOf(plain)) << length << " at " << from;
      // A hash taken halfway leaves the key to go on.
      key.Add(QByteArrayView("0123456789", length % 11));
      plain.append(QByteArrayView("0123456789", length % 11));
      EXPECT_EQ(key.Hash(), KeyBytes::HashOf(plain)) << length << " at " << from;
    }
  }
}

// The hash is that of the bytes joined, wherever the pieces begin and end.
TEST(KeyBytes, AKeyHashesAsItsBytesHoweverItIsCut) {
  const QByteArray bytes("0123456789abcdefghijklmnopqrstuvwxyzABCD");
  const QByteArrayView text(bytes);  // the pieces are views into the one line
  const quint64 whole = KeyBytes::HashOf(text);
  for (qsizetype a = 0; a <= text.size(); ++a) {
    for (qsizetype b = a; b <= text.size(); ++b) {
      KeyBytes key(text.constData() + text.size());
      key.AddField(text.first(a)).Add(text.sliced(a, b - a)).AddField(text.sliced(b));
      EXPECT_EQ(key.Hash(), whole) << a << " " << b;
    }
  }
  EXPECT_NE(KeyBytes::HashOf("ab"), KeyBytes::HashOf(QByteArray("ab\0", 3)));
}

TEST(KeyBytes, ALongKeyHashesAsItsBytes) {
  constexpr qsizetype kSize = 400;
  const std::unique_ptr<char[]> line = LineOf(kSize);
  const char* const end = line.get() + kSize;
  for (const qsizetype step : {1, 7, 15, 16, 33}) {
    KeyBytes key(end);
    QByteArray plain;
    for (qsizetype from = 0; from + step <= kSize; from += step) {
      key.AddField(QByteArrayView(line.get() + from, step)).Separator();
      plain.append(QByteArrayView(line.get() + from, step)).append(kFieldSeparator);
    }
    EXPECT_EQ(key.Hash(), KeyBytes::HashOf(plain)) << step;
  }
}

TEST(KeyBytes, LoweredNamesAreGatheredThroughTheTable) {
  std::array<unsigned char, 256> lower{};
  for (int b = 0; b < 256; ++b)
    lower[static_cast<size_t>(b)] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  const QByteArray name("IvanOV");
  KeyBytes key(name.constData() + name.size());
  key.Lowered(name, lower.data()).Separator().Lowered(QByteArrayView(), lower.data());
  EXPECT_EQ(key.Hash(), KeyBytes::HashOf(QByteArray("ivanov") + kFieldSeparator));
}

// Runs of every length at every distance from the line's end hash as their plain bytes; runs
// of letters from А on and separators lowered a word at a time hash as the same bytes lowered
// byte by byte (Cp1251Lower), which for every such letter is the letter with 0x20 set.
TEST(KeyBytes, RunsAndLoweredLettersHashAsTheirBytesOneByOne) {
  for (int b = 0xC0; b <= 0xFF; ++b)
    EXPECT_EQ(static_cast<unsigned char>(Cp1251Lower(static_cast<char>(b))), b | 0x20) << b;
  constexpr qsizetype kSize = 60;
  std::unique_ptr<char[]> line(new char[static_cast<size_t>(kSize)]);
  for (qsizetype k = 0; k < kSize; ++k)  // letters of both cases, a separator every seventh
    line[static_cast<size_t>(k)] =
        k % 7 == 3 ? kFieldSeparator : static_cast<char>(0xC0 + (k * 13) % 64);
  const char* const end = line.get() + kSize;
  for (qsizetype length = 0; length <= 40; ++length) {
    for (qsizetype from = 0; from + length <= kSize; ++from) {
      const QByteArrayView run(line.get() + from, length);
      QByteArray lowered;
      for (const char c : run) lowered.append(Cp1251Lower(c));
      KeyBytes plain(end);
      plain.Add('x').AddRun(run);
      EXPECT_EQ(plain.Hash(), KeyBytes::HashOf("x" + run.toByteArray()))
          << length << " at " << from;
      KeyBytes low(end);
      low.Add('x').LoweredLetters(run).Add('y');
      EXPECT_EQ(low.Hash(), KeyBytes::HashOf("x" + lowered + "y")) << length << " at " << from;
    }
  }
}

}  // namespace
