#include "merge/Contact.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "files/dpDB.h"
#include "reference/ReferenceData.h"

namespace {

template <typename OnLine>
void ForEachRegisterLine(QByteArrayView content, OnLine&& onLine) {
  ForEachLine(content, [&](QByteArrayView line) {
    if (line.isEmpty() || line.front() == '<') return;
    onLine(line);
  });
}

QByteArray Decimal(qint64 n) { return QByteArray::number(n); }

}  // namespace

TContact::TContact(const ReferenceData& ref, Host& host) : m_ref(ref), m_host(host) {}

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
  const QByteArray text = docType.toByteArray();
  auto it = m_typeIndexCache.constFind(text);
  if (it == m_typeIndexCache.constEnd())
    it = m_typeIndexCache.insert(text, m_ref.GetDocTypeIndex(text));
  return *it;
}

QByteArray TContact::RegisterKey(QByteArrayView line, RepeatedKey* parts) {
  const RecordFieldViews f = SplitRecordLineViews(line);
  const int type = TypeIndex(f[DocType]);
  QByteArray key = Decimal(type);
  key.reserve(key.size() + f[Ser].size() + f[Num].size() + f[School].size() + 2);
  key.append(f[Ser]).append('~').append(f[Num]).append('~').append(f[School]);
  if (parts) *parts = {key, type, f[Ser].toByteArray(), f[Num].toByteArray()};
  return key;
}

QByteArray TContact::LegacyKey(QByteArrayView line, RepeatedKey* parts) {
  const LegacyFields f = TdpDB::SplitLegacyLine(line);
  const int type = TypeIndex(f[1]);
  QByteArray key = Decimal(type) + f[8] + '~' + f[9];
  if (parts) *parts = {key, type, f[8], f[9]};
  return key;
}

void TContact::CountKey(QByteArray key) { ++AllKeys[std::move(key)]; }

void TContact::SetProgress(int position) {
  m_progress = position;
  m_host.SetProgress(std::min(position, 28));
  m_host.ProcessEvents();
}

Status TContact::GatherRegisterKeys(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  ForEachRegisterLine(*content, [&](QByteArrayView line) { CountKey(RegisterKey(line, nullptr)); });
  return Status::Ok();
}

Status TContact::GatherLegacyKeys(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  LegacyFileContent legacy;
  ParseLegacyContent(*content, legacy, true);
  for (const QByteArray& line : legacy.DocumentLines) CountKey(LegacyKey(line, nullptr));
  return Status::Ok();
}

void TContact::NoteRepeated(const QByteArray& key, const RepeatedKey& parts, const QString& path,
                            QByteArray recordLine) {
  if (!m_partsOfKey.contains(key)) m_partsOfKey.insert(key, parts);
  RepeatedRecords.append({path, std::move(recordLine)});
}

Status TContact::CollectRegisterRecords(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  ForEachRegisterLine(*content, [&](QByteArrayView line) {
    RepeatedKey parts;
    const QByteArray key = RegisterKey(line, &parts);
    if (m_repeatedKeySet.contains(key)) NoteRepeated(key, parts, path, line.toByteArray());
  });
  return Status::Ok();
}

// One legacy document as a record line: type by GetDocTypeIndex, no passport, the
// dictionaries' texts and the given institution code.
static QByteArray LegacyRecordLine(const LegacyFields& f, int typeIndex,
                                   const LegacyFileContent& dictionaries, qint32 schoolCode) {
  RecordFields r;
  r[RegNum] = f[0];
  r[Level] = "0";
  r[DocType] = Decimal(typeIndex);
  for (int k = 0; k < 8; ++k) r[static_cast<size_t>(F + k)] = f[static_cast<size_t>(2 + k)];
  r[Pasp] = "-";
  r[Spec] = dictionaries.Spec.Lookup(f[11]);
  r[Spz] = dictionaries.Sp.Lookup(f[12]);
  r[Kw] = dictionaries.Kw.Lookup(f[13]);
  r[School] = Decimal(schoolCode);
  return JoinRecordLine(r);
}

Status TContact::CollectLegacyRecords(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  LegacyFileContent legacy;
  ParseLegacyContent(*content, legacy, true);
  for (const QByteArray& line : legacy.DocumentLines) {
    RepeatedKey parts;
    const QByteArray key = LegacyKey(line, &parts);
    if (!m_repeatedKeySet.contains(key)) continue;
    const LegacyFields f = TdpDB::SplitLegacyLine(line);
    const qint32 code = m_ref.GetSchoolCode(legacy.Vuz.Lookup(f[10]));
    NoteRepeated(key, parts, path, LegacyRecordLine(f, parts.typeCode, legacy, code));
  }
  return Status::Ok();
}

Result<bool> TContact::FindRepeatedKeys() {
  // Equal keys are found by counting; only the repeated ones are put in the locale's order,
  // which is the order a sort of all keys would give them.
  QList<QByteArray> repeated;
  for (auto it = AllKeys.constBegin(); it != AllKeys.constEnd(); ++it)
    if (it.value() > 1) repeated.append(it.key());
  if (repeated.isEmpty()) return false;
  RussianCollation().Sort(repeated);

  QList<QByteArray> kept;
  for (const QByteArray& key : repeated) {
    const qint32 extra = AllKeys.value(key) - 1;
    for (qint32 i = 0; i < extra && kept.size() < kMaxRepeatedKeys; ++i) kept.append(key);
    if (kept.size() >= kMaxRepeatedKeys) break;
  }
  if (kept.size() > 100)
    m_host.Message(QStringLiteral("Слишком много ошибок (более 100)\n\rПродолжение невозможно!!"));

  m_repeatedKeySet = QSet<QByteArray>(kept.cbegin(), kept.cend());
  m_partsOfKey.clear();
  RepeatedRecords.clear();
  for (const QString& path : SourceFiles) {
    const SourceKind kind = KindOf(path);
    if (kind == SourceKind::Other) continue;
    Status s =
        kind == SourceKind::Legacy ? CollectLegacyRecords(path) : CollectRegisterRecords(path);
    if (!s) return s.error();
  }
  m_repeatedKeys.clear();
  for (const QByteArray& key : kept) {
    RepeatedKey parts = m_partsOfKey.value(key);
    parts.key = key;
    m_repeatedKeys.append(parts);
  }
  Status s = WriteErrorReport();
  m_repeatedKeySet.clear();
  m_partsOfKey.clear();
  RepeatedRecords.clear();
  if (!s) return s.error();
  return true;
}

Status TContact::WriteErrorReport() {
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("Error.txt"));
  if (Status s =
          WriteFileSafely(path, MergeErrorReportText(m_ref, m_repeatedKeys, RepeatedRecords));
      !s)
    return s;
  m_host.OpenDocument(path);
  return Status::Ok();
}

Status TContact::CopyRegisterRecords(const QString& path, SafeFileWriter& out) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  ForEachRegisterLine(*content, [&](QByteArrayView line) { out.WriteLine(line); });
  return Status::Ok();
}

Status TContact::WriteLegacyRecords(const QString& path, SafeFileWriter& out) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  LegacyFileContent legacy;
  ParseLegacyContent(*content, legacy, true);
  const qsizetype n = legacy.DocumentLines.size();
  for (qsizetype i = 0; i < n; ++i) {
    const LegacyFields f = TdpDB::SplitLegacyLine(legacy.DocumentLines[i]);
    const QByteArray name = legacy.Vuz.Lookup(f[10]);
    qint32 code = m_ref.GetSchoolCode(name);
    if (code == -1) {
      const QByteArray lowerName = Cp1251Lower(name);
      auto known = SchoolCodeMap.constFind(lowerName);
      if (known == SchoolCodeMap.constEnd()) {
        SchoolQuestion question;
        question.oldSchoolName = name;
        const std::optional<qint32> chosen = m_host.AskSchoolCorrection(m_ref, question);
        if (!chosen) {
          m_cutFiles.append({path, n - i});
          return Status::Ok();
        }
        known = SchoolCodeMap.insert(lowerName, *chosen);
      }
      code = *known;
    }
    out.WriteLine(LegacyRecordLine(f, TypeIndex(f[1]), legacy, code));
  }
  return Status::Ok();
}

Status TContact::Merge(const QStringList& sources, const QString& resultPath) {
  SourceFiles = sources;
  m_host.ShowProgress(QStringLiteral("Выполняется объединение файлов"));
  auto fail = [&](const Status& s) {
    m_host.HideProgress();
    if (s.error().kind == ErrorKind::Io) m_host.Message(s.error().message);
    return s;
  };
  const qsizetype n = SourceFiles.size();

  AllKeys.clear();
  for (qsizetype i = 0; i < n; ++i) {
    SetProgress(static_cast<int>(i * 10 / n));
    const QString& path = SourceFiles[i];
    const SourceKind kind = KindOf(path);
    if (kind == SourceKind::Other) continue;
    Status s = kind == SourceKind::Legacy ? GatherLegacyKeys(path) : GatherRegisterKeys(path);
    if (!s) return fail(s);
  }

  const Result<bool> repeated = FindRepeatedKeys();
  AllKeys = {};
  if (!repeated) return fail(repeated.status());
  SetProgress(m_progress + 8);
  if (*repeated) {
    m_host.HideProgress();
    return Error{ErrorKind::Duplicates,
                 QStringLiteral("Файлы не объединены: имеются дубликаты записей (см. Error.txt)")};
  }

  SafeFileWriter out(resultPath);
  if (Status s = out.Open(); !s) return fail(s);
  SchoolCodeMap.clear();
  m_cutFiles.clear();
  for (qsizetype b = 0; b < n; ++b) {
    SetProgress(m_progress + static_cast<int>(b * 10 / n));
    const QString& path = SourceFiles[b];
    const SourceKind kind = KindOf(path);
    if (kind == SourceKind::Other) continue;
    Status s =
        kind == SourceKind::Legacy ? WriteLegacyRecords(path, out) : CopyRegisterRecords(path, out);
    if (!s) return fail(s);
  }
  if (Status s = out.Commit(); !s) return fail(s);
  m_host.HideProgress();

  if (!m_cutFiles.isEmpty()) {
    QString text = QStringLiteral(
                       "Объединение прервано пользователем: в файл \"%1\" не "
                       "записаны документы")
                       .arg(QDir::toNativeSeparators(resultPath));
    for (const auto& [path, count] : m_cutFiles)
      text +=
          QStringLiteral("\n\rиз файла \"%1\" — %2").arg(QDir::toNativeSeparators(path)).arg(count);
    m_host.Message(text);
  }
  return Status::Ok();
}
