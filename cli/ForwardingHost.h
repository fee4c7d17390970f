/*
 * Hands each Host call to a wrapped host through one reference and returns its answer unchanged,
 * keeping no state of its own. A derived host overrides the calls it wants to answer and can still
 * reach the wrapped host by naming the base method, as ForwardingHost::Message does.
 */
#pragma once

#include "core/Host.h"

// A Host that passes every call on to another one; a command's own host derives from it and
// overrides only the calls it answers itself.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : m_inner(inner) {}

  void Message(const QString& text) override { m_inner.Message(text); }
  bool Confirm(const QString& text) override { return m_inner.Confirm(text); }
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override {
    return m_inner.InputBox(caption, prompt, defaultText);
  }
  void ShowProgress(const QString& text) override { m_inner.ShowProgress(text); }
  void SetProgress(int position) override { m_inner.SetProgress(position); }
  void HideProgress() override { m_inner.HideProgress(); }
  void ProcessEvents() override { m_inner.ProcessEvents(); }
  // Forwarded as one call, so the steps are drawn by the wrapped host; a SetProgress override in a
  // derived class does not see them.
  void MoveProgress(qsizetype from, qsizetype to, qsizetype n, int offset) override {
    m_inner.MoveProgress(from, to, n, offset);
  }
  std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                            const SchoolQuestion& question) override {
    return m_inner.AskSchoolCorrection(ref, question);
  }
  bool EditInstitutionAttributes(ReferenceData& ref) override {
    return m_inner.EditInstitutionAttributes(ref);
  }
  void OpenDocument(const QString& path) override { m_inner.OpenDocument(path); }
  void OpenInTextEditor(const QString& path) override { m_inner.OpenInTextEditor(path); }

 private:
  // Not owned: the wrapped host must outlive this object.
  Host& m_inner;
};
