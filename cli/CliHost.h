#pragma once

#include <QHash>
#include <QString>

#include "core/Host.h"

// The terminal as Host: messages to standard error in UTF-8, Yes/No answered No, input
// cancelled, progress drawn only when standard error is a terminal, documents named (and the
// first lines of a text report printed) instead of opened. The institution-name question is
// answered from a map of `name=code` lines when one is given, else "Прервать".
class CliHost : public Host {
 public:
  // A report shown on the terminal stops after this many lines, with the count of the rest.
  static constexpr int kShownReportLines = 100;

  CliHost();

  // Reads the UTF-8 map file: lines "name=code" (the name is everything before the last "=",
  // and may be empty); other lines are ignored. False (after a message) when it cannot be read.
  bool LoadSchoolMap(const QString& path);
  // The code the map gives for a name, if any.
  std::optional<qint32> MappedCode(const QString& name) const;

  void Message(const QString& text) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override;
  void ShowProgress(const QString& text) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ProcessEvents() override {}
  // The bar drawn once per position it passes: nothing else would show.
  void MoveProgress(qsizetype from, qsizetype to, qsizetype n, int offset) override;
  std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                            const SchoolQuestion& question) override;
  bool EditInstitutionAttributes(ReferenceData& ref) override;
  void OpenDocument(const QString& path) override;
  void OpenInTextEditor(const QString& path) override;

  // Set when an institution-name question was answered "Прервать".
  bool aborted = false;

 private:
  void PrintFile(const QString& path);

  bool m_progressOnTerminal = false;
  QString m_progressText;
  int m_lastDrawn = -1;
  QHash<QString, qint32> m_schoolMap;
};
