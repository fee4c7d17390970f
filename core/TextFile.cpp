#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "core/Cp1251.h"
#include "core/FileErrors.h"
#include "core/Parallel.h"
#include "core/Platform.h"

QString ReadErrorText(const QString& path, const QString& reason) {
  return QStringLiteral("Не удалось прочитать файл \"%1\": %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

QString WriteErrorText(const QString& path, const QString& reason) {
  return QStringLiteral("Не удалось записать файл \"%1\": %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

Result<QByteArray> ReadWholeFile(const QString& path, qint64 maxSize) {
  QFile file(path);
  if (Status s = OpenForReading(file); !s) return s.error();
  const qint64 size = file.size();
  if (size > maxSize)
    return Error{ErrorKind::Io, ReadErrorText(path, QStringLiteral("файл слишком велик"))};
  if (size == 0) {
    // A file that tells no size (some special file systems) is read to its end.
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
      return Error{ErrorKind::Io, ReadErrorText(path, ReadFailureReason(path, file))};
    return content;
  }
  // One buffer of the file's size, read in shares by several threads for a large file (each
  // with its own handle), so that no buffer grows by copying and the pages are filled at once.
  QByteArray content;
  try {
    content.resize(size);
  } catch (const std::bad_alloc&) {
    return Error{ErrorKind::Io,
                 ReadErrorText(path, QStringLiteral("недостаточно памяти, чтобы прочитать файл"))};
  }
  constexpr qint64 kChunk = qint64{16} << 20;
  char* const bytes = content.data();
  const int parts = size < 4 * kChunk ? 1 : WorkerCount(size / 4096 + 20000);
  std::vector<QString> failures(static_cast<size_t>(parts));
  ParallelFor(size, parts, [&](qint64 from, qint64 to, int part) {
    QFile own(path);
    QFile& handle = part == 0 ? file : own;
    QString& failure = failures[static_cast<size_t>(part)];
    if (part != 0 && !own.open(QIODevice::ReadOnly)) {
      failure = ReadFailureReason(path, own);
      return;
    }
    if (!handle.seek(from)) {
      failure = ReadFailureReason(path, handle);
      return;
    }
    for (qint64 at = from; at < to;) {
      const qint64 got = handle.read(bytes + at, std::min(kChunk, to - at));
      if (got <= 0) {
        failure = got < 0 ? ReadFailureReason(path, handle)
                          : QStringLiteral("файл изменился во время чтения");
        return;
      }
      at += got;
    }
  });
  for (const QString& failure : failures)
    if (!failure.isEmpty()) return Error{ErrorKind::Io, ReadErrorText(path, failure)};
  return content;
}

namespace {

// Mappings whose keeper is gone while byte arrays still shared them.
struct LeftMapping {
  QArrayData* header;
  char* data;
  qint64 size;
};
std::mutex g_mappingsMutex;
std::vector<LeftMapping> g_leftMappings;
qsizetype g_liveMappings = 0;

// Releases the left mappings that no byte array shares any more. Holding the mutex.
void ReleaseUnsharedLeftMappings() {
  std::erase_if(g_leftMappings, [](const LeftMapping& m) {
    // Only the keeper's own reference is left: nobody else can take another.
    if (m.header->ref_.loadAcquire() != 1) return false;
    UnmapFile(m.data, m.size, sizeof(QArrayData));
    --g_liveMappings;
    return true;
  });
}

}  // namespace

FileMapping::~FileMapping() {
  const std::lock_guard<std::mutex> lock(g_mappingsMutex);
  g_leftMappings.push_back({m_header, m_data, m_size});
  ReleaseUnsharedLeftMappings();
}

void FileMapping::ReleasePages(const char* from, const char* to) const {
  // As numbers: the range may lie in other memory altogether.
  const auto begin = reinterpret_cast<quintptr>(m_data);
  const quintptr end = begin + static_cast<quintptr>(m_size);
  const quintptr a = std::max(reinterpret_cast<quintptr>(from), begin);
  const quintptr b = std::min(reinterpret_cast<quintptr>(to), end);
  if (from && to && a < b) ReleaseMappedPages(m_data + (a - begin), static_cast<qint64>(b - a));
}

qsizetype FileMapping::LiveCount() {
  const std::lock_guard<std::mutex> lock(g_mappingsMutex);
  return g_liveMappings;
}

Result<MappedFileContent> ReadWholeFileMapped(const QString& path) {
  {
    QFile file(path);
    if (Status s = OpenForReading(file); !s) return s.error();
    const qint64 size = file.size();
    // The header of the bytes lies directly in front of them, where a byte array's own
    // header would lie, so that the byte array sees a buffer of the file's size.
    static_assert(alignof(QArrayData) <= alignof(std::max_align_t));
    char* const data = size > 0 ? MapFileForReading(file, size, sizeof(QArrayData)) : nullptr;
    if (data) {
      auto* header = new (data - sizeof(QArrayData)) QArrayData;
      header->ref_.storeRelaxed(2);  // the byte array's and the keeper's
      header->flags = QArrayData::ArrayOptionDefault;
      header->alloc = static_cast<qsizetype>(size);
      Q_ASSERT(QTypedArrayData<char>::dataStart(
                   header, alignof(QTypedArrayData<char>::AlignmentDummy)) == data);
      auto keeper = std::shared_ptr<FileMapping>(new FileMapping);
      keeper->m_header = header;
      keeper->m_data = data;
      keeper->m_size = size;
      {
        const std::lock_guard<std::mutex> lock(g_mappingsMutex);
        ++g_liveMappings;
        ReleaseUnsharedLeftMappings();
      }
      QByteArray bytes(QByteArray::DataPointer(static_cast<QTypedArrayData<char>*>(header), data,
                                               static_cast<qsizetype>(size)));
      return MappedFileContent{std::move(keeper), std::move(bytes)};
    }
  }
  Result<QByteArray> read = ReadWholeFile(path, kNoFileSizeLimit);
  if (!read) return read.error();
  return MappedFileContent{nullptr, std::move(*read)};
}

QList<QByteArray> SplitLines(QByteArrayView content) {
  QList<QByteArray> lines;
  ForEachLine(content, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
  return lines;
}

Result<QList<QByteArray>> ReadTextLines(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  return SplitLines(*content);
}

QByteArrayView LineStartingAt(QByteArrayView content, qsizetype offset) {
  qsizetype end = offset;
  while (end < content.size() && content[end] != '\n' && content[end] != '\r') ++end;
  return content.sliced(offset, end - offset);
}

qsizetype NextLineStart(QByteArrayView content, qsizetype offset) {
  const qsizetype n = content.size();
  qsizetype at = offset;
  while (at < n && content[at] != '\n' && content[at] != '\r') ++at;
  if (at >= n) return n;
  if (content[at] == '\r' && at + 1 < n && content[at + 1] == '\n') ++at;
  return at + 1;
}

bool HasNonBlankLine(QByteArrayView content, QByteArrayView ignored) {
  LineSplitter lines(content);
  QByteArrayView line;
  while (lines.Next(line))
    if (!line.trimmed().isEmpty() && (ignored.isEmpty() || line != ignored)) return true;
  return false;
}

namespace {

// UTF-16 without a byte order mark: text of ASCII characters (digits, separators, Latin
// letters) has a zero byte in every other place, which a Windows-1251 file never holds.
bool LooksLikeUtf16(QByteArrayView raw) {
  if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) return true;
  const qsizetype sample = std::min<qsizetype>(raw.size(), 4096) & ~qsizetype{1};
  qsizetype zeros[2] = {0, 0};
  for (qsizetype i = 0; i < sample; ++i)
    if (raw[i] == 0) ++zeros[i & 1];
  const qsizetype pairs = sample / 2;
  return pairs > 0 && std::max(zeros[0], zeros[1]) * 4 >= pairs &&
         std::min(zeros[0], zeros[1]) * 8 <= std::max(zeros[0], zeros[1]);
}

bool HoldsNonAscii(QByteArrayView raw) {
  for (const char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The text without an incomplete UTF-8 sequence at its very end (a lead byte followed by fewer
// continuation bytes than it announces), as a copy cut short or a write stopped by a power
// failure leaves it; the text itself when it ends on a whole character.
QByteArrayView WithoutCutUtf8Tail(QByteArrayView raw) {
  const qsizetype n = raw.size();
  for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const qsizetype needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n - i < needed ? raw.first(i) : raw;
  }
  return raw;
}

}  // namespace

Result<TextContent> DecodeTextContent(const QString& path, QByteArray raw) {
  if (LooksLikeUtf16(raw)) {
    return Error{ErrorKind::Input,
                 ReadErrorText(path, QStringLiteral("файл записан в кодировке UTF-16, которая не "
                                                    "поддерживается; сохраните его в кодировке "
                                                    "Windows-1251 или UTF-8 и откройте снова"))};
  }
  const bool bom = raw.startsWith("\xEF\xBB\xBF");
  const QByteArrayView body = bom ? QByteArrayView(raw).sliced(3) : QByteArrayView(raw);
  if (!bom && !body.isValidUtf8()) {
    // UTF-8 text that stops inside its last character would otherwise pass for Windows-1251,
    // be shown garbled and be saved as a file of two encodings.
    const QByteArrayView whole = WithoutCutUtf8Tail(body);
    if (whole.size() < body.size() && HoldsNonAscii(whole) && whole.isValidUtf8()) {
      return Error{ErrorKind::Input,
                   ReadErrorText(path, QStringLiteral("файл записан в кодировке UTF-8, но "
                                                      "обрывается посреди символа: он, видимо, "
                                                      "записан не полностью"))};
    }
  }
  if (!bom && !(HoldsNonAscii(body) && body.isValidUtf8())) return TextContent{std::move(raw)};
  if (!body.isValidUtf8()) {
    return Error{ErrorKind::Input,
                 ReadErrorText(path, QStringLiteral("файл начинается с метки кодировки UTF-8, но "
                                                    "содержит байты, недопустимые в UTF-8"))};
  }
  const QString text = QString::fromUtf8(body);
  const qsizetype bad = FirstNonCp1251(text);
  if (bad >= 0) {
    const qsizetype line = QStringView(text).first(bad).count(QLatin1Char('\n')) + 1;
    const bool pair = text[bad].isHighSurrogate() && bad + 1 < text.size();
    const char32_t code =
        pair ? QChar::surrogateToUcs4(text[bad], text[bad + 1]) : text[bad].unicode();
    return Error{ErrorKind::Input,
                 ReadErrorText(path, QStringLiteral("файл записан в кодировке UTF-8, и в строке "
                                                    "%1 есть символ \"%2\" (U+%3), которого нет в "
                                                    "кодировке Windows-1251")
                                         .arg(line)
                                         .arg(text.mid(bad, pair ? 2 : 1))
                                         .arg(QString::number(static_cast<uint>(code), 16)
                                                  .toUpper()
                                                  .rightJustified(4, QLatin1Char('0'))))};
  }
  return TextContent{ToCp1251(text).value_or(QByteArray()), TextEncoding::Utf8};
}

QString ReadFromUtf8Notice(const QString& path) {
  return QStringLiteral(
             "Файл \"%1\" записан в кодировке UTF-8. Он прочитан, а при сохранении "
             "будет записан в кодировке Windows-1251.")
      .arg(QDir::toNativeSeparators(path));
}

Result<TextContent> ReadTextFile(const QString& path, qint64 maxSize) {
  Result<QByteArray> content = ReadWholeFile(path, maxSize);
  if (!content) return content.error();
  return DecodeTextContent(path, std::move(*content));
}
