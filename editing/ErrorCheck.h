#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"

// The repair pass run by the save command: cleans the free-text fields of every record in
// place, rewrites every line with exactly 16 fields, then rebuilds DuplicateKeys through the
// refill. Shows its progress and hides it at the end; asks nothing. The refill's failure to
// write "Error.txt" is passed on.
Status ErrorCheckCommand(const ReferenceData& ref, Register& reg, Host& host);

// One record line cleaned: F..Pasp without capitalising, Spec, Spz and Kw with it; RegNum,
// Level, DocType and School unchanged; joined with exactly 16 fields.
QByteArray RepairRecordLine(QByteArrayView line);

// True when NormalizeText(text, capitalise) would return `text` unchanged. A conservative
// quick test: false means only that the text has to be cleaned.
bool IsAlreadyNormal(QByteArrayView text, bool capitalise);
