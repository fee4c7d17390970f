/*
 * Opens real modal dialogs while a StartCheck object exists and checks how exec returns. Timers
 * reject a dialog that nobody answered, so a missing answer shows up as a Rejected result. The
 * last test destroys the object first and expects just that.
 */
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/StartCheck.h"

// The installation check answers every modal dialog as Enter would: its default button.
class StartCheckTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void modalDialogsGetTheirDefaultButtonPressed() {
    StartCheck check(*qApp);
    for (int round = 0; round < 2; ++round) {  // one after another, as the start shows them
      QDialog dialog;
      dialog.setWindowTitle(QStringLiteral("Атрибуты"));
      auto* cancel = new QPushButton(QStringLiteral("Отмена"), &dialog);
      auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
      // Cancel comes first in the layout and rejects, so an Accepted result depends on the default
      // mark being followed.
      ok->setDefault(true);
      auto* layout = new QVBoxLayout(&dialog);
      layout->addWidget(cancel);
      layout->addWidget(ok);
      int okClicks = 0;
      connect(ok, &QPushButton::clicked, &dialog, [&] {
        ++okClicks;
        dialog.accept();
      });
      connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
      QTimer::singleShot(5000, &dialog, &QDialog::reject);  // never hang the test
      QCOMPARE(dialog.exec(), int(QDialog::Accepted));
      // Counting clicks shows that the button itself was pressed, and only once per dialog.
      QCOMPARE(okClicks, 1);
    }
  }

  void aDialogWithoutDefaultButtonIsAccepted() {
    StartCheck check(*qApp);
    QDialog dialog;
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
  }

  void withoutTheCheckNothingIsAnswered() {
    { StartCheck check(*qApp); }
    QDialog dialog;
    QTimer::singleShot(300, &dialog, &QDialog::reject);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(StartCheckTest)
#include "StartCheckTest.moc"
