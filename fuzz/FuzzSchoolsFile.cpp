// Feeds arbitrary bytes to the institutions reader, then runs the look-ups over what it read.
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "reference/ReferenceData.h"
#include "reference/SettingsFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto rows = ParseSchoolsFile(content, QStringLiteral("VUZSchools.xml"));
  if (!rows) return 0;
  ReferenceData ref;
  ref.SetSchools(std::move(*rows));
  // Looks up the codes and names just read, so the searches run on values that exist, duplicates
  // included; the day after ValidFrom probes a date just past the row's start.
  for (const TSchoolInfo& row : ref.Schools()) {
    (void)ref.GetSchoolName(row.Code);
    (void)ref.GetSchoolCode(row.Name);
    (void)ref.GetSchoolPeriod(row.Code);
    (void)ref.GetSchoolOnDate(row.Code, row.ValidFrom.addDays(1));
  }
  // first() needs a non-empty list.
  if (!ref.Schools().isEmpty()) (void)ref.SchoolsInForceOn(ref.Schools().first().ValidFrom);
  return 0;
}
