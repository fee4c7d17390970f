#include "files/XmlExport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <optional>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/RecordDisplay.h"

namespace {

// What a byte asks of the escaper: nothing, an entity, or a closer look.
enum ByteKind : unsigned char {
  kPlain = 0,
  kEntity = 1,   // & <, and " in an attribute
  kControl = 2,  // below 32 (a tab only in an attribute)
  kBracket = 4,  // ] may begin "]]>"
};

struct ByteKinds {
  std::array<unsigned char, 256> text{}, attribute{};
  ByteKinds() {
    for (int b = 0; b < 32; ++b) {
      text[static_cast<size_t>(b)] = b == '\t' ? kPlain : kControl;
      attribute[static_cast<size_t>(b)] = kControl;
    }
    text['&'] = attribute['&'] = kEntity;
    text['<'] = attribute['<'] = kEntity;
    attribute['"'] = kEntity;
    text[']'] = kBracket;
  }
};

const ByteKinds& Kinds() {
  static const ByteKinds kinds;
  return kinds;
}

// Why a value cannot stand in the export, or an empty text when it can. A control character
// or the sequence "]]>" in a text makes the file ill-formed, and an attribute would bring a
// tab back as a space; either way the export could not be read back as it was written.
// `kinds` is the union of the value's byte kinds, so clean values are never looked at again.
QString UnwritableValue(QByteArrayView value, bool attribute, unsigned kinds) {
  if (kinds & kControl) {
    for (const char c : value) {
      const auto code = static_cast<unsigned char>(c);
      if (code < 32 && (code != '\t' || attribute))
        return QStringLiteral("управляющий символ с кодом %1").arg(code);
    }
  }
  if ((kinds & kBracket) && value.indexOf("]]>") >= 0)
    return QStringLiteral("недопустимое в XML сочетание знаков \"]]>\"");
  return {};
}

// The union of the kinds of a value's bytes: one pass, no branch per byte.
unsigned KindsOf(QByteArrayView value, bool attribute) {
  const std::array<unsigned char, 256>& table = attribute ? Kinds().attribute : Kinds().text;
  unsigned kinds = 0;
  for (const char c : value) kinds |= table[static_cast<unsigned char>(c)];
  return kinds;
}

// Appends `value` escaped: whole when it holds nothing to escape, else the runs between the
// escaped bytes whole.
void AppendEscaped(QByteArray& out, QByteArrayView value, bool attribute, unsigned kinds) {
  if (!(kinds & kEntity)) {
    out.append(value);
    return;
  }
  qsizetype run = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const char* entity = c == '&'                ? "&amp;"
                         : c == '<'              ? "&lt;"
                         : attribute && c == '"' ? "&quot;"
                                                 : nullptr;
    if (!entity) continue;
    out.append(value.sliced(run, i - run)).append(entity);
    run = i + 1;
  }
  out.append(value.sliced(run));
}

// The names an export thread looks up, kept so that a name is copied once per thread.
class ExportNames {
 public:
  explicit ExportNames(const ReferenceData& ref) : m_ref(ref) {}
  const QByteArray& SchoolName(qint32 code) {
    auto found = m_schools.constFind(code);
    if (found == m_schools.cend()) found = m_schools.insert(code, m_ref.GetSchoolName(code));
    return *found;
  }

 private:
  const ReferenceData& m_ref;
  QHash<qint32, QByteArray> m_schools;
};

struct ExportField {
  const char* name;
  const char* open;   // indent and opening tag
  const char* close;  // closing tag and line end
  RecordField field;
};

// The elements of a record in the export's order; Level, DocType and School are written by
// name, Pasp has its own text when unset.
constexpr ExportField kExportFields[] = {
    {"Level", "    <Level>", "</Level>\r\n", RecordField::Level},
    {"DocType", "    <DocType>", "</DocType>\r\n", RecordField::DocType},
    {"F", "   <F>", "</F>\r\n", RecordField::F},
    {"I", "    <I>", "</I>\r\n", RecordField::I},
    {"O", "    <O>", "</O>\r\n", RecordField::O},
    {"Start", "    <Start>", "</Start>\r\n", RecordField::Start},
    {"Stop", "    <Stop>", "</Stop>\r\n", RecordField::Stop},
    {"Create", "    <Create>", "</Create>\r\n", RecordField::Create},
    {"Ser", "    <Ser>", "</Ser>\r\n", RecordField::Ser},
    {"Num", "    <Num>", "</Num>\r\n", RecordField::Num},
    {"Pasp", "    <Pasp>", "</Pasp>\r\n", RecordField::Pasp},
    {"Spec", "    <Spec>", "</Spec>\r\n", RecordField::Spec},
    {"Spz", "    <Spz>", "</Spz>\r\n", RecordField::Spz},
    {"Kw", "    <Kw>", "</Kw>\r\n", RecordField::Kw},
    {"School", "    <School>", "</School>\r\n", RecordField::School},
};

// Appends record i's element to `out`, or gives why it cannot be exported (nothing useful is
// then left in `out`).
std::optional<Error> AppendRecord(QByteArray& out, const ReferenceData& ref, ExportNames& names,
                                  const QByteArray& paspUnset, qsizetype i, QByteArrayView line) {
  const RecordFieldViews f = SplitRecordLineViews(line);
  const QByteArray* level = LevelNameAt(ref, f[RecordField::Level]);
  const QByteArray* type = DocTypeNameAt(ref, f[RecordField::DocType]);
  const std::optional<qint64> school = ParseDecimal(f[RecordField::School]);
  if (!level || !type || !school || *school < INT32_MIN || *school > INT32_MAX) {
    return Error{ErrorKind::Input,
                 QStringLiteral("Запись %1: уровень образования, тип документа или код "
                                "учреждения образования не найден в классификаторе")
                     .arg(i + 1)};
  }
  std::array<QByteArrayView, std::size(kExportFields)> values;
  for (size_t k = 0; k < values.size(); ++k) values[k] = f[kExportFields[k].field];
  values[0] = *level;
  values[1] = *type;
  values[values.size() - 1] = names.SchoolName(static_cast<qint32>(*school));
  const QByteArrayView regNum = f[RecordField::RegNum];
  const unsigned regNumKinds = KindsOf(regNum, true);
  std::array<unsigned, std::size(kExportFields)> kinds;
  for (size_t k = 0; k < values.size(); ++k) kinds[k] = KindsOf(values[k], false);

  QString field = QStringLiteral("RegNum");
  QString problem = UnwritableValue(regNum, true, regNumKinds);
  for (size_t k = 0; k < values.size() && problem.isEmpty(); ++k) {
    field = QString::fromLatin1(kExportFields[k].name);
    problem = UnwritableValue(values[k], false, kinds[k]);
  }
  if (!problem.isEmpty()) {
    return Error{ErrorKind::Input,
                 QStringLiteral("Запись %1 (регистрационный номер \"%2\"): поле %3 содержит %4. "
                                "Исправьте запись и повторите экспорт.")
                     .arg(i + 1)
                     .arg(FromCp1251(regNum.toByteArray()), field, problem)};
  }
  out.append("  <diplom RegNum=\"");
  AppendEscaped(out, regNum, true, regNumKinds);
  out.append("\">\r\n");
  for (size_t k = 0; k < values.size(); ++k) {
    if (kExportFields[k].field == RecordField::Pasp && IsPaspUnset(values[k])) {
      out.append(paspUnset);
      continue;
    }
    out.append(kExportFields[k].open);
    AppendEscaped(out, values[k], false, kinds[k]);
    out.append(kExportFields[k].close);
  }
  out.append("  </diplom>\r\n");
  return std::nullopt;
}

}  // namespace

QByteArray XmlEscape(QByteArrayView text, bool attribute) {
  QByteArray out;
  out.reserve(text.size());
  AppendEscaped(out, text, attribute, KindsOf(text, attribute));
  return out;
}

QString ExportPathFor(const QString& registerPath) {
  return QDir(QFileInfo(registerPath).path())
      .filePath(QStringLiteral("Export_") + FileBaseName(registerPath) + QStringLiteral(".xml"));
}

Result<QString> ExportXmlFile(const ReferenceData& ref, const Register& reg, int threads) {
  const QString path = ExportPathFor(reg.CurrentFileName);
  SafeFileWriter writer(QFileInfo(path).path(), QFileInfo(path).fileName());
  if (Status s = writer.Open(); !s) return s.error();
  writer.Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<diploms>\r\n");
  const QByteArray paspUnset = Cp1251Text(
      QStringLiteral("    <Pasp>%1</Pasp>\r\n").arg(QString::fromUtf8(kPaspUnsetTextUtf8)));
  // Blocks of records are formatted by several threads at once, each share into its own
  // buffer; the buffers are written in order. The first record that cannot be exported ends
  // the export with its error, as a record-by-record export would.
  const QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();
  const int parts = WorkerCount(n, threads);
  std::vector<QByteArray> pieces(static_cast<size_t>(parts));
  std::vector<std::optional<Error>> failures(static_cast<size_t>(parts));
  std::vector<ExportNames> names(static_cast<size_t>(parts), ExportNames(ref));
  std::optional<Error> failure;
  const qsizetype block = qsizetype{1} << 14;
  for (qsizetype from = 0; from < n && !failure; from += block) {
    const qsizetype to = std::min(n, from + block);
    ParallelFor(to - from, parts, [&](qsizetype a, qsizetype b, int part) {
      QByteArray& piece = pieces[static_cast<size_t>(part)];
      piece.resize(0);  // keeps the buffer of the block before
      for (qsizetype i = from + a; i < from + b; ++i) {
        failures[static_cast<size_t>(part)] =
            AppendRecord(piece, ref, names[static_cast<size_t>(part)], paspUnset, i, lines.at(i));
        if (failures[static_cast<size_t>(part)]) return;
      }
    });
    for (size_t p = 0; p < pieces.size() && !failure; ++p) {
      failure = std::move(failures[p]);
      if (!failure) writer.Write(pieces[p]);
      pieces[p].resize(0);  // a short block runs as one share: the others must not repeat this one
    }
  }
  if (failure) return *failure;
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
