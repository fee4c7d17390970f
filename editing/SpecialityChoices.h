#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "core/Result.h"

// One line of the speciality file as the record entry dialog takes it apart: the code before
// the first "~" is dropped; speciality and specialisation are the texts before the next "~"
// each (empty when that "~" is missing); the qualification is what remains.
struct SpecialityLine {
  QByteArray speciality;
  QByteArray specialisation;
  QByteArray qualification;
};

QList<SpecialityLine> ParseSpecialityLines(QByteArrayView content);
// The lines of the speciality file, or an Io error naming it.
Result<QList<SpecialityLine>> ReadSpecialityLines(const QString& path);

// The values the three speciality lists of the dialog offer: every non-empty value once, in
// the lists' sorted order (locale order ignoring case).
struct SpecialityChoices {
  QList<QByteArray> specialities;
  QList<QByteArray> specialisations;
  QList<QByteArray> qualifications;
};

// Mode 0: every line's values.
SpecialityChoices AllSpecialityChoices(const QList<SpecialityLine>& lines);
// Mode 1: specialisations and qualifications of the lines of one speciality (exact match);
// `specialities` stays empty.
SpecialityChoices ChoicesForSpeciality(const QList<SpecialityLine>& lines,
                                       QByteArrayView speciality);
// Mode 2: qualifications of the lines of one speciality and specialisation; only
// `qualifications` is filled.
SpecialityChoices ChoicesForSpecialisation(const QList<SpecialityLine>& lines,
                                           QByteArrayView speciality,
                                           QByteArrayView specialisation);
