#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/Result.h"
#include "merge/MergeReport.h"

class Host;
class ReferenceData;
class SafeFileWriter;
struct LegacyFileContent;

// The merge of several register (.diplom) and legacy (.dpDB) files into one result file.
// Owns, for one merge: the count of every merge key met, the repeated keys with the records
// that carry them (while the report is made) and the institution codes the user chose for
// unknown legacy names. Serves one merge and is then released.
class TContact {
 public:
  // At most this many repeated keys are kept for the report; more than 100 is "too many".
  static constexpr int kMaxRepeatedKeys = 102;

  TContact(const ReferenceData& ref, Host& host);

  // The whole merge of `sources` into `resultPath`. When documents repeat, no result is
  // written; "Error.txt" in the current folder lists them and is opened, and the result is
  // an error of kind Duplicates. A file that cannot be read or written ends the merge with an
  // Io error (told through the host) and leaves no result file, nor any change to an earlier
  // one. A legacy file cut short by "Прервать" is named, with the number of its documents left
  // out, in a message after the result is written.
  Status Merge(const QStringList& sources, const QString& resultPath);

  // The repeated keys of the last merge that found some, in report order.
  const QList<RepeatedKey>& RepeatedKeys() const { return m_repeatedKeys; }

  enum class SourceKind { Register, Legacy, Other };
  static SourceKind KindOf(const QString& path);

 private:
  Status GatherRegisterKeys(const QString& path);
  Status GatherLegacyKeys(const QString& path);
  Result<bool> FindRepeatedKeys();
  Status CollectRegisterRecords(const QString& path);
  Status CollectLegacyRecords(const QString& path);
  Status WriteErrorReport();
  Status CopyRegisterRecords(const QString& path, SafeFileWriter& out);
  Status WriteLegacyRecords(const QString& path, SafeFileWriter& out);

  int TypeIndex(QByteArrayView docType);
  QByteArray RegisterKey(QByteArrayView line, RepeatedKey* parts);
  QByteArray LegacyKey(QByteArrayView line, RepeatedKey* parts);
  void CountKey(QByteArray key);
  void NoteRepeated(const QByteArray& key, const RepeatedKey& parts, const QString& path,
                    QByteArray recordLine);
  void SetProgress(int position);

  const ReferenceData& m_ref;
  Host& m_host;
  QStringList SourceFiles;
  // How often each merge key occurs over all sources.
  QHash<QByteArray, qint32> AllKeys;
  QList<RepeatedKey> m_repeatedKeys;
  QSet<QByteArray> m_repeatedKeySet;
  QHash<QByteArray, RepeatedKey> m_partsOfKey;
  QList<RepeatedRecord> RepeatedRecords;
  // Lower-case institution name -> the code chosen with "Заменить", for the whole merge.
  QHash<QByteArray, qint32> SchoolCodeMap;
  // Legacy files cut short by "Прервать", with the number of documents not written.
  QList<QPair<QString, qsizetype>> m_cutFiles;
  QHash<QByteArray, int> m_typeIndexCache;
  int m_progress = 0;
};
