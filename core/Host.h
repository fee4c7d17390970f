#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

class ReferenceData;

// The institution-name correction question: a name found in a file that no classifier row
// carries. `issueDate` is set when the caller has the document's date of issue (the legacy
// conversion lists the names in force on it); the merge passes none.
struct SchoolQuestion {
  QByteArray oldSchoolName;  // Windows-1251, as found in the file
  std::optional<QDate> issueDate;
  QByteArray issueDateText;  // the date as the file holds it; empty when there is none
};

// What the core asks of the user: messages, questions, progress and opening documents. The
// GUI implements it with Qt dialogs, the command-line tool with the terminal, tests with a
// scripted fake. What the core tells the views (the records changed, the status text, the
// caption) is no question: it goes out as signals of the Register. Implementations never
// throw across this interface.
// Calls onPosition(p) once for every position p that the progress passes after items [from,
// to) of n, in order: the distinct values of (i + offset) * 28 / n, i in [from, to).
template <typename OnPosition>
void ForEachProgressPosition(qsizetype from, qsizetype to, qsizetype n, int offset,
                             OnPosition&& onPosition) {
  for (qsizetype i = from; i < to;) {
    const qsizetype position = (i + offset) * 28 / n;
    onPosition(static_cast<int>(position));
    // The first item whose position lies beyond this one.
    const qsizetype next = ((position + 1) * n + 27) / 28 - offset;
    i = next > i ? next : i + 1;
  }
}

class Host {
 public:
  virtual ~Host() = default;

  // A plain message box with one OK button.
  virtual void Message(const QString& text) = 0;
  // A confirmation with the buttons Yes and No; true for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // A one-line input box; std::nullopt when cancelled.
  virtual std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                          const QString& defaultText) = 0;

  // The progress window: shown with a text and the bar at 0, moved within 0..28, hidden.
  virtual void ShowProgress(const QString& text) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void HideProgress() = 0;
  // Lets the user interface handle pending events once; long loops call it once per item.
  virtual void ProcessEvents() = 0;
  // What a long loop does after items [from, to) of n: once per item i, SetProgress((i +
  // offset) * 28 / n) and ProcessEvents(). A host for which fewer calls have the same effect
  // makes fewer.
  virtual void MoveProgress(qsizetype from, qsizetype to, qsizetype n, int offset) {
    for (qsizetype i = from; i < to; ++i) {
      SetProgress(static_cast<int>((i + offset) * 28 / n));
      ProcessEvents();
    }
  }

  // The institution-name correction question: the chosen classifier code, or std::nullopt
  // when the user chose "Прервать".
  virtual std::optional<qint32> AskSchoolCorrection(const ReferenceData& ref,
                                                    const SchoolQuestion& question) = 0;

  // The institution attributes dialog at first start. It writes the attributes file and sets
  // the values in `ref` when confirmed; returns false when cancelled.
  virtual bool EditInstitutionAttributes(ReferenceData& ref) = 0;

  // Opens a document with the program registered for its type (Error.txt, the manual).
  virtual void OpenDocument(const QString& path) = 0;
  // Opens a text file in the system's text editor (the statistics report).
  virtual void OpenInTextEditor(const QString& path) = 0;
};
