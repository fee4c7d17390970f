#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

// A document the desktop could not open (no program is registered for its type), shown in
// the program's own read-only window: its full path, its text and a button that opens its
// folder. Not modal; deleted when closed.
class TDocumentWindow : public QDialog {
  Q_OBJECT

 public:
  // `openFolder` hands a folder to the desktop's file manager.
  TDocumentWindow(const QString& path, std::function<bool(const QString&)> openFolder,
                  QWidget* parent);

  QString Path() const { return m_path; }
  QString Text() const;
  QPushButton* OpenFolderButton() const { return m_openFolder; }

 private:
  QString m_path;
  QPlainTextEdit* m_text;
  QPushButton* m_openFolder;
};
