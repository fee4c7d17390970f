#include "files/XmlImport.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <array>

#include "core/Cp1251.h"
#include "core/FileErrors.h"
#include "core/RecordLine.h"
#include "core/TextFile.h"
#include "files/FileCommands.h"

namespace {

// The element of each record field after RegNum, in record order.
constexpr std::array<const char*, kRecordFieldCount - 1> kFieldElements = {
    "Level", "DocType", "F",    "I",    "O",   "Start", "Stop",  "Create",
    "Ser",   "Num",     "Pasp", "Spec", "Spz", "Kw",    "School"};

// Elements nested deeper than this are refused; a document of the schema needs three levels.
// The reader walks the input without recursion, and stops here before Qt's stack of open
// elements grows without end.
constexpr int kMaxXmlDepth = 32;
// A field's text longer than this is refused: no record field is that long, and the text of
// one field is the largest piece the import holds at a time.
constexpr qsizetype kMaxXmlFieldBytes = qsizetype{1} << 20;
// The depth of a document's field elements: diploms, diplom, the field.
constexpr int kFieldDepth = 3;

class XmlRecordReader {
 public:
  XmlRecordReader(const ReferenceData& ref, Host& host, const QString& path)
      : m_ref(ref), m_host(host), m_path(path) {}

  Status Read(QIODevice& input, QList<QByteArray>& records) {
    m_xml.setDevice(&input);
    bool sawRoot = false;
    while (!m_xml.atEnd()) {
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      if (token == QXmlStreamReader::DTD)
        return Refuse(QStringLiteral("объявление DOCTYPE не допускается"));
      if (token != QXmlStreamReader::StartElement) continue;
      if (m_xml.name() != QLatin1String("diploms"))
        return Refuse(QStringLiteral("корневой элемент \"%1\" вместо diploms").arg(m_xml.name()));
      sawRoot = true;
      if (Status s = ReadDocuments(records); !s) return s;
    }
    if (m_xml.hasError()) return NotWellFormed();
    if (!sawRoot) return Refuse(QStringLiteral("нет элемента diploms"));
    return Status::Ok();
  }

 private:
  Status Refuse(const QString& reason, ErrorKind kind = ErrorKind::Input) const {
    return Error{kind, ReadErrorText(m_path, reason)};
  }
  Status RefuseAt(qint64 line, const QString& reason) const {
    return Refuse(QStringLiteral("строка %1: %2").arg(line).arg(reason));
  }
  Status NotWellFormed() const {
    return Refuse(
        QStringLiteral("файл не является правильным XML: %1").arg(XmlFailureReason(m_xml)));
  }

  Status ReadDocuments(QList<QByteArray>& records) {
    while (!m_xml.atEnd()) {
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      switch (token) {
        case QXmlStreamReader::EndElement:
          return Status::Ok();
        case QXmlStreamReader::Characters:
          if (m_xml.isWhitespace()) continue;
          return RefuseAt(m_xml.lineNumber(),
                          QStringLiteral("текст вне документа в элементе diploms"));
        case QXmlStreamReader::StartElement:
          if (m_xml.name() != QLatin1String("diplom")) {
            return RefuseAt(m_xml.lineNumber(),
                            QStringLiteral("элемент \"%1\" в diploms не является документом diplom")
                                .arg(m_xml.name()));
          }
          if (Status s = ReadDocument(records); !s) return s;
          break;
        case QXmlStreamReader::Invalid:
          return NotWellFormed();
        default:
          return RefuseAt(
              m_xml.lineNumber(),
              QStringLiteral("элемент diploms содержит узел, не являющийся документом"));
      }
    }
    return m_xml.hasError() ? NotWellFormed() : Status::Ok();
  }

  Status TooDeep() const {
    return RefuseAt(m_xml.lineNumber(),
                    QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxXmlDepth));
  }

  // Appends the Windows-1251 bytes of a piece of a field's text to `out`, refused when a
  // character has no Windows-1251 form or would break the record line (a line break, the
  // field separator, another control), or when the field grows too long.
  Status Encode(QStringView text, const QString& field, qint64 line, QByteArray& out) const {
    for (const QChar c : text) {
      if (c.unicode() < 32 && c != QLatin1Char('\t')) {
        return RefuseAt(
            line,
            QStringLiteral("поле %1 содержит перевод строки или управляющий символ").arg(field));
      }
    }
    const qsizetype bad = FirstNonCp1251(text);
    if (bad >= 0) {
      return RefuseAt(line, QStringLiteral("поле %1 содержит символ \"%2\" (U+%3), которого нет в "
                                           "кодировке Windows-1251")
                                .arg(field, text.mid(bad, 1).toString())
                                .arg(text[bad].unicode(), 4, 16, QLatin1Char('0')));
    }
    if (out.size() + text.size() > kMaxXmlFieldBytes) {
      return RefuseAt(
          line, QStringLiteral("поле %1 длиннее %2 знаков").arg(field).arg(kMaxXmlFieldBytes));
    }
    out.append(ToCp1251(text).value_or(QByteArray()));
    return Status::Ok();
  }

  // The text of the field element just started, with the text of any elements inside it, as
  // Windows-1251 bytes; reads to the field's end element.
  Status ReadFieldText(const QString& field, qint64 line, QByteArray& out) {
    int depth = kFieldDepth;
    while (depth >= kFieldDepth) {
      switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
          if (++depth > kMaxXmlDepth) return TooDeep();
          break;
        case QXmlStreamReader::EndElement:
          --depth;
          break;
        case QXmlStreamReader::Characters:
          if (Status s = Encode(m_xml.text(), field, line, out); !s) return s;
          break;
        case QXmlStreamReader::Invalid:
          return NotWellFormed();
        default:
          break;  // comments and processing instructions hold no text of the field
      }
    }
    return Status::Ok();
  }

  // Skips the element just started at `depth`, with everything inside it.
  Status SkipElement(int depth) {
    const int start = depth;
    while (depth >= start) {
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      if (token == QXmlStreamReader::Invalid) return NotWellFormed();
      if (token == QXmlStreamReader::StartElement && ++depth > kMaxXmlDepth) return TooDeep();
      if (token == QXmlStreamReader::EndElement) --depth;
    }
    return Status::Ok();
  }

  Status ReadDocument(QList<QByteArray>& records) {
    const qint64 line = m_xml.lineNumber();
    const QXmlStreamAttributes attributes = m_xml.attributes();
    if (!attributes.hasAttribute(QLatin1String("RegNum")))
      return RefuseAt(line, QStringLiteral("у документа нет атрибута RegNum"));
    RecordFields fields;
    if (Status s = Encode(attributes.value(QLatin1String("RegNum")), QStringLiteral("RegNum"), line,
                          fields[RecordField::RegNum]);
        !s)
      return s;
    std::array<bool, kRecordFieldCount> found{};
    while (!m_xml.atEnd()) {
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      if (token == QXmlStreamReader::EndElement) break;
      if (token == QXmlStreamReader::Invalid) return NotWellFormed();
      if (token != QXmlStreamReader::StartElement) continue;
      int field = -1;
      for (int k = 0; k < static_cast<int>(kFieldElements.size()); ++k)
        if (m_xml.name() == QLatin1String(kFieldElements[static_cast<size_t>(k)])) field = k + 1;
      if (field < 0 || found[static_cast<size_t>(field)]) {
        if (Status s = SkipElement(kFieldDepth); !s) return s;
        continue;
      }
      const QString name = QString::fromLatin1(kFieldElements[static_cast<size_t>(field - 1)]);
      if (Status s = ReadFieldText(name, m_xml.lineNumber(), fields[field]); !s) return s;
      found[static_cast<size_t>(field)] = true;
    }
    if (m_xml.hasError()) return NotWellFormed();
    for (int k = 1; k < kRecordFieldCount; ++k) {
      if (!found[static_cast<size_t>(k)]) {
        return RefuseAt(line,
                        QStringLiteral("у документа нет поля %1")
                            .arg(QString::fromLatin1(kFieldElements[static_cast<size_t>(k - 1)])));
      }
    }
    fields[RecordField::Level] =
        QByteArray::number(m_ref.FindLevelIndex(fields[RecordField::Level], m_host));
    fields[RecordField::DocType] =
        QByteArray::number(m_ref.FindDocTypeIndex(fields[RecordField::DocType], m_host));
    fields[RecordField::School] =
        QByteArray::number(m_ref.GetSchoolCode(fields[RecordField::School]));
    records.append(JoinRecordLine(fields));
    return Status::Ok();
  }

  const ReferenceData& m_ref;
  Host& m_host;
  const QString& m_path;
  QXmlStreamReader m_xml;
};

}  // namespace

Status ImportXmlContent(const ReferenceData& ref, Host& host, const QString& path,
                        const QByteArray& content, QList<QByteArray>& records) {
  QBuffer input;
  input.setData(content);
  input.open(QIODevice::ReadOnly);
  return ImportXmlFrom(ref, host, path, input, records);
}

Status ImportXmlFrom(const ReferenceData& ref, Host& host, const QString& path, QIODevice& input,
                     QList<QByteArray>& records) {
  QList<QByteArray> read;
  XmlRecordReader reader(ref, host, path);
  if (Status s = reader.Read(input, read); !s) return s;
  records.append(std::move(read));
  return Status::Ok();
}

Status ImportXmlFile(const ReferenceData& ref, Register& reg, Host& host) {
  // Read from the file as the parser goes: the file is never held whole in memory.
  const QString& path = reg.CurrentFileName;
  QFile file(path);
  if (Status s = OpenForReading(file); !s) return s;
  Status s = ImportXmlFrom(ref, host, path, file, reg.RecordLines);
  if (file.error() != QFileDevice::NoError)
    return Error{ErrorKind::Io, ReadErrorText(path, ReadFailureReason(path, file))};
  return s;
}
