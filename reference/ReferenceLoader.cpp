#include "reference/ReferenceData.h"

// The loader of the settings files lands next; until then the sample data is not read.
Status LoadReferenceData(ReferenceData& ref, Host&, MissingAttributes) {
  ref.BuildIndex();
  return Status::Ok();
}
