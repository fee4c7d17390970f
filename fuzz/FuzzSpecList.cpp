// Feeds arbitrary bytes to the speciality list reader and formats what it read.
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

#include "reference/SpecList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<SpecRow> rows = ParseSpecList(content);
  (void)FormatSpecList(rows);
  return 0;
}
