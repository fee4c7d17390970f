#pragma once

#include <QtGlobal>

class Host;
class QWidget;
class ReferenceData;
struct Register;

// The record commands over the record entry dialog, as the main window calls them; `line`
// is the focused row's line. A command that is not part of this build tells the user so.
void RunAddRecord(const ReferenceData& ref, Register& reg, Host& host, QWidget* parent);
void RunEditRecord(const ReferenceData& ref, Register& reg, Host& host, qsizetype line,
                   QWidget* parent);
void RunDeleteRecord(const ReferenceData& ref, Register& reg, Host& host, qsizetype line);
