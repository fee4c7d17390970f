// libFuzzer target: the .dpDB reader and its conversion into record lines.
#include <cstddef>
#include <cstdint>

#include "core/Host.h"
#include "core/RecordLine.h"
#include "files/dpDB.h"
#include "fuzz/FuzzSupport.h"
#include "reference/ReferenceData.h"

namespace {

// Answers every institution-name question with the same classifier code.
class FixedChoiceHost : public SilentHost {
 public:
  void SetProgress(int position) override {
    if (position < 0 || position > 28) __builtin_trap();
  }
  std::optional<qint32> AskSchoolCorrection(const ReferenceData&, const SchoolQuestion&) override {
    return 2;
  }
};

ReferenceData MakeReference() {
  ReferenceData ref;
  ref.DocumentTypes = {{1, "A"}, {2, "B"}, {3, "C"}};
  ref.EducationLevels = {{1, "L"}};
  ref.SetSchools({{1, 1, QDate(1990, 1, 1), "S1"},
                  {2, 1, QDate(2005, 9, 1), "S2"},
                  {3, 3, QDate(2000, 1, 1), "S3"}});
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ReferenceData ref = MakeReference();
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The merge's reading keeps empty document lines.
  LegacyFileContent withEmptyLines;
  ParseLegacyContent(bytes, withEmptyLines, true);

  FixedChoiceHost host;
  TdpDB db;
  db.ReadContent(bytes, &host);
  if (db.GetRecordList().size() > withEmptyLines.DocumentLines.size()) __builtin_trap();
  const qsizetype documents = db.GetRecordList().size();
  if (!db.Convert(ref, host).ok()) __builtin_trap();  // the fixed choice never aborts
  if (db.GetRecordList().size() != documents || db.GetKeyList().size() != documents)
    __builtin_trap();
  for (const QByteArray& line : db.GetRecordList())
    if (line.count(kFieldSeparator) != kRecordFieldCount - 1) __builtin_trap();
  return 0;
}
