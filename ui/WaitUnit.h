#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;

// The progress window of long commands: no caption bar, a raised frame, the operation's text,
// a fixed hint and a bar from 0 to 28. Not modal: the caller goes on at once and the main
// window stays usable while the command processes pending events.
class TWaitForm : public QFrame {
  Q_OBJECT

 public:
  // A top-level window of its own, centred over `anchor` while that is shown.
  explicit TWaitForm(QWidget* anchor = nullptr);

  // Label1 := text, Label2 := the hint, the bar := 0; shown centred over the parent or screen.
  void ShowProgress(const QString& text);
  void SetPosition(int position);  // clamped to 0..28
  void HideProgress();

  QString Text() const;
  QString Hint() const;
  int Position() const;

 private:
  QPointer<QWidget> m_anchor;
  QLabel* m_label1;
  QLabel* m_label2;
  QProgressBar* m_progressBar1;
};
