#pragma once

#include <QDialog>
#include <array>

#include "core/RecordLine.h"

class Host;
class QCheckBox;
class ReferenceData;

// The column visibility dialog: 16 boxes, one per column of the record list, ticked from the
// current visibility. OK writes the columns file and sets ReferenceData::ColumnVisible;
// closing by the frame changes nothing. The caller applies the visibility to the list.
class TColumnOptionsForm : public QDialog {
  Q_OBJECT

 public:
  TColumnOptionsForm(ReferenceData& ref, Host& host, QWidget* parent = nullptr);

  QCheckBox* Box(int index) const;  // CheckBox1 .. CheckBox16 for 0 .. 15

  void SelectAllButtonClick();
  void DeselectButtonClick();
  // Writes the file; on success sets the visibility and closes, on failure tells the user
  // through the Host and stays open.
  void OkButtonClick();

 private:
  ReferenceData& m_ref;
  Host& m_host;
  std::array<QCheckBox*, kRecordFieldCount> m_boxes{};
};
