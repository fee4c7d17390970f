#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "core/Result.h"

class ReferenceData;

// The XML export's pieces, shared with its tests.

// "&" and "<" as entities; in an attribute also the double quote. Nothing else changes.
QByteArray XmlEscape(QByteArrayView text, bool attribute);
// One record's element as the export writes it, or why the record cannot be exported; record
// `index` counts from 0. The export takes a quick path for a record with nothing to escape or
// check; `quickPath` false always takes the careful one, which both must agree with.
Result<QByteArray> ExportRecordElement(const ReferenceData& ref, QByteArrayView line,
                                       qsizetype index, bool quickPath = true);
// "Export_" + FileBaseName of the register + ".xml", in the register's folder.
QString ExportPathFor(const QString& registerPath);
// The message of a failed export.
inline constexpr const char* kExportFailedUtf8 = "Ошибка!! Экспорт не выполнен";
