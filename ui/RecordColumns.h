#pragma once

#include <QString>

// The record list's 16 columns: their captions in the list and in the column visibility
// dialog, and their design widths. The texts they show come from files/RecordDisplay.h.
namespace RecordColumns {

inline constexpr int kCount = 16;

QString Caption(int column);
int DesignWidth(int column);
// The caption of the column's box in the column visibility dialog.
QString LongCaption(int column);

}  // namespace RecordColumns
