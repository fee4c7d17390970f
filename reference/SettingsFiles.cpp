/*
 * Reads the settings files of one installation into ReferenceData and writes the columns file
 * back. Each Read function loads a whole file under a size limit and hands the bytes to its Parse
 * function, which touches no disk and uses the path just for error texts. Parsers return an Error
 * and show nothing; LoadReferenceData decides whether the user is told and whether loading goes
 * on. The two classifiers and the institutions are required and reach ReferenceData together,
 * after which the columns and attributes are applied if usable.
 */
#include "reference/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>
#include <optional>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"

namespace {

// Classifier and settings files are small; anything bigger is not one of them.
constexpr qint64 kMaxSettingsFileSize = qint64{64} * 1024 * 1024;
// Keeps positions at 0..254, within the 0..255 that GetDocTypeIndex can return.
constexpr int kMaxDocumentTypes = 255;

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// A line of 0 means that the fault belongs to the file as a whole, and the text then names no
// line.
QString DamagedText(const QString& path, qint64 line, const QString& reason) {
  QString text = QStringLiteral("Файл настроек \"%1\" повреждён").arg(Shown(path));
  if (line > 0) text += QStringLiteral(" (строка %1)").arg(line);
  return text + QStringLiteral(": ") + reason;
}

Error Damaged(const QString& path, qint64 line, const QString& reason) {
  return Error{ErrorKind::ReferenceData, DamagedText(path, line, reason)};
}

// A whole number in decimal: an optional sign and digits only, within 32 bits.
std::optional<qint32> ParseInt32(QByteArrayView text) {
  qsizetype i = 0;
  bool negative = false;
  if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    ++i;
  }
  // Catches empty text as well as a sign with nothing after it.
  if (i >= text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits cannot overflow the 64-bit value. The
    // bound is 2147483648, one above the largest qint32, because the digits of -2147483648 must
    // get through.
    if (value > qint64{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  // The sign is known by now: -2147483648 is accepted, +2147483648 is refused.
  if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
    return std::nullopt;
  return static_cast<qint32>(value);
}

// Strips spaces and tabs only. The result is a view into the caller's bytes and must not outlive
// them.
QByteArrayView TrimSpaces(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
  return text;
}

// A date d.m.yyyy with one or two digits for day and month and four for the year.
std::optional<QDate> ParseDate(QByteArrayView text) {
  const qsizetype dot1 = text.indexOf('.');
  if (dot1 < 0) return std::nullopt;
  const qsizetype dot2 = text.indexOf('.', dot1 + 1);
  if (dot2 < 0) return std::nullopt;
  const QByteArrayView day = text.first(dot1);
  const QByteArrayView month = text.sliced(dot1 + 1, dot2 - dot1 - 1);
  // Everything after the second dot counts as the year, so a third dot fails the digit test below.
  const QByteArrayView year = text.sliced(dot2 + 1);
  auto digits = [](QByteArrayView part, qsizetype minLength, qsizetype maxLength) {
    if (part.size() < minLength || part.size() > maxLength) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (!digits(day, 1, 2) || !digits(month, 1, 2) || !digits(year, 4, 4)) return std::nullopt;
  // The dereferences cannot hit an empty optional: each part has just been proved to be one to
  // four digits. QDate then rejects days that do not exist, so 1.9.2005 is read and 31.02.2005 is
  // refused.
  const QDate date(*ParseInt32(year), *ParseInt32(month), *ParseInt32(day));
  if (!date.isValid()) return std::nullopt;
  return date;
}

// The encoding named by the XML declaration at the start of `content`, or empty.
QByteArray DeclaredEncoding(QByteArrayView content) {
  // The declaration must begin at the very first byte; after a byte order mark or a blank the
  // result is empty and the XML reader works out the encoding itself.
  if (!content.startsWith("<?xml")) return {};
  const qsizetype end = content.indexOf("?>");
  if (end < 0) return {};
  const QByteArrayView declaration = content.first(end);
  const qsizetype at = declaration.indexOf("encoding");
  if (at < 0) return {};
  // 8 is the length of "encoding"; blanks are allowed on both sides of the equals sign.
  qsizetype i = at + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t')) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t')) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const char quote = declaration[i];
  // The closing quote must be the same character as the opening one.
  const qsizetype close = declaration.indexOf(quote, i + 1);
  if (close < 0) return {};
  // Lower case lets the caller compare names directly, so "Windows-1251" matches "windows-1251".
  return declaration.sliced(i + 1, close - i - 1).toByteArray().toLower();
}

QString AttributeText(const char* name) { return QString::fromLatin1(name); }

}  // namespace

QString MessageLineBreak() { return QStringLiteral("\n\r"); }

QString SettingsFileMissingText(const QString& ownName) {
  return QStringLiteral("Файл настроек \"") + ownName +
         QStringLiteral("\" не найден в каталоге \"Files\"") + MessageLineBreak() +
         QStringLiteral("Загрузить файл можно с сайта Зорвенс");
}

Result<QList<TClassifier>> ReadClassifierFile(const QString& path, QByteArrayView listElement) {
  Result<QByteArray> content = ReadWholeFile(path, kMaxSettingsFileSize);
  if (!content) return content.error();
  return ParseClassifierFile(*content, path, listElement);
}

Result<QList<TClassifier>> ParseClassifierFile(QByteArrayView content, const QString& path,
                                               QByteArrayView listElement) {
  // Windows-1251 is decoded by the program's own table, so that the files read the same
  // wherever the program runs; any other declared encoding is left to the reader.
  const QByteArray encoding = DeclaredEncoding(content);
  QXmlStreamReader xml;
  if (encoding == "windows-1251" || encoding == "cp1251") {
    // The reader gets text that is already decoded, so it does not apply the declared encoding a
    // second time.
    xml.addData(FromCp1251(content));
  } else {
    // Tested before parsing so that an unknown encoding gets a message of its own instead of a
    // markup error. The line is 1 because a declaration is recognised only at the start of the
    // content.
    if (!encoding.isEmpty() && !QStringDecoder(encoding.constData()).isValid())
      return Damaged(
          path, 1,
          QStringLiteral("кодировка \"%1\" не поддерживается").arg(QString::fromLatin1(encoding)));
    xml.addData(content.toByteArray());
  }

  const QString listName = QString::fromLatin1(listElement);
  const QString idName = AttributeText("id");
  const QString nameName = AttributeText("name");
  QList<TClassifier> entries;
  // These flags and the depth track the place in the tree: DiplomOptions at depth 1, the wanted
  // list at depth 2, its entries at depth 3. Entries are recognised by depth alone, whatever their
  // element name, and deeper elements are ignored.
  bool rootSeen = false;
  bool listSeen = false;
  bool inList = false;
  qint64 listLine = 0;
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    // A DTD comes before the root element, so stopping here means that no entity declared in it is
    // ever expanded in an entry.
    if (token == QXmlStreamReader::DTD)
      return Damaged(path, xml.lineNumber(),
                     QStringLiteral("описание типа документа (DTD) не допускается"));
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1) {
        // A wrong root does not stop the loop; reading on lets broken markup further down be
        // reported first.
        rootSeen = xml.name() == QLatin1String("DiplomOptions");
      } else if (depth == 2 && rootSeen && !listSeen && xml.name() == listName) {
        // Stays true after the list closes, so a second list of the same name is skipped rather
        // than appended.
        listSeen = true;
        inList = true;
        // Kept for the message about an empty list, which is produced when the reader already
        // stands at the end of the document.
        listLine = xml.lineNumber();
      } else if (depth == 3 && inList) {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString element = xml.name().toString();
        if (!attributes.hasAttribute(idName))
          return Damaged(path, xml.lineNumber(),
                         QStringLiteral("у элемента \"%1\" нет атрибута \"id\"").arg(element));
        // The view from TrimSpaces points into the temporary Latin-1 bytes, which live until this
        // statement ends; ParseInt32 returns a plain number, so nothing refers to them later.
        const auto id = ParseInt32(TrimSpaces(attributes.value(idName).toLatin1()));
        if (!id)
          return Damaged(path, xml.lineNumber(),
                         QStringLiteral("атрибут \"id\" = \"%1\" не является целым числом")
                             .arg(attributes.value(idName)));
        if (!attributes.hasAttribute(nameName))
          return Damaged(path, xml.lineNumber(),
                         QStringLiteral("у элемента \"%1\" нет атрибута \"name\"").arg(element));
        // A view that relies on the local `attributes`; the entry stores the converted bytes, not
        // this view.
        const QStringView name = attributes.value(nameName);
        const auto bytes = ToCp1251(name);
        if (!bytes)
          return Damaged(path, xml.lineNumber(),
                         QStringLiteral("в названии \"%1\" есть знак, которого нет в кодировке "
                                        "Windows-1251")
                             .arg(name));
        // Tested before appending, so 255 types are accepted and the 256th fails the whole file.
        // The levels list has no such limit.
        if (listElement == "DocumentTypes" && entries.size() >= kMaxDocumentTypes)
          return Damaged(path, xml.lineNumber(),
                         QStringLiteral("типов документов больше %1").arg(kMaxDocumentTypes));
        // File order is kept and a repeated id is not refused, as other code finds entries by
        // position.
        entries.append(TClassifier{*id, *bytes});
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // Compared before the decrement: an element closing at depth 2 is the list itself or a
      // sibling of it, whereas a closing entry is still at depth 3.
      if (depth == 2) inList = false;
      --depth;
    }
  }
  // An error also ends the loop, so it must be examined before the checks below; a file cut off
  // early would otherwise be reported as lacking an element. Entries gathered up to then are
  // discarded.
  if (xml.hasError()) {
    if (xml.error() == QXmlStreamReader::NotWellFormedError ||
        xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ||
        xml.error() == QXmlStreamReader::UnexpectedElementError)
      return Damaged(path, xml.lineNumber(), QStringLiteral("нарушена разметка XML"));
    return Damaged(path, xml.lineNumber(), QStringLiteral("документ не удаётся прочитать"));
  }
  if (!rootSeen) return Damaged(path, 0, QStringLiteral("нет элемента \"DiplomOptions\""));
  if (!listSeen)
    return Damaged(
        path, 0, QStringLiteral("в элементе \"DiplomOptions\" нет элемента \"%1\"").arg(listName));
  if (entries.isEmpty())
    return Damaged(path, listLine,
                   QStringLiteral("в элементе \"%1\" нет ни одной записи").arg(listName));
  return entries;
}

Result<QList<TSchoolInfo>> ReadSchoolsFile(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path, kMaxSettingsFileSize);
  if (!content) return content.error();
  return ParseSchoolsFile(*content, path);
}

// One bad line rejects the whole file, while a file holding just the heading gives an empty list
// and no error. Repeated codes are accepted.
Result<QList<TSchoolInfo>> ParseSchoolsFile(QByteArrayView content, const QString& path) {
  QList<TSchoolInfo> rows;
  std::optional<Error> failure;
  qint64 lineNumber = 0;
  ForEachLine(content, [&](QByteArrayView line) {
    // Counted before any return, so that blank lines and the heading are included and the messages
    // give the true line number.
    ++lineNumber;
    // The callback cannot end the walk over the lines, so after a failure it skips the rest and
    // the first error is the one reported.
    if (failure || lineNumber == 1) return;  // the heading
    if (TrimSpaces(line).isEmpty()) return;
    // Code, GroupCode and ValidFrom are each cut at the first space; the rest is the name.
    QByteArrayView items[3];
    QByteArrayView rest = line;
    for (QByteArrayView& item : items) {
      // "12 3 01.09.2005 Some Institute" gives "12", "3", "01.09.2005" and the name "Some
      // Institute", inner blanks intact. Two spaces in a row produce an empty item, which then
      // fails as a number or a date.
      const qsizetype space = rest.indexOf(' ');
      if (space < 0) {
        failure = Damaged(path, lineNumber,
                          QStringLiteral("ожидаются код, код группы, дата и наименование, "
                                         "разделённые пробелами"));
        return;
      }
      item = rest.first(space);
      rest = rest.sliced(space + 1);
    }
    const auto code = ParseInt32(items[0]);
    const auto group = ParseInt32(items[1]);
    const auto validFrom = ParseDate(items[2]);
    if (!code)
      failure =
          Damaged(path, lineNumber,
                  QStringLiteral("код \"%1\" не является целым числом").arg(FromCp1251(items[0])));
    else if (!group)
      failure = Damaged(
          path, lineNumber,
          QStringLiteral("код группы \"%1\" не является целым числом").arg(FromCp1251(items[1])));
    else if (!validFrom)
      failure =
          Damaged(path, lineNumber,
                  QStringLiteral("дата \"%1\" не в виде дд.мм.гггг").arg(FromCp1251(items[2])));
    else if (rest.isEmpty())
      failure = Damaged(path, lineNumber, QStringLiteral("нет наименования"));
    if (failure) return;
    // The name is copied because `rest` is a view into the file's content.
    rows.append(TSchoolInfo{*code, *group, *validFrom, rest.toByteArray()});
  });
  if (failure) return *failure;
  return rows;
}

Result<std::array<bool, kRecordFieldCount>> ReadColumnsFile(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path, kMaxSettingsFileSize);
  if (!content) return content.error();
  return ParseColumnsFile(*content);
}

// Cannot fail: without a second line all columns stay visible.
std::array<bool, kRecordFieldCount> ParseColumnsFile(QByteArrayView content) {
  std::array<bool, kRecordFieldCount> visible{};
  visible.fill(true);
  qint64 lineNumber = 0;
  ForEachLine(content, [&](QByteArrayView line) {
    if (++lineNumber != 2) return;
    // Any character but '1' hides its column, and so does a line that is too short: "101" shows
    // the first and third columns and hides all others.
    for (int k = 0; k < kRecordFieldCount; ++k) visible[k] = k < line.size() && line[k] == '1';
  });
  return visible;
}

QByteArray ColumnsFileContent(const std::array<bool, kRecordFieldCount>& visible) {
  QByteArray flags(kRecordFieldCount, '0');
  for (int k = 0; k < kRecordFieldCount; ++k)
    if (visible[static_cast<size_t>(k)]) flags[k] = '1';
  return Cp1251Text("[Видимость столбцов]") + "\r\n" + flags + "\r\n";
}

// ColumnVisible changes only once the file is written; after a failed write the list keeps its old
// columns.
Status WriteColumnsFile(ReferenceData& ref, const std::array<bool, kRecordFieldCount>& visible) {
  if (Status s = WriteFileSafely(ref.SettingsPath(QStringLiteral("Columns.xml")),
                                 ColumnsFileContent(visible));
      !s)
    return s;
  ref.ColumnVisible = visible;
  return Status::Ok();
}

Result<InstitutionAttributes> ReadAttributesFile(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path, kMaxSettingsFileSize);
  if (!content) return content.error();
  return ParseAttributesFile(*content, path);
}

Result<InstitutionAttributes> ParseAttributesFile(QByteArrayView content, const QString& path) {
  const QList<QByteArray> lines = SplitLines(content);
  auto number = [&](int lineNumber, const QString& what,
                    const QString& withWhat) -> Result<qint32> {
    // `lineNumber` counts from 1, as the messages do, hence the minus one when indexing; this test
    // keeps that index inside the list.
    if (lines.size() < lineNumber)
      return Damaged(path, lineNumber, QStringLiteral("нет строки с %1").arg(withWhat));
    const auto value = ParseInt32(TrimSpaces(lines[lineNumber - 1]));
    if (!value)
      return Damaged(path, lineNumber,
                     QStringLiteral("%1 \"%2\" не является целым числом")
                         .arg(what, FromCp1251(lines[lineNumber - 1])));
    return *value;
  };
  const Result<qint32> code = number(2, QStringLiteral("код учебного заведения"),
                                     QStringLiteral("кодом учебного заведения"));
  if (!code) return code.error();
  const Result<qint32> year =
      number(4, QStringLiteral("год выдачи документов"), QStringLiteral("годом выдачи документов"));
  if (!year) return year.error();
  // Raises an earlier year to 1991, the first one SchoolLevelYears offers: 1985 becomes 1991 and
  // 2007 stays. The code is passed on as read.
  return InstitutionAttributes{*code, std::max(*year, qint32{1991})};
}

// Stops at the first required file that is missing or damaged, with `ref` still unchanged because
// nothing is assigned until all three are parsed. The optional files cannot make it fail.
Status LoadReferenceData(ReferenceData& ref, Host& host, MissingAttributes missingAttributes) {
  // Shows the text and returns the same text, so a caller that displays the returned error as well
  // would tell the user twice.
  auto fail = [&](const Error& error) -> Status {
    const QString text =
        error.message + MessageLineBreak() + QStringLiteral("Дальнейшая работа невозможна!");
    host.Message(text);
    return Error{ErrorKind::ReferenceData, text};
  };
  // Shows nothing, since FindSettingsFile has already told the user that the file is missing.
  auto notFound = [&](const QString& ownName) -> Status {
    return Error{ErrorKind::ReferenceData, SettingsFileMissingText(ownName)};
  };

  const std::optional<QString> levelsPath =
      ref.FindSettingsFile(QStringLiteral("levels.xml"), host);
  if (!levelsPath) return notFound(QStringLiteral("levels.xml"));
  Result<QList<TClassifier>> levels = ReadClassifierFile(*levelsPath, "EducationLevels");
  if (!levels) return fail(levels.error());

  const std::optional<QString> typesPath = ref.FindSettingsFile(QStringLiteral("types.xml"), host);
  if (!typesPath) return notFound(QStringLiteral("types.xml"));
  Result<QList<TClassifier>> types = ReadClassifierFile(*typesPath, "DocumentTypes");
  if (!types) return fail(types.error());

  // Takes the bare path instead of calling FindSettingsFile because a missing institutions file
  // has its own message.
  const QString schoolsPath = ref.SettingsPath(QStringLiteral("Schools.xml"));
  if (!QFileInfo(schoolsPath).isFile()) {
    const QString text = QStringLiteral(
        "Внимание! Отсутствует справочник учебных заведений! Дальнейшая работа невозможна!!");
    host.Message(text);
    return Error{ErrorKind::ReferenceData, text};
  }
  Result<QList<TSchoolInfo>> schools = ReadSchoolsFile(schoolsPath);
  if (!schools) return fail(schools.error());

  ref.EducationLevels = std::move(*levels);
  ref.DocumentTypes = std::move(*types);
  // Goes through SetSchools so that the look-up index is rebuilt together with the rows.
  ref.SetSchools(std::move(*schools));

  // The optional files: a damaged one is reported and treated as missing.
  const QString columnsPath = ref.SettingsPath(QStringLiteral("Columns.xml"));
  // A missing columns file is passed over in silence and leaves the visibility that `ref` already
  // had.
  if (QFileInfo(columnsPath).isFile()) {
    const auto columns = ReadColumnsFile(columnsPath);
    if (columns)
      ref.ColumnVisible = *columns;
    else
      host.Message(columns.error().message + MessageLineBreak() +
                   QStringLiteral("Показаны все столбцы."));
  }

  const QString attributesPath = ref.SettingsPath(QStringLiteral("Attrib.xml"));
  // Becomes true only after a successful read, so a damaged file leads to the same dialog as a
  // missing one.
  bool haveAttributes = false;
  if (QFileInfo(attributesPath).isFile()) {
    const auto attributes = ReadAttributesFile(attributesPath);
    if (attributes) {
      ref.InstitutionCode = attributes->institutionCode;
      ref.IssueYear = attributes->issueYear;
      haveAttributes = true;
    } else {
      // The ending depends on the mode: either the user is about to be asked again, or the message
      // names the values that stay in use.
      host.Message(attributes.error().message + MessageLineBreak() +
                   (missingAttributes == MissingAttributes::AskHost
                        ? QStringLiteral("Укажите реквизиты учебного заведения заново.")
                        : QStringLiteral("Используются код учебного заведения %1 и год выдачи %2.")
                              .arg(ref.InstitutionCode)
                              .arg(ref.IssueYear)));
    }
  }
  if (!haveAttributes && missingAttributes == MissingAttributes::AskHost) {
    // A cancelled dialog leaves the values as they were, whatever it touched meanwhile.
    const qint32 code = ref.InstitutionCode;
    const qint32 year = ref.IssueYear;
    // The host edits `ref` directly. Acceptance keeps whatever the dialog stored there; cancelling
    // restores the code and the year and still counts as a successful load.
    if (!host.EditInstitutionAttributes(ref)) {
      ref.InstitutionCode = code;
      ref.IssueYear = year;
    }
  }
  return Status::Ok();
}
