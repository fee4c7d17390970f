#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <utility>

#include "core/Result.h"
#include "core/TextFile.h"

class Host;
class ReferenceData;

// One dictionary section of a .dpDB file: "key=text" entries in file order, looked up by key
// with letter case ignored (Windows-1251 case rules); the first entry of a key wins.
class LegacyDictionary {
 public:
  void Add(QByteArrayView key, QByteArrayView text);
  // The text of the first entry whose key equals `key` ignoring case; empty when none.
  QByteArray Lookup(QByteArrayView key) const;
  // The entries as "key=text", in file order.
  QList<QByteArray> Entries() const;
  qsizetype size() const { return m_keys.size(); }
  void clear();

 private:
  QList<QByteArray> m_keys;
  QList<QByteArray> m_texts;
  QHash<QByteArray, qsizetype> m_firstOfLowerKey;
};

// What the section rules of a .dpDB file yield: the four dictionaries and the document lines.
struct LegacyFileContent {
  LegacyDictionary Vuz;
  LegacyDictionary Spec;
  LegacyDictionary Sp;
  LegacyDictionary Kw;
  QList<QByteArray> DocumentLines;
  bool HasDocumentSection = false;
};

// Reads .dpDB bytes by the section rules: tags "~VUZ~", "~SPEC~", "~SP~", "~KW~", "~DIP~"
// walked in that order, each section read only when the current line is its tag. Empty
// lines before the first tag are skipped; a dictionary line without the character 15 (an
// empty line among them) is no entry; a text is cut at a further character 15. Document lines run
// to the end of the file; empty ones are kept only with `keepEmptyDocumentLines`. `onProgress`
// receives the part of the content read so far (0..28) once per document line.
void ParseLegacyContent(QByteArrayView content, LegacyFileContent& out, bool keepEmptyDocumentLines,
                        const std::function<void(int)>& onProgress = {});

// The 14 fields of a document line, numbered 1..14 in the file format and 0..13 here.
inline constexpr int kLegacyFieldCount = 14;
using LegacyFields = std::array<QByteArray, kLegacyFieldCount>;

// The record line of one legacy document: level 0, the given type position, fields 3..10
// unchanged, no passport, the speciality, specialisation and qualification looked up in the
// dictionaries, and the given institution code.
QByteArray LegacyRecordLine(const LegacyFields& fields, int docType,
                            const LegacyFileContent& dictionaries, qint32 schoolCode);

// The reader and converter of one .dpDB file. Owns the document lines (after Convert: the
// record lines), their duplicate keys, the messages about repeated documents and the four
// dictionaries. Serves one file: SetFileName, Run, then the accessors.
class TdpDB {
 public:
  TdpDB() = default;

  void SetFileName(const QString& path) { m_fileName = path; }

  // The whole job with its progress window: ReadFile, then Convert. An Io error when the
  // file cannot be read; an Aborted error when the user chose "Прервать".
  Status Run(const ReferenceData& ref, Host& host);

  // Reads the file set by SetFileName into the dictionaries and the document lines.
  Status ReadFile(Host* host = nullptr);
  // The same over bytes already in memory.
  void ReadContent(QByteArrayView content, Host* host = nullptr);

  // Converts the document lines into record lines in place, builds one duplicate key per
  // record (sorted at the end) and one message per repetition. On "Прервать" all three result
  // lists are emptied.
  Status Convert(const ReferenceData& ref, Host& host);

  // Splits at the character 15; missing trailing fields are empty and text after the 14th
  // field's end is dropped.
  static LegacyFields SplitLegacyLine(QByteArrayView line);
  // The type code of the older program's document-type names; 0 for any other text.
  static int LegacyTypeCode(QByteArrayView text);

  const QList<QByteArray>& GetDuplicateList() const { return m_duplicateList; }
  const QList<QByteArray>& GetRecordList() const { return m_recordList; }
  const QList<QByteArray>& GetKeyList() const { return m_keyList; }
  // Hand the record lines and their keys over to the register, leaving both lists empty.
  QList<QByteArray> TakeRecordList() { return std::exchange(m_recordList, {}); }
  QList<QByteArray> TakeKeyList() { return std::exchange(m_keyList, {}); }
  const LegacyFileContent& Dictionaries() const { return m_content; }
  // Whether the file had a "~DIP~" section where the section rules look for it.
  bool HasDocumentSection() const { return m_content.HasDocumentSection; }
  // The encoding the file was written in (its content is read as Windows-1251 either way).
  TextEncoding SourceEncoding() const { return m_encoding; }

 private:
  void ClearResults();
  void AddDuplicate(QByteArray message) { m_duplicateList.append(std::move(message)); }

  QString m_fileName;
  QList<QByteArray> m_duplicateList;
  QList<QByteArray> m_recordList;
  QList<QByteArray> m_keyList;
  // The dictionaries VuzList, SpecList, SpList and KwList.
  LegacyFileContent m_content;
  TextEncoding m_encoding = TextEncoding::Cp1251;
};

// An institution name of legacy documents that the classifier lacks (so that the conversion
// and the merge would ask for it), with the number of its documents and their dates of issue
// as the file holds them, each once, in the order first met.
struct UnknownSchoolName {
  QByteArray name;
  qsizetype documents = 0;
  QList<QByteArray> issueDates;
};
// Adds the unknown institution names of the documents of `content` to `names`: a name already
// there (compared exactly) counts the new documents and dates under its entry.
void CollectUnknownSchoolNames(const ReferenceData& ref, const LegacyFileContent& content,
                               QList<UnknownSchoolName>& names);

// The text a message shows for a document type position: the classifier's name, or the
// number itself when the position lies beyond the classifier.
QByteArray DocTypeNameOrCode(const ReferenceData& ref, int position);
