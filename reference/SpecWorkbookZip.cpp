// The zipped workbook forms: Office Open XML (.xlsx) and OpenDocument (.ods). Both are zip
// archives of XML parts; only the parts that hold the first worksheet's values are read.

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <array>
#include <optional>

#include "core/FileErrors.h"
#include "core/TextFile.h"
#include "reference/SpecWorkbookFormats.h"

namespace {

// No worksheet part of a speciality workbook comes near this; a larger one is refused rather
// than unpacked into memory.
constexpr qint64 kMaxPartSize = qint64{256} * 1024 * 1024;
// Repeated rows or cells beyond this are empty filler that OpenDocument writers add up to the
// sheet's edge.
constexpr qint64 kMaxColumns = 16384;

// Gives the two readers below one part of the archive at a time as plain bytes. The archive stays
// open for the object's lifetime, and the path is kept for the error messages.
class ZipReader {
 public:
  explicit ZipReader(const QString& path) : m_path(path), m_zip(path) {}
  // The readers return early on many errors, so the archive is closed here rather than on each way
  // out.
  ~ZipReader() {
    if (m_zip.isOpen()) m_zip.close();
  }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool Open() { return m_zip.open(QuaZip::mdUnzip); }

  // The part's bytes; std::nullopt when it is missing. An error when it cannot be unpacked.
  Result<std::optional<QByteArray>> Part(const QString& name) {
    // Selects the entry that the calls below work on, so it must come first. Upper and lower case
    // in part names are not told apart. A missing part is no error here: the caller decides
    // whether it can do without.
    if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive)) return std::optional<QByteArray>();
    QuaZipFileInfo64 info;
    if (!m_zip.getCurrentFileInfo(&info))
      return Error{ErrorKind::Io, NotAWorkbookText(m_path, name)};
    // The size the archive declares is checked before anything is unpacked, so an oversized part
    // costs no memory.
    if (static_cast<qint64>(info.uncompressedSize) > kMaxPartSize)
      return Error{ErrorKind::Io,
                   ReadErrorText(m_path, QStringLiteral("часть %1 слишком велика").arg(name))};
    QuaZipFile file(&m_zip);
    if (!file.open(QIODevice::ReadOnly))
      return Error{ErrorKind::Io, NotAWorkbookText(m_path, name)};
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
      const qint64 n = file.read(buffer, sizeof buffer);
      if (n < 0) return Error{ErrorKind::Io, NotAWorkbookText(m_path, name)};
      if (n == 0) break;
      // The bytes really unpacked are counted as well, since the declared size is only a figure in
      // the header. The check stands before the append, so the buffer never grows past the limit.
      if (bytes.size() + n > kMaxPartSize)
        return Error{ErrorKind::Io,
                     ReadErrorText(m_path, QStringLiteral("часть %1 слишком велика").arg(name))};
      bytes.append(buffer, static_cast<qsizetype>(n));
    }
    file.close();
    // The checksum of an entry read to its end is compared on closing, so the error can be asked
    // for only after close(). Without this, damaged bytes would pass as a good part.
    if (file.getZipError() != 0) return Error{ErrorKind::Io, NotAWorkbookText(m_path, name)};
    return std::optional<QByteArray>(std::move(bytes));
  }

 private:
  QString m_path;
  QuaZip m_zip;
};

Error XmlError(const QString& path, const QString& part, const QXmlStreamReader& xml) {
  return Error{ErrorKind::Io,
               NotAWorkbookText(path, QStringLiteral("%1: %2").arg(part, XmlFailureReason(xml)))};
}

// The name without its namespace prefix, so a file that writes "x:row" is read like one that
// writes "row". The view belongs to the reader: copy it if it must outlive the next step.
QStringView LocalName(const QXmlStreamReader& xml) { return xml.name(); }

// "B12" -> column 2, row 12; nullopt for anything else.
std::optional<std::pair<qint64, qint64>> ParseCellRef(QStringView ref) {
  qint64 column = 0;
  qsizetype i = 0;
  while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
    // Letters are digits of base 26 counted from 1: for "AB", A gives 1, then 1 * 26 + 2 = 28. The
    // limit below ends the loop before a long run of letters can overflow the number.
    column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (column > kMaxColumns) return std::nullopt;
    ++i;
  }
  // A reference without letters, or with letters alone, names no cell.
  if (column == 0 || i == ref.size()) return std::nullopt;
  bool ok = false;
  const qint64 row = ref.sliced(i).toLongLong(&ok);
  if (!ok || row < 1) return std::nullopt;
  return std::pair{column, row};
}

// The text of a shared or inline string item: its <t> texts, without phonetic runs.
QString ReadStringItem(QXmlStreamReader& xml) {
  QString text;
  int phonetic = 0;
  // Copied, because the reader moves on while the name is still needed. It is "si" for a shared
  // string and "is" for an inline one.
  const QString end = xml.name().toString();
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (LocalName(xml) == u"rPh") ++phonetic;
      // An item may be split into several formatted runs, each with its own text; they are joined
      // without a separator. readElementText() also consumes the end tag.
      if (LocalName(xml) == u"t" && phonetic == 0) text += xml.readElementText();
    } else if (xml.isEndElement()) {
      if (LocalName(xml) == u"rPh") --phonetic;
      if (LocalName(xml) == end) break;
    }
  }
  return text;
}

Result<QStringList> ReadSharedStrings(const QString& path, const QString& part,
                                      const QByteArray& bytes) {
  QStringList strings;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    // Cells refer to these strings by position, so an empty item is appended too; leaving it out
    // would shift all the later ones.
    if (xml.isStartElement() && LocalName(xml) == u"si") strings.append(ReadStringItem(xml));
  }
  if (xml.hasError()) return XmlError(path, part, xml);
  return strings;
}

// The part of the first worksheet: from the workbook's first <sheet> and its relationship.
QString FirstSheetPart(const QByteArray& workbook, const QByteArray& rels) {
  QString id;
  QXmlStreamReader wb(workbook);
  while (!wb.atEnd() && id.isEmpty()) {
    wb.readNext();
    if (wb.isStartElement() && LocalName(wb) == u"sheet") {
      // The relationship's id is the attribute with a namespace (usually written r:id); a plain
      // "id" is not taken for it.
      for (const QXmlStreamAttribute& a : wb.attributes())
        if (a.name() == u"id" && !a.namespaceUri().isEmpty()) id = a.value().toString();
      // Only the first sheet counts: if it has no relationship id, the search ends instead of
      // taking the next sheet. The empty result makes the caller fall back to the usual part name.
      if (id.isEmpty()) break;
    }
  }
  if (id.isEmpty()) return {};
  QXmlStreamReader rel(rels);
  while (!rel.atEnd()) {
    rel.readNext();
    if (rel.isStartElement() && LocalName(rel) == u"Relationship" &&
        rel.attributes().value(QStringLiteral("Id")) == id) {
      QString target = rel.attributes().value(QStringLiteral("Target")).toString();
      // A target with a leading slash counts from the archive's root, others from the workbook's
      // folder: "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" both give
      // "xl/worksheets/sheet2.xml".
      if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
      return QStringLiteral("xl/") + target;
    }
  }
  return {};
}

// Whatever is not "1" or "true" counts as false, an empty value included, so the .xlsx reader
// checks for an empty value before calling.
QString BooleanText(QStringView v) {
  return v == u"1" || v == u"true" ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
}

// Text that is no number, including an empty one, comes back unchanged rather than as zero.
QString NumberTextOf(const QString& raw) {
  bool ok = false;
  const double value = raw.trimmed().toDouble(&ok);
  return ok ? SpreadsheetNumberText(value) : raw;
}

}  // namespace

Result<SpecSheet> ReadXlsxWorkbook(const QString& path) {
  ZipReader zip(path);
  if (!zip.Open()) return Error{ErrorKind::Io, NotAWorkbookText(path)};

  QString sheetPart;
  auto workbook = zip.Part(QStringLiteral("xl/workbook.xml"));
  if (!workbook) return workbook.error();
  // Two layers are checked: the Result fails when the part cannot be unpacked, the optional inside
  // it is empty when the part is missing. The workbook part is required, while relationships and
  // shared strings may be absent.
  if (!workbook->has_value()) return Error{ErrorKind::Io, NotAWorkbookText(path)};
  auto rels = zip.Part(QStringLiteral("xl/_rels/workbook.xml.rels"));
  if (!rels) return rels.error();
  if (rels->has_value()) sheetPart = FirstSheetPart(**workbook, **rels);
  if (sheetPart.isEmpty()) sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");

  QStringList shared;
  // Read before the worksheet, because its text cells hold only positions in this list.
  auto sharedBytes = zip.Part(QStringLiteral("xl/sharedStrings.xml"));
  if (!sharedBytes) return sharedBytes.error();
  if (sharedBytes->has_value()) {
    auto strings = ReadSharedStrings(path, QStringLiteral("xl/sharedStrings.xml"), **sharedBytes);
    if (!strings) return strings.error();
    shared = std::move(*strings);
  }

  auto sheetBytes = zip.Part(sheetPart);
  if (!sheetBytes) return sheetBytes.error();
  if (!sheetBytes->has_value())
    return Error{ErrorKind::Io, NotAWorkbookText(path, QStringLiteral("нет листа ") + sheetPart)};

  SpecSheetCollector collector(path);
  QXmlStreamReader xml(**sheetBytes);
  qint64 row = 0;
  qint64 column = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (LocalName(xml) == u"row") {
      bool ok = false;
      const qint64 r = xml.attributes().value(QStringLiteral("r")).toLongLong(&ok);
      // A row without a number follows the one before it. The column restarts at 0, so that the
      // first cell without a reference becomes column 1.
      row = ok ? r : row + 1;
      column = 0;
    } else if (LocalName(xml) == u"c") {
      const QXmlStreamAttributes attrs = xml.attributes();
      // A cell's own reference overrides the running position, for the row as well. A cell without
      // one stands right of its predecessor: after C5 comes column 4 of row 5.
      if (auto ref = ParseCellRef(attrs.value(QStringLiteral("r")))) {
        column = ref->first;
        row = ref->second;
      } else {
        ++column;
      }
      const QString type = attrs.value(QStringLiteral("t")).toString();
      QString value;
      QString inlineText;
      bool hasInline = false;
      // Runs to the cell's end tag and takes only the value and the inline string; other children,
      // such as a formula, are passed over.
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && LocalName(xml) == u"v") {
          value = xml.readElementText();
        } else if (xml.isStartElement() && LocalName(xml) == u"is") {
          inlineText = ReadStringItem(xml);
          hasInline = true;
        } else if (xml.isEndElement() && LocalName(xml) == u"c") {
          break;
        }
      }
      QString text;
      if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.trimmed().toLongLong(&ok);
        // A position that is unreadable or outside the list leaves the text empty, which the
        // collector takes as no value.
        if (ok && index >= 0 && index < shared.size()) text = shared[index];
      } else if (type == u"inlineStr") {
        text = hasInline ? inlineText : value;
      } else if (type == u"str" || type == u"e" || type == u"d") {
        // Formula texts, error values and ISO dates are taken exactly as stored.
        text = value;
      } else if (type == u"b") {
        text = value.isEmpty() ? QString() : BooleanText(value);
      } else {
        // A cell without a type holds a number. The check for an empty value keeps cells that
        // carry only formatting from counting as filled.
        text = value.isEmpty() ? QString() : NumberTextOf(value);
      }
      if (Status added = collector.Add(row, column, text); !added) return added.error();
    }
  }
  // The loop also ends at an XML error. Without this check a sheet cut off in the middle would be
  // returned as a shorter one.
  if (xml.hasError()) return XmlError(path, sheetPart, xml);
  return collector.Finish();
}

namespace {

// The text content of an OpenDocument cell: its paragraphs joined by line breaks, with the
// space, tab and line-break elements spelled out.
QString ReadOdsCellText(QXmlStreamReader& xml) {
  QStringList paragraphs;
  QString current;
  int depth = 1;
  bool inParagraph = false;
  while (!xml.atEnd() && depth > 0) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      const QStringView n = LocalName(xml);
      if (n == u"p" || n == u"h") {
        inParagraph = true;
        current.clear();
      } else if (n == u"s") {
        bool ok = false;
        const int count = xml.attributes()
                              .value(QStringLiteral("urn:oasis:names:tc:opendocument:"
                                                    "xmlns:text:1.0"),
                                     QStringLiteral("c"))
                              .toInt(&ok);
        // The element stands for a run of spaces, one if no count is given. The bounds keep a
        // damaged count from building a huge text.
        current += QString(ok ? qBound(1, count, 1000) : 1, QLatin1Char(' '));
      } else if (n == u"tab") {
        current += QLatin1Char('\t');
      } else if (n == u"line-break") {
        current += QLatin1Char('\n');
      } else if (n == u"annotation") {
        // A cell's comment has paragraphs of its own that must not mix with the cell's text. The
        // skip consumes the end tag, so the depth is taken back by hand.
        xml.skipCurrentElement();
        --depth;
      }
    } else if (xml.isEndElement()) {
      --depth;
      const QStringView n = LocalName(xml);
      if ((n == u"p" || n == u"h") && inParagraph) {
        paragraphs.append(current);
        inParagraph = false;
      }
    } else if (xml.isCharacters() && inParagraph) {
      // Text within nested elements such as spans is collected too, because `inParagraph` holds
      // until the paragraph itself ends.
      current += xml.text();
    }
  }
  return paragraphs.join(QLatin1Char('\n'));
}

}  // namespace

Result<SpecSheet> ReadOdsWorkbook(const QString& path) {
  ZipReader zip(path);
  if (!zip.Open()) return Error{ErrorKind::Io, NotAWorkbookText(path)};
  auto content = zip.Part(QStringLiteral("content.xml"));
  if (!content) return content.error();
  if (!content->has_value()) return Error{ErrorKind::Io, NotAWorkbookText(path)};

  const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
  const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
  SpecSheetCollector collector(path);
  QXmlStreamReader xml(**content);
  int tableDepth = 0;  // > 0 inside the first table; nested tables are not read
  bool tableSeen = false;
  qint64 row = 0;
  qint64 column = 0;
  qint64 rowRepeat = 1;
  // The row's values in columns A..C, and whether any column beyond C holds one: the reader
  // needs no more, so a row repeated many times costs the same however wide it is.
  std::array<QString, 3> rowValues;
  bool rowHasValue = false;
  bool rowUsedBeyondC = false;

  // A count that is missing, unreadable or below one means a single row or cell.
  auto repeatOf = [&](const QXmlStreamAttributes& attrs, const QString& name) {
    bool ok = false;
    const qint64 n = attrs.value(tableNs, name).toLongLong(&ok);
    return ok && n > 0 ? n : qint64{1};
  };

  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QStringView n = LocalName(xml);
      if (n == u"table" && xml.namespaceUri() == tableNs) {
        // Stopping here leaves the later worksheets unparsed, so damage in them does not fail the
        // reading.
        if (tableSeen && tableDepth == 0) break;  // only the first worksheet
        tableSeen = true;
        ++tableDepth;
        continue;
      }
      if (tableDepth != 1) continue;
      if (n == u"table-row") {
        rowRepeat = repeatOf(xml.attributes(), QStringLiteral("number-rows-repeated"));
        column = 0;
        rowValues = {};
        rowHasValue = false;
        rowUsedBeyondC = false;
      } else if (n == u"table-cell" || n == u"covered-table-cell") {
        const QXmlStreamAttributes attrs = xml.attributes();
        const qint64 repeat = repeatOf(attrs, QStringLiteral("number-columns-repeated"));
        const QString type = attrs.value(officeNs, QStringLiteral("value-type")).toString();
        QString text;
        if (type == u"float" || type == u"percentage" || type == u"currency") {
          // Taken from the stored value, not the displayed text: a percentage shown as 50% is read
          // from the stored 0.5.
          text = NumberTextOf(attrs.value(officeNs, QStringLiteral("value")).toString());
        } else if (type == u"date") {
          const QString raw = attrs.value(officeNs, QStringLiteral("date-value")).toString();
          // The value may carry a time after the day, as in yyyy-MM-ddThh:mm:ss; the first ten
          // characters are the day. A value that is no valid date is kept as stored.
          const QDate d = QDate::fromString(raw.left(10), Qt::ISODate);
          text = d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : raw;
        } else if (type == u"boolean") {
          text = BooleanText(attrs.value(officeNs, QStringLiteral("boolean-value")));
        } else if (attrs.hasAttribute(officeNs, QStringLiteral("string-value"))) {
          text = attrs.value(officeNs, QStringLiteral("string-value")).toString();
        }
        // Called even when an attribute already gave the text, because it also moves the reader
        // past the cell's content.
        const QString content = ReadOdsCellText(xml);
        if (text.isEmpty() && (type.isEmpty() || type == u"string")) text = content;
        if (!text.isEmpty() && column < kMaxColumns) {
          rowHasValue = true;
          // `column` counts from 0 here. A value at column 1 repeated 5 times fills B and C, and
          // since 1 + 5 > 3 it also marks the row as used beyond C.
          for (qint64 c = column; c < qMin(column + repeat, qint64{3}); ++c)
            rowValues[static_cast<size_t>(c)] = text;
          if (column + repeat > 3) rowUsedBeyondC = true;
        }
        column = qMin(column + repeat, kMaxColumns);
      }
    } else if (xml.isEndElement()) {
      const QStringView n = LocalName(xml);
      if (n == u"table" && xml.namespaceUri() == tableNs) {
        --tableDepth;
        continue;
      }
      if (tableDepth != 1 || n != u"table-row") continue;
      // The row is handed over only at its end tag, when all its cells are known. Empty rows just
      // advance the count, so filler repeated up to the sheet's edge costs nothing.
      if (rowHasValue) {
        // A repeated row with values is real content; each repetition is a row of its own.
        if (row + rowRepeat > SpecSheetCollector::kMaxRows)
          return Error{ErrorKind::Io,
                       NotAWorkbookText(path, QStringLiteral("слишком много строк на листе"))};
        // `row` is the last row already passed: with row 4 and a repeat of 3, rows 5, 6 and 7 are
        // added, and `row` becomes 7.
        for (qint64 k = 1; k <= rowRepeat; ++k) {
          for (qint64 c = 0; c < 3; ++c)
            if (Status added = collector.Add(row + k, c + 1, rowValues[static_cast<size_t>(c)]);
                !added)
              return added.error();
          if (rowUsedBeyondC)
            if (Status added = collector.Add(row + k, 4, QStringLiteral("*")); !added)
              return added.error();
        }
      }
      row += rowRepeat;
      // Held one past the limit: trailing filler may run beyond the edge unharmed, while a later
      // row with values still fails the check above.
      if (row > SpecSheetCollector::kMaxRows) row = SpecSheetCollector::kMaxRows + 1;
    }
  }
  // Checked before the missing table, so that broken XML is reported as such and not as a workbook
  // without sheets.
  if (xml.hasError()) return XmlError(path, QStringLiteral("content.xml"), xml);
  if (!tableSeen) return Error{ErrorKind::Io, NotAWorkbookText(path, QStringLiteral("нет листов"))};
  return collector.Finish();
}
