#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"
#include "verify/RegisterCheck.h"

// The reports of the register check, written as UTF-8 in pieces that end at line ends, so
// that a million findings never sit in memory as one text.
enum class CheckReportFormat {
  Text,  // grouped by rule with the rule's count and hint, then the totals and the verdict
  Csv,   // one row per finding, ";" between cells, a UTF-8 byte order mark first
  Json,  // the totals, every rule with its count, every finding
};

// The format named "text", "csv" or "json", or std::nullopt.
std::optional<CheckReportFormat> CheckReportFormatNamed(const QString& name);

using ReportSink = std::function<void(QByteArrayView utf8)>;

// Writes the report of `result` over `reg` (whose lines the findings point into). `title`
// names the register in the text and JSON reports; `lineEnd` ends every line.
void WriteCheckReport(const RegisterCheckResult& result, const Register& reg,
                      CheckReportFormat format, const QString& title, const ReportSink& sink,
                      QByteArrayView lineEnd = "\n");

// The spec's name of a record field ("RegNum", "F", ...), or "" for the record as a whole.
QByteArray FieldName(int field);

// Reads a register file (.diplom, or an XML export) into `reg` as the open command would,
// without the refill: nothing is written or moved. A file that cannot be read is told
// through `host`.
Status ReadRegisterForCheck(const ReferenceData& ref, Register& reg, Host& host,
                            const QString& path);
