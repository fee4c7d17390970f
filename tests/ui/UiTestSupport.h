#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "reference/ReferenceData.h"
#include "ui/GuiHost.h"

// A GuiHost whose modal pieces answer from queues, so window tests never enter a modal loop.
// The status bar, caption, progress window and record list stay the real ones.
class TestGuiHost : public GuiHost {
 public:
  void Message(const QString& text) override {
    BeforeQuestion();
    messages.append(text);
    if (onAsked) onAsked(text);
  }
  bool Confirm(const QString& text) override {
    BeforeQuestion();
    confirmations.append(text);
    if (onAsked) onAsked(text);
    if (confirmAnswers.empty()) return false;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                  const QString&) override {
    inputPrompts.append(caption + QLatin1Char('|') + prompt);
    if (inputAnswers.empty()) return std::nullopt;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
  }
  bool EditInstitutionAttributes(ReferenceData&) override {
    ++attributeDialogs;
    return false;
  }
  void OpenDocument(const QString& path) override { openedDocuments.append(path); }
  void OpenInTextEditor(const QString& path) override { openedDocuments.append(path); }
  std::optional<QString> OpenFileName(QWidget*, const QString& caption, const QString& folder,
                                      const QString& filter) override {
    fileDialogs.append(caption + QLatin1Char('|') + filter);
    dialogFolders.append(folder);
    if (openAnswers.empty()) return std::nullopt;
    auto a = openAnswers.front();
    openAnswers.pop_front();
    return a;
  }
  QStringList OpenFileNames(QWidget*, const QString& caption, const QString& folder,
                            const QString& filter) override {
    fileDialogs.append(caption + QLatin1Char('|') + filter);
    dialogFolders.append(folder);
    return multiAnswer;
  }

  QStringList messages;
  std::function<void(const QString&)> onAsked;  // runs as each message or question is "shown"
  QStringList confirmations;
  QStringList inputPrompts;
  QStringList openedDocuments;
  QStringList fileDialogs;
  QStringList dialogFolders;  // the folder each file dialog started in
  int attributeDialogs = 0;
  std::deque<bool> confirmAnswers;
  std::deque<std::optional<QString>> inputAnswers;
  std::deque<std::optional<QString>> openAnswers;
  QStringList multiAnswer;
};

// Windows-1251 bytes of a UTF-8 literal.
inline QByteArray W(const char* utf8) {
  return ToCp1251(QString::fromUtf8(utf8)).value_or(QByteArray());
}

// A record line from its 16 fields given as UTF-8 (missing trailing fields are empty).
inline QByteArray RecordOf(std::initializer_list<const char*> fields) {
  RecordFields f;
  int i = 0;
  for (const char* text : fields) f[static_cast<size_t>(i++)] = W(text);
  return JoinRecordLine(f);
}

// Small classifiers: two levels, two document types, two institutions.
inline void FillReference(ReferenceData& ref) {
  ref.EducationLevels = {{1, W("Высшее")}, {2, W("Магистратура")}};
  ref.DocumentTypes = {{1, W("Диплом о высшем образовании")}, {2, W("Дубликат диплома")}};
  ref.SetSchools({{305, 305, QDate(1995, 9, 1), W("Северный университет")},
                  {306, 306, QDate(1995, 9, 1), W("Приморский институт")}});
  ref.ColumnVisible.fill(true);
}
