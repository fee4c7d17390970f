/*
 * Carries out the program's messages, questions, progress display and file opening with Qt
 * widgets. Message, Confirm, InputBox and AskSchoolCorrection first let the main window settle its
 * list, then run a modal dialog over it. Both the main window and the wait form may be absent:
 * calls that need them test for null, and dialogs then open without a parent. A file goes to the
 * desktop first and to the program's own window if that fails.
 */
#include "ui/GuiHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "core/Platform.h"
#include "core/Version.h"
#include "ui/DialogSeams.h"
#include "ui/DocumentWindow.h"
#include "ui/MainUnit.h"
#include "ui/WaitUnit.h"

GuiHost::GuiHost() = default;
// Deleting null does nothing, so a wait form that was never created needs no test.
GuiHost::~GuiHost() { delete m_wait.data(); }

void GuiHost::SetMainWindow(TMainForm* window) { m_window = window; }

void GuiHost::CreateWaitForm() {
  // Repeated calls keep the existing form. Its parent is the main window known at this moment, so
  // SetMainWindow has to come first if the form is to belong to it.
  if (!m_wait) m_wait = new TWaitForm(DialogParent());
}

TWaitForm* GuiHost::WaitForm() const { return m_wait.data(); }

QWidget* GuiHost::DialogParent() const { return m_window.data(); }

// Reduces both two-character line breaks to "\n" without losing blank lines: "a\r\n\r\nb" becomes
// "a\r\n\nb" after the first step and "a\n\nb" after the second.
QString GuiHost::BoxText(QString text) {
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

void GuiHost::BeforeQuestion() {
  if (m_window) m_window->SettleList();
}

void GuiHost::Message(const QString& text) {
  BeforeQuestion();
  QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), BoxText(text), QMessageBox::Ok,
                  DialogParent());
  box.exec();
}

bool GuiHost::Confirm(const QString& text) {
  BeforeQuestion();
  QMessageBox box(QMessageBox::Question, ProgramTitle(), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, DialogParent());
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  // Anything but Yes counts as a refusal, Escape included.
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> GuiHost::InputBox(const QString& caption, const QString& prompt,
                                         const QString& defaultText) {
  BeforeQuestion();
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Отмена"));
  // Wide enough that the frame shows the whole caption beside its buttons (the dialog's
  // layout sizes it by its contents, so the text box carries the width).
  const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  // A caption 400 pixels wide gives 400 * 5 / 4 + 160 = 660; one of 100 gives 285 and is raised to
  // the minimum of 360.
  const int width = std::max(360, QFontMetrics(titleFont).horizontalAdvance(caption) * 5 / 4 + 160);
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMinimumWidth(width - 24);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

void GuiHost::ShowProgress(const QString& text) {
  if (m_wait) m_wait->ShowProgress(text);
  m_eventsAt = -1;  // the next ProcessEvents paints the progress window
}

void GuiHost::SetProgress(int position) {
  if (m_wait) m_wait->SetPosition(position);
}

void GuiHost::HideProgress() {
  if (m_wait) m_wait->HideProgress();
}

// Long loops call this once per item; handling events at most every 25 ms keeps the window
// live without spending more time on events than on the work. The coarse clock is read: a
// million items asked the precise one for ~30 ms of a register's open.
void GuiHost::ProcessEvents() {
  const qint64 now = CoarseSteadyMilliseconds();
  // A negative m_eventsAt skips the wait.
  if (m_eventsAt >= 0 && now - m_eventsAt < 25) return;
  QApplication::processEvents();
  // The clock is read again, so the 25 ms count from the end of event handling and a slow repaint
  // does not use up the pause before the next one.
  m_eventsAt = CoarseSteadyMilliseconds();
}

std::optional<qint32> GuiHost::AskSchoolCorrection(const ReferenceData& ref,
                                                   const SchoolQuestion& question) {
  BeforeQuestion();
  return RunChangeSchoolDialog(ref, question, DialogParent());
}

bool GuiHost::EditInstitutionAttributes(ReferenceData& ref) {
  // Passes itself as the host, so the dialog's messages come back through this object.
  return RunSchoolLevelDialog(ref, *this, DialogParent());
}

void GuiHost::OpenDocument(const QString& path) {
  if (!OpenWithDesktop(path)) ShowDocumentWindow(path);
}

void GuiHost::OpenInTextEditor(const QString& path) {
  if (!OpenWithDesktop(path)) ShowDocumentWindow(path);
}

bool GuiHost::OpenWithDesktop(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The returned window deletes itself on closing, so the pointer must not be kept beyond that. Its
// folder button calls back into this object, which therefore has to outlive it.
TDocumentWindow* GuiHost::ShowDocumentWindow(const QString& path) {
  auto* window = new TDocumentWindow(
      path, [this](const QString& folder) { return OpenWithDesktop(folder); }, DialogParent());
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

std::optional<QString> GuiHost::OpenFileName(QWidget* parent, const QString& caption,
                                             const QString& folder, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, caption, folder, filter);
  // Qt reports a cancelled dialog as an empty path.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

QStringList GuiHost::OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}
