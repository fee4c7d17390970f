#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;

// The progress window of long commands: no caption bar, a raised frame, the operation's text,
// a fixed hint and a bar from 0 to 28. Not modal: the caller goes on at once and the main
// window stays usable while the command processes pending events. It widens for a long text,
// and a modal question or message shown while it is up is raised above it and never overlaps
// it: the progress window moves aside.
class TWaitForm : public QFrame {
  Q_OBJECT

 public:
  // A top-level window of its own, centred over `anchor` while that is shown.
  explicit TWaitForm(QWidget* anchor = nullptr);
  ~TWaitForm() override;

  // Label1 := text, Label2 := the hint, the bar := 0; shown centred over the parent or screen.
  void ShowProgress(const QString& text);
  void SetPosition(int position);  // clamped to 0..28
  void HideProgress();

  QString Text() const;
  QString Hint() const;
  int Position() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitText();
  void Centre();
  void StepAside(QWidget& modal);

  QPointer<QWidget> m_anchor;
  QLabel* m_label1;
  QLabel* m_label2;
  QProgressBar* m_progressBar1;
};
