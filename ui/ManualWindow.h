#pragma once

#include <QDialog>

// The user manual shipped with the program (an HTML file of the Files folder), shown in a
// window of its own beside the main window. Not modal; deleted when closed.
class TManualWindow : public QDialog {
  Q_OBJECT

 public:
  TManualWindow(const QString& manualPath, QWidget* parent);
};
