/*
 * Keeps a register's unsaved steps in a text file that can be read back after a crash. Append
 * turns entries into sealed lines (escaped fields, a running number, a checksum) and opens the
 * file on its first call; ReadJournal undoes the same steps and stops at the first line that fails
 * a check. The entry count ties the two together: it chooses whether Append starts a file or
 * extends one, and it supplies the numbers that ReadJournal expects in unbroken order. After
 * recovery, ContinueFrom must therefore set the count before the next Append.
 */
#include "core/RecordJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <array>
#include <atomic>
#include <optional>

#include "core/FileErrors.h"
#include "core/Platform.h"
#include "core/TextFile.h"

namespace {

constexpr char kMagic[] = "TIRAVEN-JOURNAL";
constexpr char kVersion[] = "1";
constexpr char kJournalSuffix[] = ".journal";

// Shared by all journals of the process, so two journals never carry the same generation. The
// increment comes first, so 0 is never handed out.
std::atomic<quint64> g_generations{0};

// Table for the reflected polynomial 0xEDB88320, built once on first use. For i = 128, seven
// shifts bring c to 1 and the eighth step gives t[128] = 0xEDB88320.
const std::array<quint32, 256>& CrcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// The percent sign must be escaped too, or a field holding the text "%09" would come back as a
// TAB.
void AppendEscaped(QByteArray& out, QByteArrayView field) {
  for (const char c : field) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\t':
        out += "%09";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
}

std::optional<QByteArray> Unescape(QByteArrayView field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // An escape needs two more characters: "%09" passes with i = 0 and size 3, "%0" is refused.
    if (i + 2 >= field.size()) return std::nullopt;
    bool ok = false;
    const int code = field.sliced(i + 1, 2).toByteArray().toInt(&ok, 16);
    // Only the four codes that AppendEscaped writes are accepted.
    if (!ok || (code != '%' && code != '\t' && code != '\r' && code != '\n')) return std::nullopt;
    out += static_cast<char>(code);
    i += 2;
  }
  return out;
}

// A line of fields with its checksum and line end.
QByteArray SealedLine(const QList<QByteArray>& fields) {
  QByteArray payload;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) payload += '\t';
    AppendEscaped(payload, fields[i]);
  }
  const quint32 crc = Crc32(payload);
  payload += '\t';
  // Padded because OpenLine insists on exactly eight digits: 0x1A2B is written as 00001a2b.
  payload += QByteArray::number(crc, 16).rightJustified(8, '0');
  payload += "\r\n";
  return payload;
}

// The fields of a sealed line, or the reason it is damaged.
Result<QList<QByteArray>> OpenLine(QByteArrayView line) {
  const Error damaged{ErrorKind::Input, QStringLiteral("контрольная сумма не совпадает")};
  // The last TAB always precedes the checksum, since TABs inside fields are escaped.
  const qsizetype tab = line.lastIndexOf('\t');
  if (tab < 0 || line.size() - tab - 1 != 8) return damaged;
  bool ok = false;
  const quint32 crc = line.sliced(tab + 1).toByteArray().toUInt(&ok, 16);
  const QByteArrayView payload = line.first(tab);
  if (!ok || crc != Crc32(payload)) return damaged;
  QList<QByteArray> fields;
  // Split first, unescape after: the other way round, a TAB restored inside a field would cut it
  // in two. Empty fields between neighbouring TABs are kept.
  for (const QByteArrayView part : QByteArray(payload.data(), payload.size()).split('\t')) {
    std::optional<QByteArray> field = Unescape(part);
    if (!field) return Error{ErrorKind::Input, QStringLiteral("неверная запись символа")};
    fields.append(std::move(*field));
  }
  return fields;
}

// The order and the number of these fields are the file format: ReadJournal picks them by index
// and requires seven.
QList<QByteArray> HeaderFields(const JournalHeader& header) {
  const FileFingerprint& base = header.base;
  return {QByteArray(kMagic),
          QByteArray(kVersion),
          header.registerPath.toUtf8(),
          base.known ? QByteArray("1") : QByteArray("0"),
          QByteArray::number(base.size),
          QByteArray::number(base.modified.isValid() ? base.modified.toMSecsSinceEpoch() : 0),
          base.hash};
}

QString Damaged(const QString& path, qint64 line, const QString& reason) {
  return QStringLiteral("Журнал \"%1\" повреждён в строке %2: %3")
      .arg(QDir::toNativeSeparators(path))
      .arg(line)
      .arg(reason);
}

}  // namespace

// The register starts as all ones and is inverted at the end, so empty input gives 0 and
// "123456789" gives 0xCBF43926.
quint32 Crc32(QByteArrayView bytes) {
  const auto& table = CrcTable();
  quint32 c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<quint8>(b)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

RecordJournal::RecordJournal(QString path, JournalHeader header)
    : m_path(std::move(path)), m_header(std::move(header)), m_generation(++g_generations) {}

// Defined here because the header only declares QFile, and unique_ptr needs the complete type to
// delete it.
RecordJournal::~RecordJournal() = default;

Result<qint64> RecordJournal::Append(const QList<JournalEntry>& entries) {
  if (!m_file) {
    QDir().mkpath(QFileInfo(m_path).path());
    auto file = std::make_unique<QFile>(m_path);
    // With no entries counted, whatever lies at the path is overwritten and a header written
    // first; otherwise the file already has its header and is only extended.
    const bool fresh = m_count == 0;
    if (!file->open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate
                          : QIODevice::WriteOnly | QIODevice::Append))
      return Error{ErrorKind::Io, WriteErrorText(m_path, WriteFailureReason(m_path, *file))};
    if (fresh && file->write(SealedLine(HeaderFields(m_header))) < 0)
      return Error{ErrorKind::Io, WriteErrorText(m_path, WriteFailureReason(m_path, *file))};
    m_file = std::move(file);
  }
  QByteArray bytes;
  // With m_count = 4, three entries get the numbers 5 to 7, number ends at 8, m_count becomes 7
  // and 5 is returned.
  const qint64 first = m_count + 1;
  qint64 number = first;
  for (const JournalEntry& entry : entries) {
    QList<QByteArray> fields;
    fields.reserve(entry.fields.size() + 2);
    fields.append(QByteArray::number(number++));
    fields.append(entry.tag);
    fields.append(entry.fields);
    bytes += SealedLine(fields);
  }
  if (m_file->write(bytes) != bytes.size()) {
    // The reason is read before the reset, which destroys the file object that holds it.
    const QString reason = WriteFailureReason(m_path, *m_file);
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  // Written bytes survive a power cut, not only the end of the process. QFile::write only
  // fills a buffer for a small entry: a full disk shows at the flush.
  if (!m_file->flush()) {
    const QString reason = WriteFailureReason(m_path, *m_file);
    m_file.reset();
    return Error{ErrorKind::Io, WriteErrorText(m_path, reason)};
  }
  (void)SyncToDisk(*m_file);
  // Counted only after the flush succeeded, so a failed call leaves the numbering where it was.
  m_count = number - 1;
  return first;
}

void RecordJournal::Clear() {
  m_file.reset();
  QFile::remove(m_path);
  m_count = 0;
  m_generation = ++g_generations;
}

void RecordJournal::ContinueFrom(qint64 count) {
  // Closing the file makes the next Append open it again in the mode that suits the new count.
  m_file.reset();
  m_count = count;
}

Result<JournalContent> ReadJournal(const QString& path) {
  Result<QByteArray> bytes = ReadWholeFile(path, qint64{1} << 32);
  if (!bytes) return bytes.error();
  JournalContent content;
  QList<QByteArrayView> lines;
  // The views point into bytes, which must outlive them.
  ForEachLine(*bytes, [&](QByteArrayView line) { lines.append(line); });
  if (!bytes->isEmpty() && !bytes->endsWith('\n')) {
    // The last write was cut short: that one entry is missing, the earlier ones are whole.
    lines.removeLast();
    content.cutTail = true;
  }
  // Also reached when the header itself was the line cut short.
  if (lines.isEmpty())
    return Error{ErrorKind::Input, Damaged(path, 1, QStringLiteral("нет заголовка"))};
  Result<QList<QByteArray>> header = OpenLine(lines[0]);
  if (!header) return Error{ErrorKind::Input, Damaged(path, 1, header.error().message)};
  const QList<QByteArray>& h = *header;
  if (h.size() != 7 || h[0] != kMagic || h[1] != kVersion)
    return Error{ErrorKind::Input,
                 Damaged(path, 1, QStringLiteral("это не журнал изменений этой программы"))};
  content.header.registerPath = QString::fromUtf8(h[2]);
  content.header.base.known = h[3] == "1";
  content.header.base.size = h[4].toLongLong();
  content.header.base.modified = QDateTime::fromMSecsSinceEpoch(h[5].toLongLong(), Qt::UTC);
  content.header.base.hash = h[6];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    Result<QList<QByteArray>> fields = OpenLine(lines[i]);
    if (!fields) return Error{ErrorKind::Input, Damaged(path, i + 1, fields.error().message)};
    // Entry i stands at lines[i], which is line i + 1 of the file, as the header takes the first.
    if (fields->size() < 2 || fields->at(0) != QByteArray::number(i))
      return Error{ErrorKind::Input,
                   Damaged(path, i + 1, QStringLiteral("нарушен порядок записей"))};
    JournalEntry entry;
    entry.tag = fields->at(1);
    entry.fields = fields->mid(2);
    content.entries.append(std::move(entry));
  }
  return content;
}

QString JournalFolder(const QString& settingsFolder) {
  return QDir(settingsFolder).filePath(QStringLiteral("Recovery"));
}

QString JournalPathFor(const QString& settingsFolder, const QString& registerPath) {
  // Made absolute first, so a relative and a full spelling of one path lead to the same journal.
  const QString full = QFileInfo(registerPath).absoluteFilePath();
  const QByteArray hash =
      QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
  return QDir(JournalFolder(settingsFolder))
      .filePath(QFileInfo(full).fileName() + u'.' + QString::fromLatin1(hash) +
                QLatin1String(kJournalSuffix));
}

QStringList JournalFilesIn(const QString& settingsFolder) {
  QDir dir(JournalFolder(settingsFolder));
  QStringList paths;
  const QFileInfoList found =
      dir.entryInfoList({QStringLiteral("*") + QLatin1String(kJournalSuffix)}, QDir::Files,
                        QDir::Time | QDir::Reversed);
  for (const QFileInfo& info : found) paths.append(info.absoluteFilePath());
  return paths;
}

// The new name no longer ends in the journal suffix, so JournalFilesIn passes over it. If every
// name up to ".aside999" is taken, the rename fails, as QFile::rename does not overwrite, and the
// result is empty.
QString SetJournalAside(const QString& path) {
  QString target = path + QStringLiteral(".aside");
  for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
    target = path + QStringLiteral(".aside%1").arg(n);
  return QFile::rename(path, target) ? target : QString();
}
