#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <limits>
#include <memory>

#include "core/Result.h"

// Reading Windows-1251 text files line by line. A line ends with CR LF, LF alone or CR alone;
// the line end is not part of the line. A last line without a line end is still a line; a
// file that ends with a line end has no empty line after it.

// Files larger than this are refused rather than read into memory; the register reader takes
// any size that memory holds.
inline constexpr qint64 kMaxTextFileSize = qint64{4} * 1024 * 1024 * 1024;
inline constexpr qint64 kNoFileSizeLimit = std::numeric_limits<qint64>::max();

// The whole file's bytes, or an Io error naming the file and the reason.
Result<QByteArray> ReadWholeFile(const QString& path, qint64 maxSize = kMaxTextFileSize);

struct MappedFileContent;

// A file's bytes mapped into memory (ReadWholeFileMapped). The bytes are a QByteArray like
// any other, but read-only: the mapping keeps one reference of its own on them, so no holder
// is ever the only one and every change to them, or to a slice of them, detaches a copy first.
// The mapping is released when this keeper is gone and no byte array shares it any more; a
// keeper that goes while copies still share it leaves it to be released later, when a
// mapping is made or another keeper goes and finds it unshared.
class FileMapping {
 public:
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();
  // Whether `bytes` shares this mapping's bytes (is the whole or a slice of it).
  bool Holds(const QByteArray& bytes) const {
    return const_cast<QByteArray&>(bytes).data_ptr().d_ptr() == m_header;
  }
  // Gives the memory of the mapped bytes in [from, to) back to the system after a pass over
  // them: the bytes stay valid and are read again from the file cache when next touched.
  // The part outside this mapping is ignored, so any range may be given.
  void ReleasePages(const char* from, const char* to) const;
  void ReleaseAllPages() const { ReleasePages(m_data, m_data + m_size); }
  // The mapped bytes' size.
  qint64 Size() const { return m_size; }
  // How many mappings the process holds, including those left to be released later.
  static qsizetype LiveCount();

 private:
  friend Result<MappedFileContent> ReadWholeFileMapped(const QString& path);
  FileMapping() = default;
  QArrayData* m_header = nullptr;
  char* m_data = nullptr;
  qint64 m_size = 0;
};

// The whole file's bytes; with `keeper` set when they lie in a mapping of the file, which the
// caller keeps as long as it wants the mapping to stay (the bytes and slices of them stay
// valid even after that). Where the platform cannot map the file (Windows), or the file tells
// no size, it is read as ReadWholeFile reads it, with no size limit, and `keeper` is null.
// The bytes of a mapped file follow changes that another program makes to the file in place;
// this program itself replaces files by renaming new ones over them, which leaves a mapping
// of the old file as it was.
struct MappedFileContent {
  std::shared_ptr<FileMapping> keeper;  // first, so that it goes after the bytes
  QByteArray bytes;
};
Result<MappedFileContent> ReadWholeFileMapped(const QString& path);

// Walks the lines of a text. Each kind of line end is searched for once over the whole text,
// so a text without LF (or without CR) is not scanned again for every line.
class LineSplitter {
 public:
  explicit LineSplitter(QByteArrayView content) : m_content(content) {}

  // The next line, without its end; false when the text is used up.
  bool Next(QByteArrayView& line) {
    const qsizetype n = m_content.size();
    if (m_pos >= n) return false;
    if (m_lf < m_pos) m_lf = Find('\n');
    if (m_cr < m_pos) m_cr = Find('\r');
    const qsizetype end = m_lf < m_cr ? m_lf : m_cr;
    line = m_content.sliced(m_pos, end - m_pos);
    if (end >= n)
      m_pos = n;
    else if (m_content[end] == '\r' && end + 1 < n && m_content[end + 1] == '\n')
      m_pos = end + 2;
    else
      m_pos = end + 1;
    return true;
  }
  // Where the next line begins.
  qsizetype position() const { return m_pos; }

 private:
  qsizetype Find(char c) const {
    const qsizetype at = m_content.indexOf(c, m_pos);
    return at < 0 ? m_content.size() : at;
  }

  QByteArrayView m_content;
  qsizetype m_pos = 0;
  qsizetype m_lf = -1;  // the next LF at or after m_pos, or the size when there is none
  qsizetype m_cr = -1;
};

// The line that begins at `offset`, without its end.
QByteArrayView LineStartingAt(QByteArrayView content, qsizetype offset);
// Where the first line that begins after `offset` begins (the size when there is none).
qsizetype NextLineStart(QByteArrayView content, qsizetype offset);

// Whether `content` has a line that is neither blank (spaces and tabs only) nor `ignored`.
bool HasNonBlankLine(QByteArrayView content, QByteArrayView ignored = {});

// Calls `onLine(QByteArrayView line)` for every line of `content`; the views point into it.
template <typename OnLine>
void ForEachLine(QByteArrayView content, OnLine&& onLine) {
  LineSplitter lines(content);
  QByteArrayView line;
  while (lines.Next(line)) onLine(line);
}

// All lines of `content` as separate byte arrays.
QList<QByteArray> SplitLines(QByteArrayView content);

// All lines of a file.
Result<QList<QByteArray>> ReadTextLines(const QString& path);

// How the bytes of a text file were written. Files are Windows-1251; a file saved by another
// editor in UTF-8 (with or without a byte order mark) is recognised and converted.
enum class TextEncoding { Cp1251, Utf8 };

// A text file's content as Windows-1251 bytes, with the encoding the file had.
struct TextContent {
  QByteArray bytes;
  TextEncoding encoding = TextEncoding::Cp1251;
};

// Recognises the encoding of a text file's bytes: Windows-1251 is taken as it is; UTF-8 with
// a byte order mark, or valid UTF-8 that holds a character beyond ASCII, is converted to
// Windows-1251. UTF-16, and UTF-8 holding a character that Windows-1251 lacks, are refused
// with an Input error naming `path` (which is used only for the message).
Result<TextContent> DecodeTextContent(const QString& path, QByteArray raw);
// The notice that a file was read from UTF-8 and is saved in Windows-1251.
QString ReadFromUtf8Notice(const QString& path);
// ReadWholeFile, then DecodeTextContent.
Result<TextContent> ReadTextFile(const QString& path, qint64 maxSize = kMaxTextFileSize);

// The Russian text of an I/O failure: "Не удалось прочитать файл "…": reason".
QString ReadErrorText(const QString& path, const QString& reason);
QString WriteErrorText(const QString& path, const QString& reason);
