// The XML import of arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "core/RecordLine.h"
#include "files/XmlImport.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ReferenceData& ref = FuzzReference();
  SilentHost host;
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QList<QByteArray> records;
  const Status status = ImportXmlContent(ref, host, QStringLiteral("fuzz.xml"), content, records);
  if (!status.ok() && !records.isEmpty()) __builtin_trap();
  for (const QByteArray& line : records) {
    // Every imported record is one line of exactly 16 fields.
    if (line.count(kFieldSeparator) != kRecordFieldCount - 1 || line.contains('\n') ||
        line.contains('\r'))
      __builtin_trap();
  }
  return 0;
}
