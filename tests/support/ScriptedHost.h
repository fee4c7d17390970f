/*
 * Plays the user's part for commands that talk to a Host, so they run without a window. The
 * notifying calls leave their trace in public lists, counters and the progress state. The asking
 * calls record the question first and then take the front answer of their own deque, so a test
 * queues its answers in the order the questions will come and afterwards reads the lists to see
 * what was asked.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "core/Host.h"

// A Host for tests: records everything shown and answers from queues. A question with no
// queued answer gets the default (No, cancelled input, "Прервать", cancelled dialog).
class ScriptedHost : public Host {
 public:
  void Message(const QString& text) override { messages.append(text); }
  bool Confirm(const QString& text) override {
    confirmations.append(text);
    if (confirmAnswers.empty()) return false;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) override {
    // One string holds the whole question, as in "Объединение файлов|Имя результирующего файла|"
    // when the default text is empty.
    inputPrompts.append(caption + QLatin1Char('|') + prompt + QLatin1Char('|') + defaultText);
    if (inputAnswers.empty()) return std::nullopt;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
  }
  void ShowProgress(const QString& text) override {
    progressTexts.append(text);
    progressVisible = true;
    // Only the current position starts again; progressPositions goes on growing across several
    // progress runs.
    progress = 0;
  }
  void SetProgress(int position) override {
    progress = position;
    progressPositions.append(position);
  }
  void HideProgress() override { progressVisible = false; }
  void ProcessEvents() override { ++processEventsCalls; }
  std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                            const SchoolQuestion& question) override {
    schoolQuestions.append(question);
    // A set function wins over the queue, which then stays untouched.
    if (schoolAnswer) return schoolAnswer(ref, question);
    if (schoolAnswers.empty()) return std::nullopt;
    auto a = schoolAnswers.front();
    schoolAnswers.pop_front();
    return a;
  }
  bool EditInstitutionAttributes(ReferenceData& ref) override {
    ++attributeDialogs;
    return attributesDialog ? attributesDialog(ref) : false;
  }
  void OpenDocument(const QString& path) override { openedDocuments.append(path); }
  void OpenInTextEditor(const QString& path) override { openedInEditor.append(path); }

  // Recorded.
  QStringList messages;
  QStringList confirmations;
  QStringList inputPrompts;
  QStringList progressTexts;
  QList<int> progressPositions;
  int progress = 0;
  bool progressVisible = false;
  int processEventsCalls = 0;
  QList<SchoolQuestion> schoolQuestions;
  int attributeDialogs = 0;
  QStringList openedDocuments;
  QStringList openedInEditor;

  // Scripted answers.
  std::deque<bool> confirmAnswers;
  // An entry may itself be empty: {nullopt, "b"} cancels the first prompt and answers the second.
  std::deque<std::optional<QString>> inputAnswers;
  std::deque<std::optional<qint32>> schoolAnswers;
  std::function<std::optional<qint32>(const ReferenceData&, const SchoolQuestion&)> schoolAnswer;
  std::function<bool(ReferenceData&)> attributesDialog;
};
