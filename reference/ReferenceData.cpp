#include "reference/ReferenceData.h"

// Placeholder until the loader lands.
ReferenceData::ReferenceData(QString programFolder, QString filesFolder)
    : ProgramFolder(std::move(programFolder)), FilesDir(std::move(filesFolder)) {
  if (FilesDir.isEmpty()) FilesDir = ProgramFolder + QStringLiteral("/Files");
  ColumnVisible.fill(true);
}
Status LoadReferenceData(ReferenceData&, Host&, MissingAttributes) { return Status::Ok(); }
