#include "files/XmlExport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Cp1251.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "files/DiplomFile.h"
#include "files/FileCommands.h"
#include "files/RecordDisplay.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TIRAVEN_EXPORT_SSE2 1
#endif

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
  // Bytes after which a whole record line is no longer plain: any byte the text or the
  // attribute escapes or looks at, but the field separator.
  std::array<unsigned char, 256> line{};
  ByteKinds() {
    for (int b = 0; b < 32; ++b) {
      text[static_cast<size_t>(b)] = b == '\t' ? kPlain : kControl;
      attribute[static_cast<size_t>(b)] = kControl;
    }
    text['&'] = attribute['&'] = kEntity;
    text['<'] = attribute['<'] = kEntity;
    attribute['"'] = kEntity;
    text[']'] = kBracket;
    for (size_t b = 0; b < 256; ++b) line[b] = (text[b] | attribute[b]) != kPlain;
    line[static_cast<unsigned char>(kFieldSeparator)] = 0;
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

// Splits a plain line into its fields as SplitRecordLineViews does, and gives true; false
// when a byte of the line is escaped or checked by the export. A plain record has every value
// copied whole and none can be refused; the separators are the only control bytes it holds.
// Sixteen bytes at a time: one pass finds the separators and looks at every byte.
// The fields as places in the line, left unset until found: nothing is cleared per record.
struct PlainFields {
  const char* line;
  std::array<qsizetype, kRecordFieldCount> begin, end;
  QByteArrayView operator[](RecordField field) const {
    const auto k = static_cast<size_t>(field);
    return {line + begin[k], end[k] - begin[k]};
  }
  void Set(int field, qsizetype from, qsizetype to) {
    begin[static_cast<size_t>(field)] = from;
    end[static_cast<size_t>(field)] = to;
  }
};

bool SplitPlainLine(QByteArrayView line, PlainFields& out) {
  const char* const p = line.data();
  out.line = p;
  const qsizetype n = line.size();
  qsizetype fieldStart = 0;
  int field = 0;
  qsizetype i = 0;
#ifdef TIRAVEN_EXPORT_SSE2
  const __m128i below32 = _mm_set1_epi8(31);
  const __m128i separator = _mm_set1_epi8(kFieldSeparator);
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<');
  const __m128i quote = _mm_set1_epi8('"'), bracket = _mm_set1_epi8(']');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i separators = _mm_cmpeq_epi8(v, separator);
    // max(v, 31) == 31 exactly for the bytes 0..31, compared without sign.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, below32), below32);
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bracket)));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(separators, control), marks)) != 0)
      return false;
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(separators)); mask != 0;
         mask &= mask - 1) {
      const qsizetype at = i + std::countr_zero(mask);
      out.Set(field, fieldStart, at);
      fieldStart = at + 1;
      if (++field == kRecordFieldCount) return true;  // the rest is dropped
    }
  }
#endif
  const std::array<unsigned char, 256>& table = Kinds().line;
  for (; i < n; ++i) {
    if (p[i] == kFieldSeparator) {
      out.Set(field, fieldStart, i);
      fieldStart = i + 1;
      if (++field == kRecordFieldCount) return true;  // the rest is dropped
    } else if (table[static_cast<unsigned char>(p[i])] != 0) {
      return false;
    }
  }
  out.Set(field, fieldStart, n);
  while (++field < kRecordFieldCount) out.Set(field, n, n);  // missing fields are empty
  return true;
}

// ParseDecimal, with the one-digit fields of positions and codes read in place.
std::optional<qint64> DecimalOf(QByteArrayView field) {
  if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') return field[0] - '0';
  return ParseDecimal(field);
}

// Output written through a raw pointer into storage that is kept from block to block.
class OutBuffer {
 public:
  // Room for `n` more bytes: where to write them. Commit(end) then takes what was written.
  char* Room(size_t n) {
    if (m_size + n > m_capacity) Grow(m_size + n);
    return m_data.get() + m_size;
  }
  void Commit(const char* end) { m_size = static_cast<size_t>(end - m_data.get()); }
  void Clear() { m_size = 0; }
  QByteArrayView View() const { return {m_data.get(), static_cast<qsizetype>(m_size)}; }

 private:
  void Grow(size_t need) {
    const size_t capacity = std::max({need, m_capacity * 2, size_t{1} << 16});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (m_size > 0) std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
  }

  std::unique_ptr<char[]> m_data;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// A text whose length the compiler knows: a fixed number of bytes stored.
char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The few moves of a short copy are worth making in place, not in a call.
#if defined(__GNUC__)
#define TIRAVEN_EXPORT_INLINE [[gnu::always_inline]] inline
#else
#define TIRAVEN_EXPORT_INLINE inline
#endif

// Copies n bytes by two moves of `size` bytes that overlap in the middle: for
// size <= n <= 2 * size, nothing is read or written outside the n bytes.
template <size_t size>
TIRAVEN_EXPORT_INLINE void CopyByTwo(char* p, const char* s, size_t n) {
  char head[size], tail[size];
  std::memcpy(head, s, size);
  std::memcpy(tail, s + n - size, size);
  std::memcpy(p, head, size);
  std::memcpy(p + n - size, tail, size);
}

// A value of any length. Most values are short: they are copied by two overlapping moves
// instead of a call.
TIRAVEN_EXPORT_INLINE char* Put(char* p, QByteArrayView value) {
  const char* s = value.data();
  const auto n = static_cast<size_t>(value.size());
  if (n > 32) {
    std::memcpy(p, s, n);
  } else if (n > 16) {
    CopyByTwo<16>(p, s, n);
  } else if (n >= 8) {
    CopyByTwo<8>(p, s, n);
  } else if (n >= 4) {
    CopyByTwo<4>(p, s, n);
  } else if (n > 0) {
    p[0] = s[0];
    p[n / 2] = s[n / 2];
    p[n - 1] = s[n - 1];
  }
  return p + n;
}

// The most bytes escaping a value of `n` bytes can give ("&quot;" for one byte).
constexpr size_t kMostEscapedPerByte = 6;

// Writes `value` escaped at p, which has room for kMostEscapedPerByte bytes per byte: whole
// when it holds nothing to escape, else the runs between the escaped bytes whole.
char* PutEscaped(char* p, QByteArrayView value, bool attribute, unsigned kinds) {
  if (!(kinds & kEntity)) return Put(p, value);
  qsizetype run = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value[i];
    std::string_view entity;
    if (c == '&')
      entity = "&amp;";
    else if (c == '<')
      entity = "&lt;";
    else if (attribute && c == '"')
      entity = "&quot;";
    else
      continue;
    p = Put(Put(p, value.sliced(run, i - run)), entity);
    run = i + 1;
  }
  return Put(p, value.sliced(run));
}

void AppendEscaped(OutBuffer& out, QByteArrayView value, bool attribute, unsigned kinds) {
  out.Commit(PutEscaped(out.Room(static_cast<size_t>(value.size()) * kMostEscapedPerByte), value,
                        attribute, kinds));
}

void Append(OutBuffer& out, QByteArrayView bytes) {
  out.Commit(Put(out.Room(static_cast<size_t>(bytes.size())), bytes));
}

struct ExportField {
  const char* name;
  std::string_view open;   // indent and opening tag
  std::string_view close;  // closing tag and line end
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
constexpr size_t kLevelAt = 0, kDocTypeAt = 1, kSchoolAt = std::size(kExportFields) - 1;

constexpr std::string_view kRecordOpen = "  <diplom RegNum=\"";
constexpr std::string_view kRecordOpenEnd = "\">\r\n";
constexpr std::string_view kRecordClose = "  </diplom>\r\n";

// The bytes of a record's element besides its values and named elements.
constexpr size_t TagBytes() {
  size_t bytes = kRecordOpen.size() + kRecordOpenEnd.size() + kRecordClose.size();
  for (const ExportField& f : kExportFields) bytes += f.open.size() + f.close.size();
  return bytes;
}

// A name of a classifier as its whole element (indent, tags, line end), escaped once.
struct NameElement {
  QByteArray bytes;
  bool writable = false;  // false: the careful path names the problem
};

NameElement MakeNameElement(const ExportField& field, QByteArrayView name) {
  const unsigned kinds = KindsOf(name, false);
  OutBuffer out;
  Append(out, QByteArrayView(field.open.data(), static_cast<qsizetype>(field.open.size())));
  AppendEscaped(out, name, false, kinds);
  Append(out, QByteArrayView(field.close.data(), static_cast<qsizetype>(field.close.size())));
  return {out.View().toByteArray(), UnwritableValue(name, false, kinds).isEmpty()};
}

// What every thread of an export reads: the named elements made once, the text of an unset
// passport, and the classifiers for the careful path.
class ExportNames {
 public:
  explicit ExportNames(const ReferenceData& ref) : ref(ref) {
    for (const TClassifier& level : ref.EducationLevels)
      m_levels.push_back(MakeNameElement(kExportFields[kLevelAt], level.Name));
    for (const TClassifier& type : ref.DocumentTypes)
      m_types.push_back(MakeNameElement(kExportFields[kDocTypeAt], type.Name));
    for (const TSchoolInfo& row : ref.Schools())
      if (!m_schools.contains(row.Code))
        m_schools.insert(row.Code,
                         MakeNameElement(kExportFields[kSchoolAt], ref.GetSchoolName(row.Code)));
    // Every code the classifier lacks has one name; any such code gives it.
    qint32 absent = -1;
    while (m_schools.contains(absent)) --absent;
    m_unknownSchool = MakeNameElement(kExportFields[kSchoolAt], ref.GetSchoolName(absent));
    // The usual small codes are found by their place in a table.
    for (auto it = m_schools.cbegin(); it != m_schools.cend(); ++it) {
      if (it.key() < 0 || it.key() >= kDirectCodes) continue;
      if (m_direct.size() <= static_cast<size_t>(it.key()))
        m_direct.resize(static_cast<size_t>(it.key()) + 1, &m_unknownSchool);
      m_direct[static_cast<size_t>(it.key())] = &it.value();
    }
  }

  ExportNames(const ExportNames&) = delete;  // the look-up table points into the object
  ExportNames& operator=(const ExportNames&) = delete;

  // The element of the level or type at the position a field gives, as LevelNameAt and
  // DocTypeNameAt find it; nullptr when there is none.
  const NameElement* Level(QByteArrayView field) const { return At(m_levels, field); }
  const NameElement* DocType(QByteArrayView field) const { return At(m_types, field); }
  const NameElement& School(qint32 code) const {
    if (code >= 0 && static_cast<size_t>(code) < m_direct.size())
      return *m_direct[static_cast<size_t>(code)];
    const auto found = m_schools.constFind(code);
    return found == m_schools.cend() ? m_unknownSchool : *found;
  }

  const ReferenceData& ref;
  const QByteArray paspUnset = Cp1251Text(
      QStringLiteral("    <Pasp>%1</Pasp>\r\n").arg(QString::fromUtf8(kPaspUnsetTextUtf8)));

 private:
  static const NameElement* At(const std::vector<NameElement>& names, QByteArrayView field) {
    const std::optional<qint64> position = DecimalOf(field);
    if (!position || *position < 0 || *position >= static_cast<qint64>(names.size()))
      return nullptr;
    return &names[static_cast<size_t>(*position)];
  }

  std::vector<NameElement> m_levels, m_types;
  static constexpr qint32 kDirectCodes = 1 << 16;
  QHash<qint32, NameElement> m_schools;
  NameElement m_unknownSchool;
  std::vector<const NameElement*> m_direct;  // by code below kDirectCodes
};

// The element of a text field between DocType and School, at p.
template <size_t K>
char* PutTextField(char* p, const PlainFields& f, const QByteArray& paspUnset) {
  constexpr ExportField field = kExportFields[K];
  const QByteArrayView value = f[field.field];
  if constexpr (field.field == RecordField::Pasp)
    if (IsPaspUnset(value)) return Put(p, QByteArrayView(paspUnset));
  return Put(Put(Put(p, field.open), value), field.close);
}

template <size_t... K>
char* PutTextFields(char* p, const PlainFields& f, const QByteArray& paspUnset,
                    std::index_sequence<K...>) {
  ((p = PutTextField<K + kDocTypeAt + 1>(p, f, paspUnset)), ...);
  return p;
}

// The quick path: appends the record's element when its line is plain and its names can be
// written, and gives true; otherwise leaves `out` as it was and gives false.
bool AppendPlainRecord(OutBuffer& out, const ExportNames& names, QByteArrayView line) {
  PlainFields f;
  if (!SplitPlainLine(line, f)) return false;
  const NameElement* level = names.Level(f[RecordField::Level]);
  const NameElement* type = names.DocType(f[RecordField::DocType]);
  const std::optional<qint64> code = DecimalOf(f[RecordField::School]);
  if (!level || !type || !code || *code < INT32_MIN || *code > INT32_MAX) return false;
  const NameElement& school = names.School(static_cast<qint32>(*code));
  if (!level->writable || !type->writable || !school.writable) return false;
  char* p = out.Room(TagBytes() +
                     static_cast<size_t>(line.size() + level->bytes.size() + type->bytes.size() +
                                         school.bytes.size() + names.paspUnset.size()));
  p = Put(Put(Put(p, kRecordOpen), f[RecordField::RegNum]), kRecordOpenEnd);
  p = Put(Put(p, QByteArrayView(level->bytes)), QByteArrayView(type->bytes));
  p = PutTextFields(p, f, names.paspUnset, std::make_index_sequence<kSchoolAt - kDocTypeAt - 1>());
  p = Put(Put(p, QByteArrayView(school.bytes)), kRecordClose);
  out.Commit(p);
  return true;
}

// The careful path, good for any line: appends record i's element to `out`, or gives why it
// cannot be exported (nothing useful is then left in `out`).
std::optional<Error> AppendCheckedRecord(OutBuffer& out, const ExportNames& names, qsizetype i,
                                         QByteArrayView line) {
  const ReferenceData& ref = names.ref;
  const RecordFieldViews f = SplitRecordLineViews(line);
  const QByteArray* level = LevelNameAt(ref, f[RecordField::Level]);
  const QByteArray* type = DocTypeNameAt(ref, f[RecordField::DocType]);
  const std::optional<qint64> code = ParseDecimal(f[RecordField::School]);
  if (!level || !type || !code || *code < INT32_MIN || *code > INT32_MAX) {
    return Error{ErrorKind::Input,
                 QStringLiteral("Запись %1: уровень образования, тип документа или код "
                                "учреждения образования не найден в классификаторе")
                     .arg(i + 1)};
  }
  const QByteArray school = ref.GetSchoolName(static_cast<qint32>(*code));
  std::array<QByteArrayView, std::size(kExportFields)> values;
  for (size_t k = 0; k < values.size(); ++k) values[k] = f[kExportFields[k].field];
  values[kLevelAt] = *level;
  values[kDocTypeAt] = *type;
  values[kSchoolAt] = school;
  const QByteArrayView regNum = f[RecordField::RegNum];
  const unsigned regNumKinds = KindsOf(regNum, true);
  std::array<unsigned, std::size(kExportFields)> kinds;
  for (size_t k = 0; k < values.size(); ++k) kinds[k] = KindsOf(values[k], false);

  const char* field = "RegNum";
  QString problem = UnwritableValue(regNum, true, regNumKinds);
  for (size_t k = 0; k < values.size() && problem.isEmpty(); ++k) {
    field = kExportFields[k].name;
    problem = UnwritableValue(values[k], false, kinds[k]);
  }
  if (!problem.isEmpty()) {
    return Error{ErrorKind::Input,
                 QStringLiteral("Запись %1 (регистрационный номер \"%2\"): поле %3 содержит %4. "
                                "Исправьте запись и повторите экспорт.")
                     .arg(i + 1)
                     .arg(FromCp1251(regNum.toByteArray()), QString::fromLatin1(field), problem)};
  }
  const auto text = [](std::string_view s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
  };
  Append(out, text(kRecordOpen));
  AppendEscaped(out, regNum, true, regNumKinds);
  Append(out, text(kRecordOpenEnd));
  for (size_t k = 0; k < values.size(); ++k) {
    if (kExportFields[k].field == RecordField::Pasp && IsPaspUnset(values[k])) {
      Append(out, names.paspUnset);
      continue;
    }
    Append(out, text(kExportFields[k].open));
    AppendEscaped(out, values[k], false, kinds[k]);
    Append(out, text(kExportFields[k].close));
  }
  Append(out, text(kRecordClose));
  return std::nullopt;
}

std::optional<Error> AppendRecord(OutBuffer& out, const ExportNames& names, qsizetype i,
                                  QByteArrayView line) {
  if (AppendPlainRecord(out, names, line)) return std::nullopt;
  return AppendCheckedRecord(out, names, i, line);
}

// One block of records being formatted: a piece of output and the failure of each share.
struct ExportBlock {
  qsizetype from = 0, to = 0;
  std::vector<OutBuffer> pieces;
  std::vector<std::optional<Error>> failures;
};

}  // namespace

QByteArray XmlEscape(QByteArrayView text, bool attribute) {
  OutBuffer out;
  AppendEscaped(out, text, attribute, KindsOf(text, attribute));
  return out.View().toByteArray();
}

Result<QByteArray> ExportRecordElement(const ReferenceData& ref, QByteArrayView line,
                                       qsizetype index, bool quickPath) {
  const ExportNames names(ref);
  OutBuffer out;
  const std::optional<Error> failure = quickPath ? AppendRecord(out, names, index, line)
                                                 : AppendCheckedRecord(out, names, index, line);
  if (failure) return *failure;
  return out.View().toByteArray();
}

QString ExportPathFor(const QString& registerPath) {
  return QDir(QFileInfo(registerPath).path())
      .filePath(QStringLiteral("Export_") + FileBaseName(registerPath) + QStringLiteral(".xml"));
}

Result<QString> ExportXmlFile(const ReferenceData& ref, const Register& reg, int threads) {
  const QString path = ExportPathFor(reg.CurrentFileName);
  SafeFileWriter writer(QFileInfo(path).path(), QFileInfo(path).fileName());
  writer.SetEarlyWriteback(true);
  if (Status s = writer.Open(); !s) return s.error();
  writer.Write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<diploms>\r\n");
  const ExportNames names(ref);
  const QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();

  // Blocks of records are formatted in shares by the pool's threads, each share into its own
  // piece; the pieces are written in order. Formatting and writing overlap: one part of each
  // run writes the block formatted before while the other parts format the next block into
  // the second set of pieces. The first record that cannot be exported ends the export with
  // its error, as a record-by-record export would.
  const int threadCount = WorkerCount(n, threads);
  const int shares = threadCount <= 1 ? 1 : 4 * threadCount;
  const qsizetype blockSize = std::max(qsizetype{1} << 14, qsizetype{shares} << 10);
  std::array<ExportBlock, 2> blocks;
  for (ExportBlock& block : blocks) {
    block.pieces.resize(static_cast<size_t>(shares));
    block.failures.resize(static_cast<size_t>(shares));
  }
  const auto format = [&](ExportBlock& block, int share) {
    OutBuffer& piece = block.pieces[static_cast<size_t>(share)];
    std::optional<Error>& failure = block.failures[static_cast<size_t>(share)];
    piece.Clear();
    failure.reset();
    const qsizetype size = block.to - block.from;
    const qsizetype to = block.from + size * (share + 1) / shares;
    for (qsizetype i = block.from + size * share / shares; i < to && !failure; ++i)
      failure = AppendRecord(piece, names, i, lines.at(i));
  };
  ExportBlock* written = nullptr;  // formatted in the run before, written in this one
  std::optional<Error> failure;
  for (qsizetype from = 0, round = 0; (from < n || written) && !failure; from += blockSize) {
    ExportBlock* formatted = nullptr;
    if (from < n) {
      formatted = &blocks[static_cast<size_t>(round++ % 2)];
      formatted->from = from;
      formatted->to = std::min(n, from + blockSize);
    }
    // Part 0 writes, so that the writing starts first; parts 1.. format.
    const auto part = [&](int p) {
      if (p == 0) {
        if (written)
          for (const OutBuffer& piece : written->pieces) writer.Write(piece.View());
      } else if (formatted) {
        format(*formatted, p - 1);
      }
    };
    const int parts = formatted ? shares + 1 : 1;
    if (threadCount <= 1) {
      for (int p = 0; p < parts; ++p) part(p);
    } else {
      WorkerPool::Instance().Run(parts, part);
    }
    written = formatted;
    if (formatted)
      for (std::optional<Error>& f : formatted->failures)
        if (f) {
          failure = std::move(f);
          break;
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
