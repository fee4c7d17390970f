// Feeds arbitrary bytes to the record entry dialog's reading of the speciality file and to the
// three list modes built from it.
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

#include "editing/SpecialityChoices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<SpecialityLine> lines = ParseSpecialityLines(content);
  const SpecialityChoices all = AllSpecialityChoices(lines);
  if (!all.specialities.isEmpty()) {
    const SpecialityChoices one = ChoicesForSpeciality(lines, all.specialities.first());
    if (!one.specialisations.isEmpty())
      (void)ChoicesForSpecialisation(lines, all.specialities.first(), one.specialisations.last());
  }
  return 0;
}
