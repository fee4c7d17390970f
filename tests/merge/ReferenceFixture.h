#pragma once

#include <QDate>

#include "reference/ReferenceData.h"
#include "tests/support/Fixtures.h"

// A small classifier for the legacy, merge and statistics tests:
// types 0..10 (3 and 4 share the name "Справка"; 10 is the master's diploma under a current
// name, so the older name "Диплом магистра" still maps to 10), one level, and institutions
//   100 "Университет А" from 01.09.1995, renamed 101 "Университет Б" from 01.09.2005 (group 1)
//   200 "Институт В" from 01.01.1990 (group 2)
//   300 and 301, both "Академия Г", from 01.01.1990 and 01.01.2000 (group 3)
inline ReferenceData MakeTestReference() {
  ReferenceData ref;
  const char* types[] = {"Диплом о высшем образовании",
                         "Дубликат диплома",
                         "Диплом с отличием",
                         "Справка",
                         "Справка",
                         "Диплом кандидата наук",
                         "Аттестат доцента",
                         "Аттестат профессора",
                         "Диплом об окончании аспирантуры",
                         "Диплом доктора наук",
                         "Диплом магистра по специальности"};
  qint32 id = 1;
  for (const char* t : types) ref.DocumentTypes.append(TClassifier{id++, Cp(t)});
  ref.EducationLevels.append(TClassifier{1, Cp("Высшее")});
  ref.SetSchools({
      {100, 1, QDate(1995, 9, 1), Cp("Университет А")},
      {101, 1, QDate(2005, 9, 1), Cp("Университет Б")},
      {200, 2, QDate(1990, 1, 1), Cp("Институт В")},
      {300, 3, QDate(1990, 1, 1), Cp("Академия Г")},
      {301, 3, QDate(2000, 1, 1), Cp("Академия Г")},
  });
  return ref;
}
