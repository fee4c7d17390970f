// Feeds arbitrary bytes to the levels/types classifier reader.
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "reference/SettingsFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto result = ParseClassifierFile(content, QStringLiteral("VUZtypes.xml"), "DocumentTypes");
  if (result) {
    // Reads each parsed entry's Name, so the entries are used as well as built. An error result is
    // a normal outcome for arbitrary bytes.
    for (const TClassifier& entry : *result) (void)entry.Name.size();
  }
  return 0;
}
