#pragma once

#include <QIcon>

// The pictures of the tool bar and the list's pop-up menu, by their place in the tool bar:
// the platform theme's icon where the desktop has one, else a 32 x 32 picture of our own.
enum class ToolPicture {
  NewFile,
  OpenFile,
  SaveFile,
  CloseFile,
  AddRecord,
  DeleteRecord,
  EditRecord,
  MergeFiles,
  Statistics,
  Search,
  Preview,
  Print,
  Exit,
  ColumnOptions,
};

QIcon ToolIcon(ToolPicture picture);
// The picture of our own, without the theme (the screenshot and tests use it too).
QIcon DrawnToolIcon(ToolPicture picture);
