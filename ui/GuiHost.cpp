#include "ui/GuiHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
// Message texts separate their lines with LF CR; a message box wants LF.
QString BoxText(QString text) {
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}
}  // namespace

void GuiHost::Message(const QString& text) {
  QMessageBox::information(m_parent, QApplication::applicationDisplayName(), BoxText(text));
}

bool GuiHost::Confirm(const QString& text) {
  return QMessageBox::question(m_parent, QApplication::applicationDisplayName(), BoxText(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> GuiHost::InputBox(const QString& caption, const QString& prompt,
                                         const QString& defaultText) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
  if (!ok) return std::nullopt;
  return text;
}

void GuiHost::ShowProgress(const QString&) {}
void GuiHost::SetProgress(int) {}
void GuiHost::HideProgress() {}
void GuiHost::ProcessEvents() { QApplication::processEvents(); }
void GuiHost::SetStatusText(int, const QString&) {}

std::optional<qint32> GuiHost::AskSchoolCorrection(const ReferenceData&, const SchoolQuestion&) {
  return std::nullopt;
}

bool GuiHost::EditInstitutionAttributes(ReferenceData&) { return false; }

void GuiHost::OpenDocument(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void GuiHost::OpenInTextEditor(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
