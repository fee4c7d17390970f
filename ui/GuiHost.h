#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/Host.h"
#include "ui/FileDialogs.h"

class TDocumentWindow;
class TMainForm;
class TWaitForm;

// The desktop program's Host: Qt message boxes, the input box, the progress window, the
// shell, and the file-open dialogs.
// The modal pieces are virtual so that tests answer them without a modal loop. Owns the
// progress window once CreateWaitForm() has made it.
class GuiHost : public Host, public FileDialogs {
 public:
  GuiHost();
  ~GuiHost() override;

  // The window that dialogs are centred on and whose list is settled before each question.
  void SetMainWindow(TMainForm* window);
  // Creates the hidden progress window; before this, progress calls show nothing.
  void CreateWaitForm();
  TWaitForm* WaitForm() const;

  void Message(const QString& text) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override;
  void ShowProgress(const QString& text) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ProcessEvents() override;
  std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                            const SchoolQuestion& question) override;
  bool EditInstitutionAttributes(ReferenceData& ref) override;
  // Both hand the file to the desktop; when it has no program for the type, the file is
  // shown in the program's own read-only window.
  void OpenDocument(const QString& path) override;
  void OpenInTextEditor(const QString& path) override;

  std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                      const QString& folder, const QString& filter) override;
  QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;

  // Message texts separate their lines with LF CR; a message box wants LF alone.
  static QString BoxText(QString text);

 protected:
  QWidget* DialogParent() const;
  // Before a question or message: the list shows its real order and focus.
  void BeforeQuestion();
  // Hands a file or folder to the desktop's program for it; false when there is none.
  virtual bool OpenWithDesktop(const QString& path);
  TDocumentWindow* ShowDocumentWindow(const QString& path);

 private:
  QPointer<TMainForm> m_window;
  // A child of the main window, which may delete it first; else deleted with this host.
  QPointer<TWaitForm> m_wait;
  qint64 m_eventsAt = -1;  // when events were last handled (coarse ms); -1: paint at once
};
