#pragma once

#include <QPointer>
#include <QWidget>

#include "core/Host.h"

// The desktop program's Host: Qt message boxes, the progress window and the dialogs.
class GuiHost : public Host {
 public:
  void SetParentWidget(QWidget* parent) { m_parent = parent; }

  void Message(const QString& text) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override;
  void ShowProgress(const QString& text) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ProcessEvents() override;
  void SetStatusText(int panel, const QString& text) override;
  std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                            const SchoolQuestion& question) override;
  bool EditInstitutionAttributes(ReferenceData& ref) override;
  void OpenDocument(const QString& path) override;
  void OpenInTextEditor(const QString& path) override;

 private:
  QPointer<QWidget> m_parent;
};
