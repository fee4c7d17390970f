#pragma once

#include <QString>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "files/RegisterSafety.h"
#include "reference/ReferenceData.h"

// The legacy import command over a chosen .dpDB path (the window shows its file dialog with
// the filter "Тиравен|*.dpDB" first): the file is read and converted by TdpDB and becomes the
// open register, unsaved and unmodified, named by its .dpDB path until it is saved. Repeated
// documents are listed in "Error.txt" in reg.ReportFolder, which is opened. A file in which
// the section rules find no document section opens empty, with a message saying so.
//
// When the file cannot be read, or the user chose "Прервать" at the institution-name
// question, nothing is opened: the register stays in the no-file state (a half-imported
// register could otherwise be saved over the legacy file's name). Read errors are told
// through `host`; the returned Status carries the failure for the caller. The legacy file is
// locked as `lock` says, and the converted records are the first entry of the journal.
Status ImportFromDBDFCommand(const ReferenceData& ref, Register& reg, Host& host,
                             const QString& path, LockPolicy lock = LockPolicy::AskHost);
