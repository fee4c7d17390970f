/*
 * Turns a .dpDB file into record lines, one per document, together with a sorted list of keys that
 * exposes repeated documents. ParseLegacyContent fills a LegacyFileContent; ReadContent then moves
 * its document lines into m_recordList, and Convert overwrites them one by one, resolving codes
 * through the dictionaries left in m_content. Convert therefore needs a fresh read before it: a
 * second pass would split finished record lines as if they were legacy ones. An institution name
 * without a classifier code is put to the user through the Host.
 */
#include "files/dpDB.h"

#include <QDate>
#include <QDir>
#include <QSet>
#include <utility>

#include "core/Collation.h"
#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/RecordLine.h"
#include "core/TextFile.h"
#include "reference/ReferenceData.h"

namespace {

// Walks the lines of a text, remembering how far it has come.
class LineCursor {
 public:
  explicit LineCursor(QByteArrayView content) : m_size(content.size()), m_lines(content) {}
  bool Next(QByteArrayView& line) { return m_lines.Next(line); }
  int Progress() const {
    // Multiplying before the integer division keeps the fraction: position 50 of 200 gives 1400 /
    // 200 = 7. Empty content counts as fully read, which also avoids dividing by zero.
    return m_size == 0 ? 28 : static_cast<int>(m_lines.position() * 28 / m_size);
  }

 private:
  qsizetype m_size;
  LineSplitter m_lines;
};

bool StartsWithTilde(QByteArrayView line) { return !line.isEmpty() && line.front() == '~'; }

// Reads one dictionary section up to the next line beginning with "~"; that line is left
// in `current`. At the end of the file `current` becomes empty.
void ReadDictionary(LineCursor& cursor, QByteArrayView& current, bool& atEnd,
                    LegacyDictionary& dictionary) {
  QByteArrayView line;
  while (cursor.Next(line)) {
    if (StartsWithTilde(line)) {
      current = line;
      return;
    }
    const qsizetype sep = line.indexOf(kFieldSeparator);
    if (sep < 0) continue;
    // A text holds no character 15; one that does is cut there, since it would split the
    // record line it goes into.
    QByteArrayView text = line.sliced(sep + 1);
    if (const qsizetype more = text.indexOf(kFieldSeparator); more >= 0) text = text.first(more);
    dictionary.Add(line.first(sep), text);
  }
  atEnd = true;
  current = {};
}

QByteArray Decimal(qint64 n) { return QByteArray::number(n); }

}  // namespace

// Every entry goes into the two parallel lists, but only the first index of a lower-cased key
// enters the map. Adding "A1" and then "a1" leaves two entries for Entries() and a map that leads
// both spellings to index 0.
void LegacyDictionary::Add(QByteArrayView key, QByteArrayView text) {
  const QByteArray lower = Cp1251Lower(key);
  if (!m_firstOfLowerKey.contains(lower)) m_firstOfLowerKey.insert(lower, m_keys.size());
  m_keys.append(key.toByteArray());
  m_texts.append(text.toByteArray());
}

QByteArray LegacyDictionary::Lookup(QByteArrayView key) const {
  const auto it = m_firstOfLowerKey.constFind(Cp1251Lower(key));
  return it == m_firstOfLowerKey.constEnd() ? QByteArray() : m_texts[*it];
}

QList<QByteArray> LegacyDictionary::Entries() const {
  QList<QByteArray> entries;
  entries.reserve(m_keys.size());
  for (qsizetype i = 0; i < m_keys.size(); ++i) entries.append(m_keys[i] + '=' + m_texts[i]);
  return entries;
}

void LegacyDictionary::clear() {
  m_keys.clear();
  m_texts.clear();
  m_firstOfLowerKey.clear();
}

// The sections are tried once each while `current` holds the tag line that ended the previous one.
// With "~SPEC~" ahead of "~VUZ~", the first is read, but "~VUZ~" then matches none of the later
// tags, so the function returns without documents. `out` is appended to, not cleared, so pass a
// fresh one; it holds copies, so `content` may be released afterwards.
void ParseLegacyContent(QByteArrayView content, LegacyFileContent& out, bool keepEmptyDocumentLines,
                        const std::function<void(int)>& onProgress) {
  LineCursor cursor(content);
  QByteArrayView current;
  bool atEnd = true;
  QByteArrayView line;
  while (cursor.Next(line)) {
    if (line.isEmpty()) continue;  // tolerate empty lines before the first tag
    current = line;
    atEnd = false;
    break;
  }
  if (atEnd || !StartsWithTilde(current)) return;

  struct Section {
    const char* tag;
    LegacyDictionary* dictionary;
  };
  const Section sections[] = {
      {"~VUZ~", &out.Vuz}, {"~SPEC~", &out.Spec}, {"~SP~", &out.Sp}, {"~KW~", &out.Kw}};
  for (const Section& section : sections) {
    if (!atEnd && current == QByteArrayView(section.tag))
      ReadDictionary(cursor, current, atEnd, *section.dictionary);
  }
  if (atEnd || current != QByteArrayView("~DIP~")) return;
  out.HasDocumentSection = true;
  while (true) {
    if (onProgress) onProgress(cursor.Progress());
    if (!cursor.Next(line)) break;
    if (line.isEmpty() && !keepEmptyDocumentLines) continue;
    out.DocumentLines.append(line.toByteArray());
  }
}

// A line "a", separator, "b" yields fields 0 and 1 and leaves the other twelve empty. When the
// line ends in a separator, `start` equals its size, and slicing there gives a valid empty field.
LegacyFields TdpDB::SplitLegacyLine(QByteArrayView line) {
  LegacyFields fields;
  int field = 0;
  qsizetype start = 0;
  while (field < kLegacyFieldCount) {
    const qsizetype sep = line.indexOf(kFieldSeparator, start);
    if (sep < 0) {
      fields[static_cast<size_t>(field)] = line.sliced(start).toByteArray();
      break;
    }
    fields[static_cast<size_t>(field)] = line.sliced(start, sep - start).toByteArray();
    start = sep + 1;
    ++field;
  }
  return fields;
}

int TdpDB::LegacyTypeCode(QByteArrayView text) {
  // Built on the first call, so the names are not encoded again for each document. The comparison
  // is of exact Windows-1251 bytes, so a difference in letter case yields 0.
  static const std::array<std::pair<QByteArray, int>, 4> kNames = {{
      {Cp1251Text("Диплом аспиранта"), 8},
      {Cp1251Text("Диплом магистра"), 10},
      {Cp1251Text("Дубликат диплома"), 1},
      {Cp1251Text("Диплом с отличием"), 2},
  }};
  for (const auto& [name, code] : kNames)
    if (text == name) return code;
  return 0;
}

QByteArray LegacyRecordLine(const LegacyFields& f, int docType,
                            const LegacyFileContent& dictionaries, qint32 schoolCode) {
  RecordFields r;
  r[RecordField::RegNum] = f[0];
  r[RecordField::Level] = "0";
  r[RecordField::DocType] = Decimal(docType);
  // Copies f[2]..f[9] into the eight columns from F on, which works only while those columns stay
  // adjacent and in this order; k = 5 carries the date of issue, f[7], and k = 6 and 7 the series
  // and number.
  for (int k = 0; k < 8; ++k)
    r[static_cast<size_t>(FieldIndex(RecordField::F) + k)] = f[static_cast<size_t>(2 + k)];
  r[RecordField::Pasp] = "-";
  r[RecordField::Spec] = dictionaries.Spec.Lookup(f[11]);
  r[RecordField::Spz] = dictionaries.Sp.Lookup(f[12]);
  r[RecordField::Kw] = dictionaries.Kw.Lookup(f[13]);
  r[RecordField::School] = Decimal(schoolCode);
  return JoinRecordLine(r);
}

void CollectUnknownSchoolNames(const ReferenceData& ref, const LegacyFileContent& content,
                               QList<UnknownSchoolName>& names) {
  // Both indexes are seeded from `names`, so calls for several files accumulate into one list.
  // They store positions rather than pointers, because appending to `names` can move its elements.
  QHash<QByteArray, qsizetype> indexOf;
  QHash<qsizetype, QSet<QByteArray>> datesOf;
  for (qsizetype i = 0; i < names.size(); ++i) {
    indexOf.insert(names[i].name, i);
    datesOf.insert(i, QSet<QByteArray>(names[i].issueDates.cbegin(), names[i].issueDates.cend()));
  }
  QHash<QByteArray, bool> known;  // GetSchoolCode's answer for each name met
  for (const QByteArray& line : content.DocumentLines) {
    const LegacyFields f = TdpDB::SplitLegacyLine(line);
    const QByteArray name = content.Vuz.Lookup(f[10]);
    auto isKnown = known.constFind(name);
    if (isKnown == known.cend()) isKnown = known.insert(name, ref.GetSchoolCode(name) != -1);
    if (*isKnown) continue;
    auto at = indexOf.constFind(name);
    if (at == indexOf.cend()) {
      at = indexOf.insert(name, names.size());
      names.append({name, 0, {}});
    }
    UnknownSchoolName& entry = names[*at];
    ++entry.documents;
    QSet<QByteArray>& dates = datesOf[*at];
    if (!dates.contains(f[7])) {
      dates.insert(f[7]);
      entry.issueDates.append(f[7]);
    }
  }
}

QByteArray DocTypeNameOrCode(const ReferenceData& ref, int position) {
  return ref.DocTypeName(position).value_or(Decimal(position));
}

void TdpDB::ClearResults() {
  m_duplicateList.clear();
  m_recordList.clear();
  m_keyList.clear();
}

Status TdpDB::ReadFile(Host* host) {
  Result<TextContent> content = ReadTextFile(m_fileName);
  if (!content) return content.error();
  ReadContent(content->bytes, host);
  // Must follow ReadContent, which resets the encoding to Cp1251.
  m_encoding = content->encoding;
  return Status::Ok();
}

void TdpDB::ReadContent(QByteArrayView content, Host* host) {
  m_content = LegacyFileContent();
  m_recordList.clear();
  m_encoding = TextEncoding::Cp1251;
  // -1 lies outside 0..28, so the first position is shown even when it is 0.
  int lastShown = -1;
  ParseLegacyContent(content, m_content, false, [&](int position) {
    if (!host) return;
    if (position != lastShown) host->SetProgress(position);
    lastShown = position;
    host->ProcessEvents();
  });
  m_recordList = std::move(m_content.DocumentLines);
  m_content.DocumentLines.clear();
}

Status TdpDB::Convert(const ReferenceData& ref, Host& host) {
  const qsizetype n = m_recordList.size();
  // The parts of every key, so that a repetition can be named again.
  struct KeyParts {
    int typeCode;
    QByteArray ser;
    QByteArray num;
  };
  QList<KeyParts> parts;
  parts.reserve(n);
  m_keyList.clear();
  m_keyList.reserve(n);
  m_duplicateList.clear();
  QHash<QByteArray, qint32> conversionSchoolMap;  // lower-case name -> chosen code

  for (qsizetype i = 0; i < n; ++i) {
    const LegacyFields f = SplitLegacyLine(m_recordList[i]);
    const QByteArray& issueText = f[7];

    // Institution resolution.
    const QByteArray schoolName = m_content.Vuz.Lookup(f[10]);
    qint32 code = ref.GetSchoolCode(schoolName);
    if (code == -1) {
      const QByteArray lowerName = Cp1251Lower(schoolName);
      const QDate issueDate =
          QDate::fromString(QString::fromLatin1(issueText), QStringLiteral("dd.MM.yyyy"));
      auto known = conversionSchoolMap.constFind(lowerName);
      if (known == conversionSchoolMap.constEnd()) {
        SchoolQuestion question;
        question.oldSchoolName = schoolName;
        if (issueDate.isValid()) question.issueDate = issueDate;
        question.issueDateText = issueText;
        const std::optional<qint32> chosen = host.AskSchoolCorrection(ref, question);
        if (!chosen) {
          // The records before i are already converted and the rest are not, so the mixed list is
          // discarded.
          ClearResults();
          return Error{ErrorKind::Aborted,
                       QStringLiteral("Конвертация файла \"%1\" прервана: учреждение "
                                      "образования \"%2\" не найдено в классификаторе")
                           .arg(QDir::toNativeSeparators(m_fileName), FromCp1251(schoolName))};
        }
        // Keeps the user's choice as given, before the period check, because each document adjusts
        // it for its own date. If the chosen code covers 1990 to 2005, a document of 2007 gets
        // GetSchoolOnDate's answer, while a later one of 1998 starts from the chosen code again.
        known = conversionSchoolMap.insert(lowerName, *chosen);
      }
      code = *known;
      // Period check of the chosen name against the date of issue; a date that cannot be
      // read keeps the code the user chose.
      if (const std::optional<SchoolPeriod> period = ref.GetSchoolPeriod(code);
          period && issueDate.isValid() && (issueDate < period->start || issueDate > period->end))
        code = ref.GetSchoolOnDate(code, issueDate);
    }

    // The stored type comes from the fixed names in LegacyTypeCode, whereas the key below uses the
    // classifier's position; the two numbers can differ for one document.
    m_recordList[i] = LegacyRecordLine(f, LegacyTypeCode(f[1]), m_content, code);

    const int typeCode = ref.GetDocTypeIndex(f[1]);
    m_keyList.append(CommandKey(Decimal(typeCode), f[8], f[9]));
    // parts[i] belongs to m_keyList[i], so neither list may be reordered before the messages below
    // are built.
    parts.append({typeCode, f[8], f[9]});

    host.SetProgress(static_cast<int>((i + 1) * 28 / n));
    host.ProcessEvents();
  }

  const RussianCollation collation;
  const QList<qsizetype> order = collation.SortedOrder(m_keyList);
  QList<QByteArray> sorted;
  sorted.reserve(n);
  for (qsizetype p = 0; p < order.size(); ++p) {
    const qsizetype at = order[p];
    // `order` holds indexes into the unsorted keys, so equal keys meet as neighbours and `at`
    // still finds their parts. Three equal keys give two messages.
    if (p > 0 && m_keyList[at] == m_keyList[order[p - 1]]) {
      const KeyParts& k = parts[at];
      AddDuplicate(DocTypeNameOrCode(ref, k.typeCode) + Cp1251Text(", серия: ") + k.ser +
                   Cp1251Text(", номер: ") + k.num);
    }
    sorted.append(m_keyList[at]);
  }
  // The keys are now in collation order while m_recordList keeps the file's order, so an index
  // into one no longer fits the other.
  m_keyList = std::move(sorted);
  return Status::Ok();
}

Status TdpDB::Run(const ReferenceData& ref, Host& host) {
  host.ShowProgress(QStringLiteral("Выполняется открытие файла"));
  if (Status s = ReadFile(&host); !s) {
    host.HideProgress();
    return s;
  }
  host.ShowProgress(QStringLiteral("Выполняется конвертация файла в формат .diplom"));
  Status s = Convert(ref, host);
  // Hidden on both outcomes, so an abort leaves no progress window behind.
  host.HideProgress();
  return s;
}
