/*
 * Turns the speciality file into the value lists the entry dialog offers. ReadSpecialityLines
 * loads and parses it into SpecialityLine records; the three choice functions then filter those
 * records, from all lines down to one speciality and specialisation, and pass the values through
 * Offer, which drops empty texts and repeats before sorting. No state is kept between calls.
 */
#include "editing/SpecialityChoices.h"

#include <QSet>

#include "core/Collation.h"
#include "core/TextFile.h"

namespace {

// The speciality file is a short list; anything bigger than this is not one.
constexpr qint64 kMaxSpecialityFileSize = qint64{64} * 1024 * 1024;

// Takes the text before the first "~" off the front of `rest` together with that "~"; empty
// (and `rest` unchanged) when there is no "~".
QByteArrayView TakeField(QByteArrayView& rest) {
  const qsizetype tilde = rest.indexOf('~');
  if (tilde < 0) return {};
  const QByteArrayView field = rest.first(tilde);
  rest = rest.sliced(tilde + 1);
  return field;
}

// Collects values for one list: empty texts and repeats are not offered.
class Offer {
 public:
  void Add(QByteArrayView value) {
    if (value.isEmpty()) return;
    const QByteArray text = value.toByteArray();
    // The set answers the repeat test; the list holds the same values because a QSet has no order
    // to sort.
    if (m_seen.contains(text)) return;
    m_seen.insert(text);
    m_values.append(text);
  }
  QList<QByteArray> Sorted(const RussianCollation& collation) {
    collation.Sort(m_values);
    return m_values;
  }

 private:
  QSet<QByteArray> m_seen;
  QList<QByteArray> m_values;
};

}  // namespace

QList<SpecialityLine> ParseSpecialityLines(QByteArrayView content) {
  QList<SpecialityLine> lines;
  ForEachLine(content, [&](QByteArrayView line) {
    // The order of the calls is the field order, as each one shortens `rest`. "1~A~B~C~D" gives A,
    // B and "C~D"; "1~A" has no second "~", so speciality and specialisation stay empty and A
    // becomes the qualification.
    QByteArrayView rest = line;
    TakeField(rest);  // the code
    SpecialityLine out;
    out.speciality = TakeField(rest).toByteArray();
    out.specialisation = TakeField(rest).toByteArray();
    out.qualification = rest.toByteArray();
    lines.append(std::move(out));
  });
  return lines;
}

Result<QList<SpecialityLine>> ReadSpecialityLines(const QString& path) {
  Result<QByteArray> content = ReadWholeFile(path, kMaxSpecialityFileSize);
  if (!content) return content.error();
  return ParseSpecialityLines(*content);
}

SpecialityChoices AllSpecialityChoices(const QList<SpecialityLine>& lines) {
  Offer specs, spzs, kws;
  for (const SpecialityLine& l : lines) {
    specs.Add(l.speciality);
    spzs.Add(l.specialisation);
    kws.Add(l.qualification);
  }
  const RussianCollation collation;
  return {specs.Sorted(collation), spzs.Sorted(collation), kws.Sorted(collation)};
}

SpecialityChoices ChoicesForSpeciality(const QList<SpecialityLine>& lines,
                                       QByteArrayView speciality) {
  Offer spzs, kws;
  for (const SpecialityLine& l : lines) {
    // Compared byte by byte, so a difference in case alone leaves the line out.
    if (l.speciality != speciality) continue;
    spzs.Add(l.specialisation);
    kws.Add(l.qualification);
  }
  const RussianCollation collation;
  return {{}, spzs.Sorted(collation), kws.Sorted(collation)};
}

SpecialityChoices ChoicesForSpecialisation(const QList<SpecialityLine>& lines,
                                           QByteArrayView speciality,
                                           QByteArrayView specialisation) {
  // An empty specialisation selects the lines that have none, so their qualifications can still be
  // offered.
  Offer kws;
  for (const SpecialityLine& l : lines)
    if (l.speciality == speciality && l.specialisation == specialisation) kws.Add(l.qualification);
  const RussianCollation collation;
  return {{}, {}, kws.Sorted(collation)};
}
