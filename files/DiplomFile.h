#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"

// The register file (.diplom): its reader, the refill of the record list from RecordLines and
// the repeated-document report "Error.txt".

// The header line the save command writes first.
inline constexpr const char* kRegisterHeaderUtf8 = "<Список выданных документов>";
// The report's file name and its first line.
inline constexpr const char* kErrorReportName = "Error.txt";
inline constexpr const char* kErrorReportHeaderUtf8 =
    "Обнаружены записи о документах с одинаковой серией и номером.";

// ReadRecordLines (FileCommands.h) also notes in the register the encoding the file had and
// whether it held content (a line neither blank nor the header) but no record line.

// Appends the record lines of `content` to `lines`: every line that is not empty and does not
// begin with "<", unchanged. Line ends CR LF, LF or CR. The lines share content's buffer.
void AppendRecordLines(const QByteArray& content, QList<QByteArray>& lines);

// What a refill found, for callers that need more than success.
struct RefillOutcome {
  qsizetype repeatedCount = 0;  // report lines written to Error.txt
  QString reportPath;           // Error.txt's full path when it was written
};

// The refill with its outcome; DrawDiplomsList_dotDiplot (FileCommands.h) calls this.
// `threads` 0 chooses by the machine; the result is the same for any number.
Status Refill(const ReferenceData& ref, Register& reg, Host& host, RefillOutcome* outcome,
              int threads = 0);

// A whole decimal number with an optional leading "-", nothing else; std::nullopt otherwise.
std::optional<qint64> ParseDecimal(QByteArrayView text);
// A date of the form dd.mm.yyyy; std::nullopt when it is not one or not a real date.
std::optional<QDate> ParseIssueDate(QByteArrayView text);

// The classifier entry at a position given as the field's text, or std::nullopt when the
// text is not a number or the position lies outside the array.
// The same without a copy: the classifier's own name, or null.
const QByteArray* LevelNameAt(const ReferenceData& ref, QByteArrayView levelField);
const QByteArray* DocTypeNameAt(const ReferenceData& ref, QByteArrayView docTypeField);
std::optional<QByteArray> LevelNameOf(const ReferenceData& ref, QByteArrayView levelField);
std::optional<QByteArray> DocTypeNameOf(const ReferenceData& ref, QByteArrayView docTypeField);
