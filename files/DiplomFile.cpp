#include "files/DiplomFile.h"

#include <QDir>
#include <QFile>
#include <vector>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "files/FileCommands.h"
#include "files/KeySort.h"
#include "files/RecordDisplay.h"

namespace {

const QByteArray& DuplicateMarker() {
  static const QByteArray marker = ToCp1251(QStringLiteral("Дубликат")).value_or(QByteArray());
  return marker;
}

// Year fields read as whole numbers, 0 when they are not one.
qint64 YearOf(QByteArrayView field) { return ParseDecimal(field).value_or(0); }

// The institution update of one record: the code moved to the name in force at the date of
// issue when the year of completion lies outside the period of the name the record carries.
// Returns the new code's text, or std::nullopt when the record keeps its code.
std::optional<QByteArray> MovedSchool(const ReferenceData& ref, const RecordFieldViews& f) {
  if (YearOf(f[Start]) < 1991) return std::nullopt;
  const qint64 stop = YearOf(f[Stop]);
  if (stop < 1991) return std::nullopt;
  // A type that cannot be named is left alone: it could be a duplicate.
  const std::optional<QByteArray> typeName = DocTypeNameOf(ref, f[DocType]);
  if (!typeName || typeName->contains(DuplicateMarker())) return std::nullopt;
  const std::optional<qint64> code = ParseDecimal(f[School]);
  if (!code || *code < INT32_MIN || *code > INT32_MAX) return std::nullopt;
  const std::optional<SchoolPeriod> period = ref.GetSchoolPeriod(static_cast<qint32>(*code));
  if (!period) return std::nullopt;
  if (period->start.year() <= stop && period->end.year() >= stop) return std::nullopt;
  const std::optional<QDate> issued = ParseIssueDate(f[Create]);
  if (!issued) return std::nullopt;
  const qint32 moved = ref.GetSchoolOnDate(static_cast<qint32>(*code), *issued);
  if (moved == -1) return std::nullopt;
  return QByteArray::number(moved);
}

// Type, series and number of a key that no record of this refill made (a command-form key
// left by the caller): the leading digits, then everything up to the first "~", then the rest
// up to the next "~".
void SplitKey(QByteArrayView key, QByteArrayView& type, QByteArrayView& ser, QByteArrayView& num) {
  qsizetype digits = 0;
  while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
  type = key.first(digits);
  QByteArrayView rest = key.sliced(digits);
  const qsizetype tilde = rest.indexOf('~');
  ser = tilde < 0 ? rest : rest.first(tilde);
  num = tilde < 0 ? QByteArrayView() : rest.sliced(tilde + 1);
  const qsizetype end = num.indexOf('~');
  if (end >= 0) num = num.first(end);
}

QByteArray ReportLine(const ReferenceData& ref, QByteArrayView type, QByteArrayView ser,
                      QByteArrayView num) {
  QByteArray line = DocTypeNameOf(ref, type).value_or(
      ToCp1251(QString::fromUtf8(kMissingClassifierTextUtf8)).value_or(QByteArray()));
  line.append(ToCp1251(QStringLiteral(", серия: ")).value_or(QByteArray())).append(ser);
  line.append(ToCp1251(QStringLiteral(", номер: ")).value_or(QByteArray())).append(num);
  return line;
}

}  // namespace

std::optional<qint64> ParseDecimal(QByteArrayView text) {
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == '-';
  if (negative) i = 1;
  if (i >= text.size() || text.size() - i > 18) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<QDate> ParseIssueDate(QByteArrayView text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  const auto day = ParseDecimal(text.first(2));
  const auto month = ParseDecimal(text.sliced(3, 2));
  const auto year = ParseDecimal(text.sliced(6, 4));
  if (!day || !month || !year || *day < 0 || *month < 0 || *year < 0) return std::nullopt;
  const QDate date(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<QByteArray> LevelNameOf(const ReferenceData& ref, QByteArrayView levelField) {
  const std::optional<qint64> position = ParseDecimal(levelField);
  if (!position || *position < 0 || *position >= ref.EducationLevels.size()) return std::nullopt;
  return ref.EducationLevels[static_cast<qsizetype>(*position)].Name;
}

std::optional<QByteArray> DocTypeNameOf(const ReferenceData& ref, QByteArrayView docTypeField) {
  const std::optional<qint64> position = ParseDecimal(docTypeField);
  if (!position || *position < 0 || *position >= ref.DocumentTypes.size()) return std::nullopt;
  return ref.DocumentTypes[static_cast<qsizetype>(*position)].Name;
}

void AppendRecordLines(QByteArrayView content, QList<QByteArray>& lines) {
  lines.reserve(lines.size() + content.count('\n') + 1);
  ForEachLine(content, [&](QByteArrayView line) {
    if (!line.isEmpty() && line[0] != '<') lines.append(line.toByteArray());
  });
}

Status ReadRecordLines(Register& reg) {
  Result<QByteArray> content = ReadWholeFile(reg.CurrentFileName);
  if (!content) return content.error();
  AppendRecordLines(*content, reg.RecordLines);
  return Status::Ok();
}

Status DrawDiplomsList_dotDiplot(const ReferenceData& ref, Register& reg, Host& host) {
  return Refill(ref, reg, host, nullptr);
}

Status Refill(const ReferenceData& ref, Register& reg, Host& host, RefillOutcome* outcome) {
  if (outcome) *outcome = {};
  QList<QByteArray>& lines = reg.RecordLines;
  const qsizetype n = lines.size();
  if (n == 0) {
    host.SetStatusText(0, QString());
    host.RecordsAboutToChange();
    host.RecordsChanged();
    return Status::Ok();
  }
  host.SetStatusText(0, QStringLiteral("Записей: %1").arg(n));

  // Keys the caller left come first; each new key remembers its record.
  const qsizetype leftover = reg.DuplicateKeys.size();
  QList<QByteArray> keys = std::move(reg.DuplicateKeys);
  reg.DuplicateKeys = {};
  keys.reserve(leftover + n);
  for (qsizetype i = 0; i < n; ++i) {
    RecordFieldViews f = SplitRecordLineViews(lines[i]);
    if (std::optional<QByteArray> moved = MovedSchool(ref, f)) {
      RecordFields fields;
      for (int k = 0; k < kRecordFieldCount; ++k) fields[k] = f[k].toByteArray();
      fields[School] = *moved;
      lines[i] = JoinRecordLine(fields);
      f = SplitRecordLineViews(lines[i]);
    }
    keys.append(RefillKey(f[DocType], f[Ser], f[Num], f[School]));
    host.SetProgress(static_cast<int>((i + 1) * 28 / n));
    host.ProcessEvents();
  }

  const std::vector<qsizetype> order = SortedKeyOrder(keys);
  QList<QByteArray> sorted;
  sorted.reserve(keys.size());
  for (qsizetype k : order) sorted.append(std::move(keys[k]));
  keys = {};

  // Exactly equal keys are neighbours in this order; report every repeat after the first.
  QList<QByteArray> report;
  for (qsizetype j = 1; j < sorted.size(); ++j) {
    if (sorted[j] != sorted[j - 1]) continue;
    const qsizetype source = order[static_cast<size_t>(j)];
    if (source >= leftover) {
      const RecordFieldViews f = SplitRecordLineViews(lines[source - leftover]);
      report.append(ReportLine(ref, f[DocType], f[Ser], f[Num]));
    } else {
      QByteArrayView type, ser, num;
      SplitKey(sorted[j], type, ser, num);
      report.append(ReportLine(ref, type, ser, num));
    }
  }
  reg.DuplicateKeys = std::move(sorted);

  const QString reportPath =
      QDir(QDir::currentPath()).filePath(QString::fromLatin1(kErrorReportName));
  Status result = Status::Ok();
  if (report.isEmpty()) {
    if (QFile::exists(reportPath)) QFile::remove(reportPath);
  } else {
    SafeFileWriter writer(reportPath);
    result = writer.Open();
    if (result) {
      writer.WriteLine(ToCp1251(QString::fromUtf8(kErrorReportHeaderUtf8)).value_or(QByteArray()));
      for (const QByteArray& line : report) writer.WriteLine(line);
      result = writer.Commit();
    }
    if (result) {
      if (outcome) {
        outcome->repeatedCount = report.size();
        outcome->reportPath = reportPath;
      }
      host.OpenDocument(reportPath);
    } else {
      if (outcome) outcome->repeatedCount = report.size();
      result = Error{ErrorKind::Io, QString::fromUtf8(kErrorReportHeaderUtf8) +
                                        QStringLiteral("\n\r") + result.error().message};
    }
  }
  host.RecordsAboutToChange();
  host.RecordsChanged();
  return result;
}
