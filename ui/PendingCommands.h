#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/Result.h"

class Host;
class QWidget;
class ReferenceData;
struct Register;

// The core commands as the main window calls them. Each body forwards to the command of its
// core folder; a command that is not part of this build tells the user so.

// The register-file commands (files/FileCommands.h).
QString RegisterCaption(const QString& shortName);
QString RegisterBaseName(const QString& path);
Status RunNewFile(const ReferenceData& ref, Register& reg, Host& host);
Status RunOpenFile(const ReferenceData& ref, Register& reg, Host& host, const QString& path);
Status RunSaveFile(const ReferenceData& ref, Register& reg, Host& host);
void RunCloseFile(const ReferenceData& ref, Register& reg, Host& host);
void RunExportXml(const ReferenceData& ref, const Register& reg, Host& host);

// The legacy import of a chosen .dpDB file.
Status RunLegacyImport(const ReferenceData& ref, Register& reg, Host& host, const QString& path);
// The merge of the chosen files into `resultName` + ".diplom".
Status RunMerge(const ReferenceData& ref, Host& host, const QStringList& sources,
                const QString& resultName);
// The statistics report of the open register.
Status RunStatistics(const ReferenceData& ref, const Register& reg, Host& host);
