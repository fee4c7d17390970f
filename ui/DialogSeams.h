#pragma once

#include <optional>

#include "core/Host.h"

class QWidget;
class ReferenceData;

// The settings windows as the main window and the Host call them. Each is created for one
// modal showing and destroyed when it closes; their messages go through `host`.

// The institution attributes dialog: writes the attributes file and sets the values in `ref`
// when confirmed; false when cancelled.
bool RunSchoolLevelDialog(ReferenceData& ref, Host& host, QWidget* parent);
// The institution-name correction question: the chosen code, or std::nullopt for "Прервать".
std::optional<qint32> RunChangeSchoolDialog(const ReferenceData& ref,
                                            const SchoolQuestion& question, QWidget* parent);
// The speciality list editor.
void RunSpecOptionsDialog(ReferenceData& ref, Host& host, QWidget* parent);
