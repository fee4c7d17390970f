#pragma once

#include <QString>

#include "core/RecordLine.h"

// The record list's columns, one per record field (kRecordFieldCount): their captions in the list
// and in the column visibility dialog, and their design widths. The texts they show come from
// files/RecordDisplay.h.
namespace RecordColumns {

QString Caption(int column);
int DesignWidth(int column);
// The caption of the column's box in the column visibility dialog.
QString LongCaption(int column);

}  // namespace RecordColumns
