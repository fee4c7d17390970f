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

QByteArray Cp(const QString& text) { return ToCp1251(text).value_or(QByteArray()); }

void Element(QByteArray& out, const char* indent, const char* name, QByteArrayView value) {
  out.append(indent).append('<').append(name).append('>');
  out.append(XmlEscape(value, false));
  out.append("</").append(name).append(">\r\n");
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
  SafeFileWriter writer(path);
  if (Status s = writer.Open(); !s) return s.error();
  writer.Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<diploms>\r\n");
  const QByteArray paspUnset =
      Cp(QStringLiteral("    <Pasp>%1</Pasp>\r\n").arg(QString::fromUtf8(kPaspUnsetTextUtf8)));
  QByteArray out;
  for (qsizetype i = 0; i < reg.RecordLines.size(); ++i) {
    const RecordFieldViews f = SplitRecordLineViews(reg.RecordLines[i]);
    const std::optional<QByteArray> level = LevelNameOf(ref, f[Level]);
    const std::optional<QByteArray> type = DocTypeNameOf(ref, f[DocType]);
    const std::optional<qint64> school = ParseDecimal(f[School]);
    if (!level || !type || !school || *school < INT32_MIN || *school > INT32_MAX) {
      return Error{ErrorKind::Input,
                   QStringLiteral("Запись %1: уровень образования, тип документа или код "
                                  "учреждения образования не найден в классификаторе")
                       .arg(i + 1)};
    }
    out.clear();
    out.append("  <diplom RegNum=\"").append(XmlEscape(f[RegNum], true)).append("\">\r\n");
    Element(out, "    ", "Level", *level);
    Element(out, "    ", "DocType", *type);
    Element(out, "   ", "F", f[F]);
    Element(out, "    ", "I", f[I]);
    Element(out, "    ", "O", f[O]);
    Element(out, "    ", "Start", f[Start]);
    Element(out, "    ", "Stop", f[Stop]);
    Element(out, "    ", "Create", f[Create]);
    Element(out, "    ", "Ser", f[Ser]);
    Element(out, "    ", "Num", f[Num]);
    if (IsPaspUnset(f[Pasp]))
      out.append(paspUnset);
    else
      Element(out, "    ", "Pasp", f[Pasp]);
    Element(out, "    ", "Spec", f[Spec]);
    Element(out, "    ", "Spz", f[Spz]);
    Element(out, "    ", "Kw", f[Kw]);
    Element(out, "    ", "School", ref.GetSchoolName(static_cast<qint32>(*school)));
    out.append("  </diplom>\r\n");
    writer.Write(out);
  }
  writer.Write("</diploms>\r\n");
  if (Status s = writer.Commit(); !s) return s.error();
  return QFileInfo(path).absoluteFilePath();
}

void Export_to_XMLClick(const ReferenceData& ref, const Register& reg, Host& host) {
  const Result<QString> result = ExportXmlFile(ref, reg);
  if (result)
    host.Message(QStringLiteral("Сформирован файл \"%1\"").arg(QDir::toNativeSeparators(*result)));
  else
    host.Message(QString::fromUtf8(kExportFailedUtf8));
}
