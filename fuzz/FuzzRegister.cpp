// The register reader with its encoding check, the refill, the display texts and the repair of
// arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/TextFile.h"
#include "editing/ErrorCheck.h"
#include "files/DiplomFile.h"
#include "files/RecordDisplay.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ReferenceData& ref = FuzzReference();
  SilentHost host;
  const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The encodings are recognised as on opening; refused bytes are read as they are.
  const Result<TextContent> decoded = DecodeTextContent(QStringLiteral("fuzz.diplom"), raw);
  const QByteArray content = decoded ? decoded->bytes : raw;
  Register reg;
  reg.ReportFolder = FuzzFolder();
  reg.CreateLists();
  AppendRecordLines(content, reg.RecordLines);
  for (const QByteArray& line : reg.RecordLines) {
    for (int column = 0; column < kRecordFieldCount; ++column)
      (void)RecordColumnBytes(ref, line, column);
    const QByteArray repaired = RepairRecordLine(line);
    if (repaired.count(kFieldSeparator) != kRecordFieldCount - 1) __builtin_trap();
  }
  (void)DrawDiplomsList_dotDiplot(ref, reg, host, nullptr,
                                  size % 2 ? 2 : 1);  // serial and parallel
  if (reg.DuplicateKeys.size() != reg.RecordLines.size()) __builtin_trap();
  ErrorCheckCommand(reg, host);
  return 0;
}
