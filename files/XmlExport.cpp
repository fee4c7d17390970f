#include "files/XmlExport.h"

#include <QDir>
#include <QFileInfo>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/RecordDisplay.h"

namespace {

void Element(QByteArray& out, const char* indent, const char* name, QByteArrayView value) {
  out.append(indent).append('<').append(name).append('>');
  out.append(XmlEscape(value, false));
  out.append("</").append(name).append(">\r\n");
}

// Why a value cannot stand in the export, or an empty text when it can. A control character
// or the sequence "]]>" in a text makes the file ill-formed, and an attribute would bring a
// tab back as a space; either way the export could not be read back as it was written.
QString UnwritableValue(QByteArrayView value, bool attribute) {
  for (const char c : value) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 && (code != '\t' || attribute))
      return QStringLiteral("управляющий символ с кодом %1").arg(code);
  }
  if (!attribute && value.indexOf("]]>") >= 0)
    return QStringLiteral("недопустимое в XML сочетание знаков \"]]>\"");
  return {};
}

}  // namespace

QByteArray XmlEscape(QByteArrayView text, bool attribute) {
  QByteArray out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&')
      out.append("&amp;");
    else if (c == '<')
      out.append("&lt;");
    else if (attribute && c == '"')
      out.append("&quot;");
    else
      out.append(c);
  }
  return out;
}

QString ExportPathFor(const QString& registerPath) {
  return QDir(QFileInfo(registerPath).path())
      .filePath(QStringLiteral("Export_") + FileBaseName(registerPath) + QStringLiteral(".xml"));
}

Result<QString> ExportXmlFile(const ReferenceData& ref, const Register& reg) {
  const QString path = ExportPathFor(reg.CurrentFileName);
  SafeFileWriter writer(QFileInfo(path).path(), QFileInfo(path).fileName());
  if (Status s = writer.Open(); !s) return s.error();
  writer.Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<diploms>\r\n");
  const QByteArray paspUnset = Cp1251Text(
      QStringLiteral("    <Pasp>%1</Pasp>\r\n").arg(QString::fromUtf8(kPaspUnsetTextUtf8)));
  QByteArray out;
  for (qsizetype i = 0; i < reg.RecordLines.size(); ++i) {
    const RecordFieldViews f = SplitRecordLineViews(reg.RecordLines[i]);
    const std::optional<QByteArray> level = LevelNameOf(ref, f[RecordField::Level]);
    const std::optional<QByteArray> type = DocTypeNameOf(ref, f[RecordField::DocType]);
    const std::optional<qint64> school = ParseDecimal(f[RecordField::School]);
    if (!level || !type || !school || *school < INT32_MIN || *school > INT32_MAX) {
      return Error{ErrorKind::Input,
                   QStringLiteral("Запись %1: уровень образования, тип документа или код "
                                  "учреждения образования не найден в классификаторе")
                       .arg(i + 1)};
    }
    const QByteArray schoolName = ref.GetSchoolName(static_cast<qint32>(*school));
    const std::pair<const char*, QByteArrayView> values[] = {{"Level", *level},
                                                             {"DocType", *type},
                                                             {"F", f[RecordField::F]},
                                                             {"I", f[RecordField::I]},
                                                             {"O", f[RecordField::O]},
                                                             {"Start", f[RecordField::Start]},
                                                             {"Stop", f[RecordField::Stop]},
                                                             {"Create", f[RecordField::Create]},
                                                             {"Ser", f[RecordField::Ser]},
                                                             {"Num", f[RecordField::Num]},
                                                             {"Pasp", f[RecordField::Pasp]},
                                                             {"Spec", f[RecordField::Spec]},
                                                             {"Spz", f[RecordField::Spz]},
                                                             {"Kw", f[RecordField::Kw]},
                                                             {"School", schoolName}};
    QString field = QStringLiteral("RegNum");
    QString problem = UnwritableValue(f[RecordField::RegNum], true);
    for (const auto& [name, value] : values) {
      if (!problem.isEmpty()) break;
      field = QString::fromLatin1(name);
      problem = UnwritableValue(value, false);
    }
    if (!problem.isEmpty()) {
      return Error{ErrorKind::Input,
                   QStringLiteral("Запись %1 (регистрационный номер \"%2\"): поле %3 содержит %4. "
                                  "Исправьте запись и повторите экспорт.")
                       .arg(i + 1)
                       .arg(FromCp1251(f[RecordField::RegNum].toByteArray()), field, problem)};
    }
    out.clear();
    out.append("  <diplom RegNum=\"")
        .append(XmlEscape(f[RecordField::RegNum], true))
        .append("\">\r\n");
    Element(out, "    ", "Level", *level);
    Element(out, "    ", "DocType", *type);
    Element(out, "   ", "F", f[RecordField::F]);
    Element(out, "    ", "I", f[RecordField::I]);
    Element(out, "    ", "O", f[RecordField::O]);
    Element(out, "    ", "Start", f[RecordField::Start]);
    Element(out, "    ", "Stop", f[RecordField::Stop]);
    Element(out, "    ", "Create", f[RecordField::Create]);
    Element(out, "    ", "Ser", f[RecordField::Ser]);
    Element(out, "    ", "Num", f[RecordField::Num]);
    if (IsPaspUnset(f[RecordField::Pasp]))
      out.append(paspUnset);
    else
      Element(out, "    ", "Pasp", f[RecordField::Pasp]);
    Element(out, "    ", "Spec", f[RecordField::Spec]);
    Element(out, "    ", "Spz", f[RecordField::Spz]);
    Element(out, "    ", "Kw", f[RecordField::Kw]);
    Element(out, "    ", "School", schoolName);
    out.append("  </diplom>\r\n");
    writer.Write(out);
  }
  writer.Write("</diploms>\r\n");
  if (Status s = writer.Commit(); !s) return s.error();
  return QFileInfo(path).absoluteFilePath();
}

void ExportToXmlCommand(const ReferenceData& ref, const Register& reg, Host& host) {
  const Result<QString> result = ExportXmlFile(ref, reg);
  if (result)
    host.Message(QStringLiteral("Сформирован файл \"%1\"").arg(QDir::toNativeSeparators(*result)));
  else
    host.Message(QString::fromUtf8(kExportFailedUtf8) + QLatin1Char('\n') + result.error().message);
}
