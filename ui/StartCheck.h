#pragma once

#include <QObject>
#include <QString>

class QApplication;
class QEvent;

// The installation check of `tiraven --check-start`: while it lives, every dialog that is
// shown is answered with its default button (OK of the about box and of the first-start
// attributes dialog) and named on standard output; Finish() ends the message loop. So a start
// on a fresh installation runs unattended, without a display (offscreen platform), and writes
// what a user pressing Enter would write.
class StartCheck : public QObject {
  Q_OBJECT

 public:
  explicit StartCheck(QApplication& app);
  ~StartCheck() override;

  // Prints `report` on standard output and quits the message loop.
  void Finish(const QString& report);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QApplication& m_app;
};
