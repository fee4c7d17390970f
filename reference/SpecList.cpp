/*
 * Converts the speciality list between the bytes of its file and SpecRow values. Reading loads the
 * whole file and cuts each line at its separators; writing first formats and checks all the rows
 * in memory, so a refused row leaves the previous file untouched.
 */
#include "reference/SpecList.h"

#include "core/Cp1251.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "reference/ReferenceData.h"

namespace {

QByteArray OrDash(QByteArrayView field) {
  return field.isEmpty() ? QByteArray("-") : field.toByteArray();
}

}  // namespace

QList<SpecRow> ParseSpecList(QByteArrayView content) {
  QList<SpecRow> rows;
  ForEachLine(content, [&](QByteArrayView line) {
    if (line.isEmpty()) return;
    QByteArrayView fields[3];
    for (QByteArrayView& field : fields) {
      // Each pass takes one field off the front of `line`, and what remains after three passes is
      // the qualification. "A~B" gives the code "A", two empty fields and the qualification "B";
      // the empty ones then become "-".
      const qsizetype tilde = line.indexOf('~');
      if (tilde < 0) continue;  // no separator left: the field stays empty
      field = line.first(tilde);
      line = line.sliced(tilde + 1);
    }
    rows.append(SpecRow{OrDash(fields[0]), OrDash(fields[1]), OrDash(fields[2]), OrDash(line)});
  });
  return rows;
}

Result<QList<SpecRow>> ReadSpecList(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path);
  if (!content) return content.error();
  return ParseSpecList(*content);
}

Result<QByteArray> FormatSpecList(const QList<SpecRow>& rows) {
  QByteArray out;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const SpecRow& row = rows[i];
    // The checks below run on the normalised texts because those are the ones written, not the
    // texts in `row`.
    const QByteArray fields[4] = {row.Code, NormalizeText(row.Speciality, true),
                                  NormalizeText(row.Specialisation, true),
                                  NormalizeText(row.Qualification, true)};
    static const char16_t* const kTitles[4] = {u"Код", u"Специальность", u"Специализация",
                                               u"Квалификация"};
    for (int f = 0; f < 4; ++f) {
      const bool lineBreak = fields[f].contains('\r') || fields[f].contains('\n');
      // The last field is exempt, as ParseSpecList stops cutting after three separators.
      const bool tilde = f < 3 && fields[f].contains('~');
      if (lineBreak || tilde)
        return Error{
            ErrorKind::Input,
            QStringLiteral("Строку %1 списка специальностей (\"%2\") нельзя записать: "
                           "поле \"%3\" содержит %4.")
                .arg(i + 1)
                .arg(FromCp1251(row.Speciality), QString::fromUtf16(kTitles[f]),
                     lineBreak ? QStringLiteral("перевод строки") : QStringLiteral("знак \"~\""))};
    }
    out += fields[0] + '~' + fields[1] + '~' + fields[2] + '~' + fields[3] + "\r\n";
  }
  return out;
}

Status WriteSpecList(const QString& path, const QList<SpecRow>& rows) {
  // Formatting comes first so that its error returns before the writer is called.
  const Result<QByteArray> content = FormatSpecList(rows);
  if (!content) return content.error();
  return WriteFileSafely(path, *content);
}
