#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/Result.h"
#include "core/SafeFile.h"
#include "files/dpDB.h"
#include "merge/MergeReport.h"

class Host;
class ReferenceData;

// What a merge ended with, for callers that tell the user more than success or failure.
struct MergeOutcome {
  QString resultPath;           // the result file, once written
  qint64 documentCount = 0;     // the documents it holds
  qsizetype repeatedCount = 0;  // documents found more than once (no result then)
  QString reportPath;           // Error.txt's full path when it was written
};

// The merge of several register (.diplom) and legacy (.dpDB) files into one result file.
// Owns, for one merge: the sources' contents (each file is read once), the merge key of
// every document, the repeated keys with the records
// that carry them (while the report is made) and the institution codes the user chose for
// unknown legacy names. Serves one merge and is then released.
class TContact {
 public:
  // At most this many repeated keys are kept for the report; more than 100 is "too many".
  static constexpr int kMaxRepeatedKeys = 102;

  // "Error.txt" is written into `reportFolder`.
  TContact(const ReferenceData& ref, Host& host, QString reportFolder);

  // The whole merge of `sources` into `resultPath`. When documents repeat, no result is
  // written; "Error.txt" in the report folder lists them and is opened, and the result is
  // an error of kind Duplicates. A file that cannot be read or written ends the merge with an
  // Io error (told through the host) and leaves no result file, nor any change to an earlier
  // one. After the result is written, a message names each legacy file cut short by
  // "Прервать", with the number of its documents left out, and each legacy file in which no
  // document section was found.
  Status Merge(const QStringList& sources, const QString& resultPath,
               MergeOutcome* outcome = nullptr);

  // For tests: writes of the merge that fail as a full disk would.
  void SetWriteFailures(WriteFailures failures) { m_failures = std::move(failures); }

  enum class SourceKind { Register, Legacy, Other };
  static SourceKind KindOf(const QString& path);

 private:
  // One source file, read once and kept for the passes over it.
  struct Source {
    QString path;
    SourceKind kind = SourceKind::Other;
    QByteArray content;
    LegacyFileContent legacy;  // the sections of a legacy file
  };
  // Where a key came from: a hash of it, the source and the line (a register line's offset
  // in the content, or a legacy document's index).
  struct KeyEntry {
    quint64 hash;
    qint64 item;
    qint32 source;
  };

  Status ReadSource(Source& source);
  void GatherKeys(qint32 index);
  Result<bool> FindRepeatedKeys();
  void CollectRecord(const KeyEntry& entry);
  Status WriteErrorReport();
  void CopyRegisterRecords(const Source& source, SafeFileWriter& out);
  void WriteLegacyRecords(const Source& source, SafeFileWriter& out);

  int TypeIndex(QByteArrayView docType);
  int RegisterTypeIndex(QByteArrayView docType);
  void RegisterKey(QByteArrayView line, QByteArray& key, RepeatedKey* parts);
  void LegacyKey(QByteArrayView line, QByteArray& key, RepeatedKey* parts);
  QByteArray KeyOf(const KeyEntry& entry);
  void SetProgress(int position);

  const ReferenceData& m_ref;
  Host& m_host;
  QList<Source> m_sourceFiles;
  // One entry per document of every source; sorted by hash to find equal keys.
  std::vector<KeyEntry> m_allKeys;
  QList<RepeatedKey> m_repeatedKeys;
  qsizetype m_repeatedCount = 0;  // distinct repeated documents of the last key pass
  QString m_reportPath;
  qint64 m_written = 0;  // documents written to the result
  QHash<QByteArray, RepeatedKey> m_partsOfKey;
  QList<RepeatedRecord> m_repeatedRecords;
  // Lower-case institution name -> the code chosen with "Заменить", for the whole merge.
  QHash<QByteArray, qint32> m_schoolCodeMap;
  // Legacy files cut short by "Прервать", with the number of documents not written.
  QList<QPair<QString, qsizetype>> m_cutFiles;
  // Sources read from UTF-8 (their records go into the result in Windows-1251).
  QStringList m_utf8Files;
  // GetDocTypeIndex of the few distinct DocType texts met.
  QList<QPair<QByteArray, int>> m_typeIndexCache;
  QList<QPair<QByteArray, int>> m_registerTypeIndexCache;
  int m_progress = 0;
  WriteFailures m_failures;
  QString m_reportFolder;
};
