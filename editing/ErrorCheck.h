#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

#include "core/Host.h"
#include "core/Register.h"

// The repair pass run by the save command over the lines only: cleans the free-text fields of
// every record in place and rewrites every line with exactly 16 fields. It moves the progress
// bar once per line (the caller shows and hides the window) and asks nothing; DuplicateKeys is
// the caller's to rebuild (the save runs the refill next). Returns how many lines it changed.
qsizetype ErrorCheckCommand(Register& reg, Host& host);

// One record line cleaned: F..Pasp without capitalising, Spec, Spz and Kw with it; RegNum,
// Level, DocType and School unchanged; joined with exactly 16 fields.
QByteArray RepairRecordLine(QByteArrayView line);
// The same, or std::nullopt when the line is already clean and has 16 fields (the repair pass
// leaves it as it is).
std::optional<QByteArray> RepairedRecordLine(QByteArrayView line);

// True when NormalizeText(text, capitalise) would return `text` unchanged. A conservative
// quick test: false means only that the text has to be cleaned.
bool IsAlreadyNormal(QByteArrayView text, bool capitalise);

// True when the line has exactly 16 fields and F..Kw are clean, so that the repair pass
// leaves it as it is. Sixteen or thirty-two bytes at a time where the processor allows; the
// plain form splits the line and tests each text with IsAlreadyNormal, and all always agree.
bool IsCleanRecordLine(QByteArrayView line);
bool IsCleanRecordLinePlain(QByteArrayView line);
// The forms this build and processor have: 0 the plain one only, 1 also sixteen bytes at a
// time, 2 also thirty-two. IsCleanRecordLine uses the highest; tests compare each with the
// plain one through IsCleanRecordLineAt (a level above the highest means the highest).
int CleanLineTestLevels();
bool IsCleanRecordLineAt(QByteArrayView line, int level);
// The quick accept test of a level alone (false for level 0 and for lines it does not take):
// true only for a clean line. It refuses a clean line too short for its chunks, one holding a
// byte 0x80..0xBF in Spec..Kw, or one breaking a text rule outside F..Kw (a forbidden byte, a
// space at a field's edge, ", . space" after a space), which then goes on to the full test.
bool IsCleanRecordLineQuickly(QByteArrayView line, int level);
