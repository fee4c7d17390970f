#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The XML export's pieces, shared with its tests.

// "&" and "<" as entities; in an attribute also the double quote. Nothing else changes.
QByteArray XmlEscape(QByteArrayView text, bool attribute);
// "Export_" + FileBaseName of the register + ".xml", in the register's folder.
QString ExportPathFor(const QString& registerPath);
// The message of a failed export.
inline constexpr const char* kExportFailedUtf8 = "Ошибка!! Экспорт не выполнен";
