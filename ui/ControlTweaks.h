#pragma once

#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

// Small behaviours the program's dialogs add to standard controls.

// Enter in `edit` runs `action` and nothing else: the dialog's default button is not pressed.
void RunOnEnterOnly(QLineEdit* edit, std::function<void()> action);

// The combo box's drop-down list is as wide as its longest item (at least as wide as the box),
// following the items as they change.
void FitPopupToItems(QComboBox* combo);
// The same for every combo box inside `widget`.
void FitPopupsToItems(QWidget* widget);
