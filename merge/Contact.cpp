/*
 * Merges .dpDB and .diplom files into one register in two passes over sources held in memory.
 * Merge first reads each file once and has GatherKeys record a hash and a position for every
 * document; FindRepeatedKeys sorts those hashes and writes an error report when a key occurs more
 * than once. Only without repetitions does the second pass write the records. The source list must
 * keep its order in between, because the entries refer to it by index. Institution names missing
 * from the classifier are asked about during writing.
 */
#include "merge/Contact.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "files/DiplomFile.h"
#include "reference/ReferenceData.h"

namespace {

// Calls onLine(line, offset of its start) for every register line of a file: not empty and
// not beginning with "<".
template <typename OnLine>
void ForEachRegisterLine(const QByteArray& content, OnLine&& onLine) {
  // The views handed to onLine point into `content`, so subtracting the base gives an offset from
  // which LineStartingAt can find the line again; the buffer must stay unchanged until then.
  const char* base = content.constData();
  ForEachLine(content, [&](QByteArrayView line) {
    if (line.isEmpty() || line.front() == '<') return;
    onLine(line, static_cast<qint64>(line.data() - base));
  });
}

// The fields of a record line as SplitRecordLine gives them, found with a fast scan for the
// separators; only DocType, Ser, Num and School are read from it.
using KeyFieldViews = RecordFieldViews;
KeyFieldViews KeyFieldsOf(QByteArrayView line) {
  KeyFieldViews f;
  qsizetype start = 0;
  // Runs over all fields but the last. A line that ends early puts its remainder into the current
  // field and leaves the later ones empty; the last field, School, takes the whole rest of a
  // longer line.
  for (int field = 0; field < kRecordFieldCount - 1; ++field) {
    const void* hit = start < line.size() ? std::memchr(line.data() + start, kFieldSeparator,
                                                        static_cast<size_t>(line.size() - start))
                                          : nullptr;
    if (!hit) {
      f[static_cast<size_t>(field)] = line.sliced(std::min(start, line.size()));
      return f;
    }
    const qsizetype sep = static_cast<const char*>(hit) - line.data();
    f[static_cast<size_t>(field)] = line.sliced(start, sep - start);
    start = sep + 1;
  }
  f[RecordField::School] = line.sliced(start);
  return f;
}

void AppendDecimal(QByteArray& out, int n) {
  char digits[12];
  int len = 0;
  // Negating as unsigned gives the right magnitude even for the smallest int. The digits come out
  // last first, 305 as 5, 0, 3, and are appended in reverse; the do loop makes 0 print as one
  // digit.
  unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    digits[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0) out.append('-');
  while (len) out.append(digits[--len]);
}

quint64 HashOf(QByteArrayView key) {
  // FNV-1a, 64 bits: equal keys have equal hashes; unequal ones that collide are told apart
  // by comparing the keys themselves.
  quint64 h = 1469598103934665603ull;
  for (char c : key) {
    // Without the cast, bytes above 127, such as Cyrillic letters in Windows-1251, would be
    // sign-extended over the upper bits where char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

TContact::TContact(const ReferenceData& ref, Host& host, QString reportFolder)
    : m_ref(ref), m_host(host), m_reportFolder(std::move(reportFolder)) {}

TContact::SourceKind TContact::KindOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return SourceKind::Other;
  const QString ext = name.mid(dot).toUpper();
  if (ext == QStringLiteral(".DPDB")) return SourceKind::Legacy;
  if (ext == QStringLiteral(".DIPLOM")) return SourceKind::Register;
  return SourceKind::Other;
}

int TContact::TypeIndex(QByteArrayView docType) {
  for (const auto& [text, index] : m_typeIndexCache)
    if (text == docType) return index;
  const int index = m_ref.GetDocTypeIndex(docType);
  // The cap keeps the linear scan short when a file holds many different texts; those beyond the
  // 64th are looked up each time, with the same result. The text is copied because the view is
  // only as good as its line.
  if (m_typeIndexCache.size() < 64) m_typeIndexCache.append({docType.toByteArray(), index});
  return index;
}

// A register line stores its type as a position. The look-up by text knows the decimal forms
// up to 20 only and maps any other to 0, which would make documents of types 21 and beyond
// repeat documents of type 0; a position within the classifier is therefore taken as it is.
int TContact::RegisterTypeIndex(QByteArrayView docType) {
  // A cache of its own, because the same text can have a different answer in TypeIndex.
  for (const auto& [text, index] : m_registerTypeIndexCache)
    if (text == docType) return index;
  int index = TypeIndex(docType);
  bool ok = false;
  const int position = docType.toInt(&ok);
  // 0 is the only answer replaced, and the text must be the plain decimal form: with 30 types "25"
  // becomes 25, while "025" and "30" keep 0.
  if (index == 0 && ok && position > 20 && position < m_ref.DocumentTypes.size() &&
      QByteArray::number(position) == docType)
    index = position;
  if (m_registerTypeIndexCache.size() < 64)
    m_registerTypeIndexCache.append({docType.toByteArray(), index});
  return index;
}

// Type 2, series AB, number 123 and institution 7 give "2AB~123~7". `parts` is passed only when
// the report needs the pieces, since filling it copies them.
void TContact::RegisterKey(QByteArrayView line, QByteArray& key, RepeatedKey* parts) {
  const KeyFieldViews f = KeyFieldsOf(line);
  const int type = RegisterTypeIndex(f[RecordField::DocType]);
  key.truncate(0);  // keeps the buffer for the next key
  AppendDecimal(key, type);
  key.append(f[RecordField::Ser])
      .append('~')
      .append(f[RecordField::Num])
      .append('~')
      .append(f[RecordField::School]);
  if (parts)
    *parts = {key, type, f[RecordField::Ser].toByteArray(), f[RecordField::Num].toByteArray()};
}

// The key has no institution part: type 2, series AB and number 123 give "2AB~123".
void TContact::LegacyKey(QByteArrayView line, QByteArray& key, RepeatedKey* parts) {
  const LegacyFields f = TdpDB::SplitLegacyLine(line);
  const int type = TypeIndex(f[1]);
  key.truncate(0);  // keeps the buffer for the next key
  AppendDecimal(key, type);
  key.append(f[8]).append('~').append(f[9]);
  if (parts) *parts = {key, type, f[8], f[9]};
}

// Rebuilds a key on demand, since a KeyEntry stores just a hash and a place: `item` is a line
// index for a legacy source and a byte offset for a register.
QByteArray TContact::KeyOf(const KeyEntry& entry) {
  const Source& source = m_sourceFiles[entry.source];
  QByteArray key;
  if (source.kind == SourceKind::Legacy)
    LegacyKey(source.legacy.DocumentLines[entry.item], key, nullptr);
  else
    RegisterKey(LineStartingAt(source.content, entry.item), key, nullptr);
  return key;
}

void TContact::SetProgress(int position) {
  // Keeps the uncapped value, because Merge adds to m_progress on each step. With ten sources the
  // write pass starts from 9 + 8 = 17 and adds 0 to 9 in turn, reaching 62, so the shown position
  // is capped at 28.
  m_progress = position;
  m_host.SetProgress(std::min(position, 28));
  m_host.ProcessEvents();
}

Status TContact::ReadSource(Source& source) {
  Result<TextContent> content = ReadTextFile(source.path);
  if (!content) return content.error();
  source.content = std::move(content->bytes);
  if (content->encoding == TextEncoding::Utf8) m_utf8Files.append(source.path);
  if (source.kind == SourceKind::Legacy) {
    ParseLegacyContent(source.content, source.legacy, true);
    // The parsed lines are copies, so the text can go. A register's content must stay: its key
    // entries are offsets into it and the write pass copies from it.
    source.content = {};
  }
  return Status::Ok();
}

void TContact::GatherKeys(qint32 index) {
  const Source& source = m_sourceFiles[index];
  QByteArray key;
  if (source.kind == SourceKind::Legacy) {
    const QList<QByteArray>& lines = source.legacy.DocumentLines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      LegacyKey(lines[i], key, nullptr);
      m_allKeys.push_back({HashOf(key), i, index});
    }
  } else {
    ForEachRegisterLine(source.content, [&](QByteArrayView line, qint64 offset) {
      RegisterKey(line, key, nullptr);
      m_allKeys.push_back({HashOf(key), offset, index});
    });
  }
}

void TContact::CollectRecord(const KeyEntry& entry) {
  const Source& source = m_sourceFiles[entry.source];
  RepeatedKey parts;
  QByteArray key;
  QByteArray recordLine;
  if (source.kind == SourceKind::Legacy) {
    const QByteArray& line = source.legacy.DocumentLines[entry.item];
    LegacyKey(line, key, &parts);
    // Collected with the classifier's code of the name, -1 when it has none; no question.
    const LegacyFields f = TdpDB::SplitLegacyLine(line);
    const qint32 code = m_ref.GetSchoolCode(source.legacy.Vuz.Lookup(f[10]));
    recordLine = LegacyRecordLine(f, parts.typeCode, source.legacy, code);
  } else {
    const QByteArrayView line = LineStartingAt(source.content, entry.item);
    RegisterKey(line, key, &parts);
    recordLine = line.toByteArray();
  }
  if (!m_partsOfKey.contains(key)) m_partsOfKey.insert(key, parts);
  m_repeatedRecords.append({source.path, std::move(recordLine)});
}

Result<bool> TContact::FindRepeatedKeys() {
  // Equal keys have equal hashes: only runs of equal hashes need their keys compared. The
  // repeated keys are then put in the locale's order, which is the order a sort of all keys
  // would give them.
  std::sort(m_allKeys.begin(), m_allKeys.end(),
            [](const KeyEntry& a, const KeyEntry& b) { return a.hash < b.hash; });
  // The documents of every repeated key.
  QHash<QByteArray, std::vector<KeyEntry>> entriesOfKey;
  // [i, j) is one run of equal hashes: 5, 5, 7 gives a run of two, which is examined, and a run of
  // one, which cannot hold a repetition.
  for (size_t i = 0; i < m_allKeys.size();) {
    size_t j = i + 1;
    while (j < m_allKeys.size() && m_allKeys[j].hash == m_allKeys[i].hash) ++j;
    if (j - i > 1) {
      // Grouping by the real key separates collisions: keys A, B, A under one hash leave A with
      // two documents and drop B.
      QHash<QByteArray, std::vector<KeyEntry>> run;
      for (size_t k = i; k < j; ++k) run[KeyOf(m_allKeys[k])].push_back(m_allKeys[k]);
      for (auto it = run.begin(); it != run.end(); ++it)
        if (it.value().size() > 1) entriesOfKey.insert(it.key(), std::move(it.value()));
    }
    i = j;
  }
  m_allKeys = {};
  QHash<QByteArray, qint32> countOfKey;
  for (auto it = entriesOfKey.constBegin(); it != entriesOfKey.constEnd(); ++it)
    countOfKey.insert(it.key(), static_cast<qint32>(it.value().size()));
  // Counts distinct keys, before the cut below, not documents.
  m_repeatedCount = countOfKey.size();
  if (countOfKey.isEmpty()) return false;
  QList<QByteArray> repeated = countOfKey.keys();
  RussianCollation().Sort(repeated);

  QList<QByteArray> kept;
  for (const QByteArray& key : repeated) {
    // One entry per repetition: a key with three documents is kept twice, as long as the limit
    // allows.
    const qint32 extra = countOfKey.value(key) - 1;
    for (qint32 i = 0; i < extra && kept.size() < kMaxRepeatedKeys; ++i) kept.append(key);
    if (kept.size() >= kMaxRepeatedKeys) break;
  }
  // The message does not end the work; the report is still written for the kept keys.
  if (kept.size() > 100)
    m_host.Message(QStringLiteral("Слишком много ошибок (более 100)\n\rПродолжение невозможно!!"));

  // The documents of the kept keys, in the order of the source files and of their lines.
  std::vector<KeyEntry> collected;
  // The set removes the repeats from `kept`, which would otherwise collect a key's documents
  // several times. It has no fixed order, hence the sort below; `item` grows along the file for
  // both kinds of source.
  for (const QByteArray& key : QSet<QByteArray>(kept.cbegin(), kept.cend())) {
    const std::vector<KeyEntry>& entries = entriesOfKey[key];
    collected.insert(collected.end(), entries.begin(), entries.end());
  }
  std::sort(collected.begin(), collected.end(), [](const KeyEntry& a, const KeyEntry& b) {
    return a.source != b.source ? a.source < b.source : a.item < b.item;
  });
  m_partsOfKey.clear();
  m_repeatedRecords.clear();
  for (const KeyEntry& entry : collected) CollectRecord(entry);
  m_repeatedKeys.clear();
  for (const QByteArray& key : kept) {
    RepeatedKey parts = m_partsOfKey.value(key);
    parts.key = key;
    m_repeatedKeys.append(parts);
  }
  Status s = WriteErrorReport();
  m_partsOfKey.clear();
  m_repeatedRecords.clear();
  // Checked after the clean-up so that the working lists are emptied on failure too.
  if (!s) return s.error();
  return true;
}

Status TContact::WriteErrorReport() {
  const QString name = QString::fromLatin1(kErrorReportName);
  const QString path = QDir(m_reportFolder).filePath(name);
  SafeFileWriter out(m_reportFolder, name);
  if (Status s = out.Open(); !s) return s;
  WriteMergeErrorReport(m_ref, m_repeatedKeys, m_repeatedRecords,
                        [&](QByteArrayView piece) { out.Write(piece); });
  if (Status s = out.Commit(); !s) return s;
  // Set only after Commit succeeds, so the path handed to the caller names a finished report.
  m_reportPath = path;
  m_host.OpenDocument(path);
  return Status::Ok();
}

void TContact::CopyRegisterRecords(const Source& source, SafeFileWriter& out) {
  ForEachRegisterLine(source.content, [&](QByteArrayView line, qint64) {
    out.WriteLine(line);
    ++m_written;
  });
}

void TContact::WriteLegacyRecords(const Source& source, SafeFileWriter& out) {
  const LegacyFileContent& legacy = source.legacy;
  const qsizetype n = legacy.DocumentLines.size();
  for (qsizetype i = 0; i < n; ++i) {
    const LegacyFields f = TdpDB::SplitLegacyLine(legacy.DocumentLines[i]);
    const QByteArray name = legacy.Vuz.Lookup(f[10]);
    qint32 code = m_ref.GetSchoolCode(name);
    if (code == -1) {
      const QByteArray lowerName = Cp1251Lower(name);
      // The answer is shared by all sources of one merge and by spellings that differ only in
      // case. Unlike in TdpDB::Convert, the choice is not checked against the date of issue.
      auto known = m_schoolCodeMap.constFind(lowerName);
      if (known == m_schoolCodeMap.constEnd()) {
        SchoolQuestion question;
        question.oldSchoolName = name;
        const std::optional<qint32> chosen = m_host.AskSchoolCorrection(m_ref, question);
        if (!chosen) {
          // Document i is not written either: refusing at i = 3 of n = 10 leaves 7 out. The three
          // already written stay, and Merge goes on with the next source.
          m_cutFiles.append({source.path, n - i});
          return;
        }
        known = m_schoolCodeMap.insert(lowerName, *chosen);
      }
      code = *known;
    }
    out.WriteLine(LegacyRecordLine(f, TypeIndex(f[1]), legacy, code));
    ++m_written;
  }
}

Status TContact::Merge(const QStringList& sources, const QString& resultPath,
                       MergeOutcome* outcome) {
  m_repeatedCount = 0;
  m_reportPath.clear();
  m_written = 0;
  m_host.ShowProgress(QStringLiteral("Выполняется объединение файлов"));
  auto fail = [&](const Status& s) {
    m_host.HideProgress();
    m_sourceFiles.clear();
    if (s.error().kind == ErrorKind::Io) m_host.Message(s.error().message);
    return s;
  };
  const qsizetype n = sources.size();

  // Key pass; each file is read here once.
  m_sourceFiles.clear();
  m_utf8Files.clear();
  // Sized once, so a source's index here matches the one in its key entries; files of other kinds
  // keep their slot and are skipped by both passes.
  m_sourceFiles.resize(n);
  m_allKeys.clear();
  for (qsizetype i = 0; i < n; ++i) {
    SetProgress(static_cast<int>(i * 10 / n));
    Source& source = m_sourceFiles[i];
    source.path = sources[i];
    source.kind = KindOf(source.path);
    if (source.kind == SourceKind::Other) continue;
    if (Status s = ReadSource(source); !s) return fail(s);
    GatherKeys(static_cast<qint32>(i));
  }

  const Result<bool> repeated = FindRepeatedKeys();
  if (!repeated) return fail(repeated.status());
  SetProgress(m_progress + 8);
  // Stops before a writer for the result exists, so resultPath is not touched.
  if (*repeated) {
    if (outcome) {
      outcome->repeatedCount = m_repeatedCount;
      outcome->reportPath = m_reportPath;
    }
    m_host.HideProgress();
    m_sourceFiles.clear();
    return Error{ErrorKind::Duplicates,
                 QStringLiteral("Файлы не объединены: имеются дубликаты записей (см. Error.txt)")};
  }

  SafeFileWriter out(QFileInfo(resultPath).path(), QFileInfo(resultPath).fileName());
  out.SetFailAfterBytes(m_failures.For(resultPath));
  if (Status s = out.Open(); !s) return fail(s);
  m_schoolCodeMap.clear();
  m_cutFiles.clear();
  QStringList withoutDocuments;  // legacy files in which the section rules find no "~DIP~"
  for (qsizetype b = 0; b < n; ++b) {
    SetProgress(m_progress + static_cast<int>(b * 10 / n));
    Source& source = m_sourceFiles[b];
    if (source.kind == SourceKind::Legacy && !source.legacy.HasDocumentSection)
      withoutDocuments.append(source.path);
    if (source.kind == SourceKind::Legacy) WriteLegacyRecords(source, out);
    if (source.kind == SourceKind::Register) CopyRegisterRecords(source, out);
    source = Source();  // done with it
  }
  if (Status s = out.Commit(); !s) return fail(s);
  if (outcome) {
    outcome->resultPath = resultPath;
    outcome->documentCount = m_written;
  }
  m_host.HideProgress();
  m_sourceFiles.clear();

  // The result is written; say which legacy files it lacks documents of.
  QStringList notes;
  for (const QString& path : m_utf8Files)
    notes.append(QStringLiteral("Файл \"%1\" записан в кодировке UTF-8: его записи перенесены в "
                                "результат в кодировке Windows-1251")
                     .arg(QDir::toNativeSeparators(path)));
  for (const QString& path : withoutDocuments)
    notes.append(QStringLiteral("В файле \"%1\" не найден раздел документов ~DIP~: документы "
                                "из него не записаны")
                     .arg(QDir::toNativeSeparators(path)));
  // A refused question does not fail the merge: the records written so far are committed, the
  // status is Ok, and this text tells the user how much is missing.
  if (!m_cutFiles.isEmpty()) {
    QString text = QStringLiteral("Файл \"%1\" записан не полностью (выбрано \"Прервать\"):")
                       .arg(QDir::toNativeSeparators(resultPath));
    for (const auto& [path, count] : m_cutFiles)
      text += QStringLiteral("\nиз файла \"%1\" не записано документов: %2")
                  .arg(QDir::toNativeSeparators(path))
                  .arg(count);
    notes.append(text);
  }
  if (!notes.isEmpty()) m_host.Message(notes.join(QLatin1Char('\n')));
  return Status::Ok();
}
