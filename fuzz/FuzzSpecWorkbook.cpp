// Feeds arbitrary bytes to the zipped forms of the speciality workbook reader: once read as
// .xlsx and once as .ods. The .xls form is parsed inside FreeXL, which is not fuzzed here.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "reference/SpecWorkbook.h"
#include "reference/SpecWorkbookFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("VUZspec.zip"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();
  for (auto read : {&ReadXlsxWorkbook, &ReadOdsWorkbook}) {
    Result<SpecSheet> sheet = read(path);
    if (sheet.ok()) (void)SpecialityChoices(*sheet);
  }
  return 0;
}
