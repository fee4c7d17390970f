/*
 * Checks the dialog that chooses the visible columns, first alone and then from the list's menu
 * command. The boxes start from ReferenceData::ColumnVisible, and the choice stays in the boxes
 * until OK writes it to VUZColumns.xml and to ColumnVisible. Closing by the frame or a failed
 * write must leave ColumnVisible as it was. The last test follows the choice on to the list in the
 * main window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "core/Register.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ColumnOptionsUnit.h"
#include "ui/MainUnit.h"

class ColumnOptionsTest : public QObject {
  Q_OBJECT

 private:
  QString ColumnsFile() const { return m_folder->files() + QStringLiteral("/VUZColumns.xml"); }

 private Q_SLOTS:
  // Runs before each test and each data row, so no settings file or hidden column carries over
  // from one to the next.
  void init() {
    m_folder = std::make_unique<TempProgramFolder>(false);
    m_ref = std::make_unique<ReferenceData>(m_folder->path());
    FillReference(*m_ref);
    m_host = std::make_unique<TestGuiHost>();
  }

  void boxesStartFromTheCurrentVisibility() {
    m_ref->ColumnVisible[4] = false;
    TColumnOptionsForm form(*m_ref, *m_host);
    QCOMPARE(form.windowTitle(), QStringLiteral("Настройка отображения..."));
    QCOMPARE(form.Box(0)->objectName(), QStringLiteral("CheckBox1"));
    QCOMPARE(form.Box(11)->text(), QStringLiteral("Личный номер по паспорту"));
    QCOMPARE(form.Box(15)->text(), QStringLiteral("Наименование учебного заведения"));
    QVERIFY(!form.Box(4)->isChecked());
    QVERIFY(form.Box(5)->isChecked());
    QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("SelectAllButton"))->toolTip(),
             QStringLiteral("Выбрать все поля таблицы"));
  }

  void okWritesTheFile_data() {
    QTest::addColumn<int>("action");  // 0 deselect all, 1 select all, 2 hide passport only
    QTest::addColumn<QByteArray>("flags");
    QTest::newRow("deselect") << 0 << QByteArray("0000000000000000");
    QTest::newRow("select all") << 1 << QByteArray("1111111111111111");
    QTest::newRow("passport hidden") << 2 << QByteArray("1111111111101111");
  }
  void okWritesTheFile() {
    QFETCH(int, action);
    QFETCH(QByteArray, flags);
    // One column starts hidden so that a button acting at once would show: "select all" would turn
    // it on before OK.
    m_ref->ColumnVisible[3] = false;
    TColumnOptionsForm form(*m_ref, *m_host);
    if (action == 0) form.DeselectButtonClick();
    if (action >= 1) form.SelectAllButtonClick();
    // Here all boxes are already checked, so clearing box 11 leaves a single 0 after eleven 1s.
    if (action == 2) form.Box(11)->setChecked(false);
    // Neither button changes a column; only OK does.
    QVERIFY(!m_ref->ColumnVisible[3]);
    form.OkButtonClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(ReadBytes(ColumnsFile()), W("[Видимость столбцов]\r\n") + flags + "\r\n");
    // The file and the memory must agree: digit i of the line belongs to column i.
    for (int i = 0; i < 16; ++i) QCOMPARE(m_ref->ColumnVisible[size_t(i)], flags[i] == '1');
  }

  void closingByTheFrameChangesNothing() {
    // These bytes are a marker: finding them again proves that nothing was written.
    WriteBytes(ColumnsFile(), "old");
    TColumnOptionsForm form(*m_ref, *m_host);
    form.DeselectButtonClick();
    form.reject();
    QCOMPARE(ReadBytes(ColumnsFile()), QByteArray("old"));
    QVERIFY(m_ref->ColumnVisible[0]);
  }

  void aFileThatCannotBeWrittenKeepsTheDialogOpen() {
    // The parent folder does not exist either, so the file cannot be created.
    m_ref->FilesDir = m_folder->path() + QStringLiteral("/missing/deeper");
    TColumnOptionsForm form(*m_ref, *m_host);
    form.show();
    form.Box(2)->setChecked(false);
    form.OkButtonClick();
    QCOMPARE(m_host->messages.size(), 1);
    QVERIFY(
        m_host->messages[0].startsWith(QStringLiteral("Не удалось сохранить настройку столбцов.")));
    QVERIFY(form.isVisible());
    // The failed write left the old visibility in force although box 2 is cleared.
    QVERIFY(m_ref->ColumnVisible[2]);
  }

  // From the list's pop-up menu: OK applies to the list, and reopening shows the choice.
  void popupEntryAppliesTheChoiceToTheList() {
    Register reg;
    TMainForm window(*m_ref, reg, *m_host, *m_host);
    window.ShowActiveButton();
    for (int round = 0; round < 2; ++round) {
      bool seen = false;
      // ColumnViewOptionsClick does not return while the dialog is open, so the user's part is
      // queued first. Round 0 hides column 7 with OK; round 1 finds it unchecked and clears box 0,
      // which closing by the frame discards.
      QTimer::singleShot(0, &window, [&] {
        auto* form = qobject_cast<TColumnOptionsForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        seen = true;
        if (round == 0) {
          form->Box(7)->setChecked(false);
          form->OkButtonClick();
        } else {
          QVERIFY(!form->Box(7)->isChecked());
          form->Box(0)->setChecked(false);
          form->close();  // by the frame: nothing applied
        }
      });
      window.ColumnViewOptionsClick();
      QVERIFY(seen);
      QVERIFY(window.TreeList1()->isColumnHidden(7));
      QVERIFY(!window.TreeList1()->isColumnHidden(0));
    }
  }

 private:
  std::unique_ptr<TempProgramFolder> m_folder;
  std::unique_ptr<ReferenceData> m_ref;
  std::unique_ptr<TestGuiHost> m_host;
};

QTEST_MAIN(ColumnOptionsTest)
#include "ColumnOptionsTest.moc"
