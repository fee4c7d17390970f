/*
 * Drives the dialog that edits the list of specialities, mostly in a fresh temporary folder that
 * init() fills with a small workbook and a two-row list file. The form reads both while it is
 * constructed, so a test that needs a broken or missing file changes it before making the form.
 * ComboBox1 adds a row from the workbook, ComboBox2 sets the specialisation of the current row,
 * and Button2 writes the list back. Messages and questions go to the scripted host, whose answers
 * can still be queued once the form exists. Options().Rows() and CurrentRow() count rows in their
 * own order, while the grid shows them through a sorting proxy.
 */
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "core/Cp1251.h"
#include "reference/ReferenceData.h"
#include "reference/SpecList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedHost.h"
#include "ui/SpecOptionsUnit.h"

namespace {

// For expected values: the rows and the list file hold Windows-1251 bytes, so literals are
// converted before comparing. The text must exist in that code page.
QByteArray Cp1251(const QString& text) { return ToCp1251(text).value(); }

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// The grid's column as shown, top to bottom.
QStringList Column(const QTreeView* view, int column) {
  QStringList texts;
  // This is the sorting proxy, so row r here need not be row r of Options().Rows().
  const QAbstractItemModel* model = view->model();
  for (int r = 0; r < model->rowCount(); ++r)
    texts.append(model->index(r, column).data().toString());
  return texts;
}

// Entries read as code, space, name. The added space keeps "1-23 45 6" from matching "1-23 45 67",
// but "1-23 45 67" would still match an entry beginning "1-23 45 67 01", so the caller has to pass
// the right box. Gives -1 when nothing matches, which Choose() turns into a failure.
int FindEntry(const QComboBox* box, const QString& code) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).startsWith(code + QLatin1Char(' '))) return i;
  return -1;
}

// Acts as a user's choice: setCurrentIndex() alone does not emit activated(). A failed QVERIFY
// marks the test as failed but returns from this helper only, so the calling test runs on.
void Choose(QComboBox* box, int index) {
  QVERIFY(index >= 0);
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

}  // namespace

class SpecOptionsFormTest : public QObject {
  Q_OBJECT

 private:
  // Held by pointer so that init() can swap in a new folder; what one test leaves on disk, such as
  // a directory in place of the list, goes away with the old one.
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<ReferenceData> m_ref;
  ScriptedHost m_host;

  QString Files(const QString& name) const {
    return m_ref->FilesFolder() + QLatin1Char('/') + name;
  }
  QString ListPath() const { return m_ref->SettingsPath(QStringLiteral("spec.xml")); }

 private Q_SLOTS:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath(QStringLiteral("Files"));
    m_ref = std::make_unique<ReferenceData>(m_dir->path());
    // QFile::copy() does not overwrite, so the target folder has to be new. If this fails, Qt Test
    // skips the test that init() was preparing.
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("workbook/basic.xls")),
                        Files(QStringLiteral("VUZspec.xls"))));
    // One row per line, with code, speciality, specialisation and qualification split by "~"; "-"
    // stands for no specialisation. The rows are in reverse on purpose, to show that the grid
    // sorts them.
    WriteBytes(ListPath(), Cp1251(QStringLiteral("2-00 00 02~Юриспруденция~-~Юрист\r\n"
                                                 "2-00 00 01~Архитектура~-~Архитектор\r\n")));
    m_host = ScriptedHost();
  }

  void opensWithTheFileRowsSortedAndTheWorkbookPicker() {
    TSpecOptionsForm form(*m_ref, m_host);
    // Watches the model for as long as the tester lives and reports broken row or index signalling
    // as a test failure.
    QAbstractItemModelTester tester(form.dxTreeList1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(m_host.messages.isEmpty());
    // Юриспруденция comes first in the file, yet the grid opens with Архитектура on top.
    QCOMPARE(Column(form.dxTreeList1, 1),
             (QStringList{QStringLiteral("Архитектура"), QStringLiteral("Юриспруденция")}));
    QCOMPARE(form.ComboBox1->count(), 3);
    // Nothing is preselected, so the placeholder shows and opening the form adds no row.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QCOMPARE(form.ComboBox1->placeholderText(), QStringLiteral("Выбор..."));
    QCOMPARE(form.dxTreeList1->model()->headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("Название квалификации"));
    // Code and speciality are read-only, the other two editable.
    const QAbstractItemModel* m = form.dxTreeList1->model();
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    QVERIFY(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
  }

  void pickingSpecialitiesAndSpecialisations() {
    TSpecOptionsForm form(*m_ref, m_host);
    QAbstractItemModelTester tester(form.dxTreeList1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Without specialisations: "-" in the row and as the picker's only, selected entry.
    Choose(form.ComboBox1, FindEntry(form.ComboBox1, QStringLiteral("1-11 22 33")));
    qsizetype row = form.CurrentRow();
    // The list file gave rows 0 and 1, so the picked speciality is appended as row 2, wherever the
    // grid shows it.
    QCOMPARE(row, qsizetype{2});
    QCOMPARE(form.Options().Rows()[row].Specialisation, QByteArray("-"));
    QCOMPARE(Items(form.ComboBox2), QStringList{QStringLiteral("-")});
    QCOMPARE(form.ComboBox2->currentIndex(), 0);

    Choose(form.ComboBox1, FindEntry(form.ComboBox1, QStringLiteral("1-23 45 67")));
    row = form.CurrentRow();
    QCOMPARE(form.Options().Rows()[row].Code, QByteArray("1-23 45 67"));
    QCOMPARE(form.ComboBox2->count(), 2);
    // With two specialisations to choose from none is preselected, unlike the single "-" above.
    QCOMPARE(form.ComboBox2->currentIndex(), -1);
    // The speciality's own qualification is Экономист, so the first specialisation's equal one
    // is not added again; the second one is.
    Choose(form.ComboBox2, FindEntry(form.ComboBox2, QStringLiteral("1-23 45 67 01")));
    Choose(form.ComboBox2, FindEntry(form.ComboBox2, QStringLiteral("1-23 45 67 02")));
    // The second choice replaces code and specialisation in the same row, whereas qualifications
    // add up: Экономист stays and Менеджер is joined to it with "; ".
    const SpecRow& picked = form.Options().Rows()[row];
    QCOMPARE(picked.Code, QByteArray("1-23 45 67 02"));
    QCOMPARE(picked.Specialisation, Cp1251(QStringLiteral("Менеджмент")));
    QCOMPARE(picked.Qualification, Cp1251(QStringLiteral("Экономист; Менеджер")));

    // Moving to another row refills the picker for that row; back again, the row now carries
    // a specialisation code and still offers its siblings.
    form.dxTreeList1->setCurrentIndex(form.dxTreeList1->model()->index(0, 0));
    QCOMPARE(Items(form.ComboBox2), QStringList{QStringLiteral("-")});
    // row counts in the source model, so it has to be mapped through the proxy to find the grid
    // line to return to.
    auto* proxy = static_cast<QSortFilterProxyModel*>(form.dxTreeList1->model());
    const QModelIndex back = proxy->mapFromSource(proxy->sourceModel()->index(int(row), 0));
    form.dxTreeList1->setCurrentIndex(back);
    QCOMPARE(form.ComboBox2->count(), 2);
  }

  void handMadeSpecialitiesAndDelete() {
    TSpecOptionsForm form(*m_ref, m_host);
    // Answers are used up in order, one per click on SpeedButton1; nullopt plays a cancelled
    // prompt. The first two must add nothing, so the list stays at the two rows from the file.
    m_host.inputAnswers = {std::nullopt, QString(), QStringLiteral("Своя специальность"),
                           QStringLiteral("Ещё одна")};
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);  // cancelled
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);  // empty
    QCOMPARE(form.Options().Rows().size(), qsizetype{2});
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    // The host records a prompt as title, question and suggested text joined by "|".
    QCOMPARE(m_host.inputPrompts.last(),
             QStringLiteral("Добавить...|Укажите название специальности|Новая специальность"));
    QCOMPARE(form.Options().Rows().last(),
             (SpecRow{"K1-001", Cp1251(QStringLiteral("Своя специальность")), "-", "-"}));
    // The new row becomes the current one, which is why the SpeedButton2 click further down
    // removes the row added last.
    QCOMPARE(form.CurrentRow(), qsizetype{2});
    QCOMPARE(Items(form.ComboBox2), QStringList{QStringLiteral("-")});
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QCOMPARE(form.Options().Rows().last().Code, QByteArray("K1-002"));

    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);  // deletes K1-002, the current row
    QCOMPARE(form.Options().Rows().size(), qsizetype{3});
    QCOMPARE(form.Options().Rows().last().Code, QByteArray("K1-001"));
    m_host.inputAnswers = {QStringLiteral("Третья")};
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    // K1-002 is given out again after its row was deleted: the number depends on the rows present,
    // not on how many were ever added.
    QCOMPARE(form.Options().Rows().last().Code, QByteArray("K1-002"));
    QVERIFY(m_host.messages.isEmpty());
  }

  void cellsRefuseTildeAndLineBreaks() {
    TSpecOptionsForm form(*m_ref, m_host);
    form.show();
    QAbstractItemModel* m = form.dxTreeList1->model();
    const QModelIndex cell = m->index(0, 3);
    // "~" separates the fields in the list file and a line break ends a row, so either one inside
    // a cell would change how the file is read back.
    QVERIFY(!m->setData(cell, QStringLiteral("a~b")));
    QVERIFY(!m->setData(cell, QStringLiteral("a\nb")));
    QCOMPARE(cell.data().toString(), QStringLiteral("Архитектор"));
    form.dxTreeList1->setCurrentIndex(cell);
    form.dxTreeList1->edit(cell);
    // The line edit exists only while the cell is being edited, so it is looked up after edit().
    auto* editor = form.dxTreeList1->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("ab~c"));
    // While typing, the "~" alone is dropped and the rest of the text is kept; setData() above
    // refuses the whole value instead.
    QCOMPARE(editor->text(), QStringLiteral("abc"));
  }

  void okRefusesAnEmptyQualificationThenWritesTheShownOrder() {
    TSpecOptionsForm form(*m_ref, m_host);
    int saved = 0;
    form.SetOnSaved([&] { ++saved; });
    form.show();
    const QByteArray before = ReadBytes(ListPath());
    // In the workbook 1-11 22 33 has no qualification.
    Choose(form.ComboBox1, FindEntry(form.ComboBox1, QStringLiteral("1-11 22 33")));
    // The picked row arrives with an empty qualification, which stops OK before anything is
    // written.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(m_host.messages,
             QStringList{QStringLiteral(
                 "\"Квалификация\" должна быть указана для всего списка специальностей!!")});
    QVERIFY(form.isVisible());
    QCOMPARE(saved, 0);
    QCOMPARE(ReadBytes(ListPath()), before);

    QAbstractItemModel* m = form.dxTreeList1->model();
    const QModelIndex current = form.dxTreeList1->currentIndex();
    // The column index belongs to the grid's model, so the row must come from the view's current
    // index and not from CurrentRow(). The text has a small first letter and a trailing colon and
    // space; the file below holds plain "Юрист".
    QVERIFY(m->setData(m->index(current.row(), 3), QStringLiteral("юрист: ")));
    // Sorted by code descending, the file follows the grid.
    form.dxTreeList1->sortByColumn(0, Qt::DescendingOrder);
    // The sort comes after the edit because it moves rows, and current.row() was needed to reach
    // the right cell.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(saved, 1);
    QCOMPARE(ReadBytes(ListPath()), Cp1251(QStringLiteral("2-00 00 02~Юриспруденция~-~Юрист\r\n"
                                                          "2-00 00 01~Архитектура~-~Архитектор\r\n"
                                                          "1-11 22 33~Правоведение~-~Юрист\r\n")));
  }

  void cancelWritesNothing() {
    TSpecOptionsForm form(*m_ref, m_host);
    const QByteArray before = ReadBytes(ListPath());
    // Adds a row first, so that there is an unsaved change for Button3 to drop.
    m_host.inputAnswers = {QStringLiteral("Своя")};
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(ReadBytes(ListPath()), before);
  }

  void brokenWorkbookLeavesThePickersEmpty() {
    // Overwrites the good workbook from init() before the form reads it.
    WriteBytes(Files(QStringLiteral("VUZspec.xls")), "not a workbook");
    TSpecOptionsForm form(*m_ref, m_host);
    QCOMPARE(m_host.messages.size(), 1);
    QVERIFY(m_host.messages[0].contains(QStringLiteral("VUZspec.xls")));
    QCOMPARE(form.ComboBox1->count(), 0);
    // The list file is read independently of the workbook, so its two rows are still there to
    // edit.
    QCOMPARE(form.dxTreeList1->model()->rowCount(), 2);
  }

  void unreadableListIsReplacedOnlyAfterAsking() {
    QFile::remove(ListPath());
    // A directory at the path makes the file exist and yet fail to open, which is a different case
    // from a missing list: here the user is told at once.
    QDir().mkpath(ListPath());  // there, but not a readable file
    TSpecOptionsForm form(*m_ref, m_host);
    QCOMPARE(m_host.messages.size(), 1);
    form.show();
    // A hand-made row carries "-" as its qualification, which is not empty, so the list has
    // something to save and no blank cell to be refused for.
    m_host.inputAnswers = {QStringLiteral("Своя")};
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    // With the question answered no, the dialog stays open and the directory is left in place.
    m_host.confirmAnswers = {false};
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(m_host.confirmations.size(), 1);
    QVERIFY(form.isVisible());
    QVERIFY(QFileInfo(ListPath()).isDir());
  }

  void missingListStartsEmptyWithTheWorkbook() {
    QFile::remove(ListPath());
    TSpecOptionsForm form(*m_ref, m_host);
    // A missing list is a normal start and gives no message, unlike an unreadable one.
    QVERIFY(m_host.messages.isEmpty());
    QCOMPARE(form.dxTreeList1->model()->rowCount(), 0);
    QCOMPARE(form.ComboBox1->count(), 3);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);  // nothing to delete
    // With no current row ComboBox2 has no entries at all, not even "-".
    QCOMPARE(form.ComboBox2->count(), 0);
  }

  void buildsAListFromTheSampleWorkbook() {
    // Works on a sample program folder with its own ReferenceData; the folder and m_ref from
    // init() are not used here.
    TempProgramFolder sample;
    ReferenceData ref(sample.path());
    QFile::remove(ref.SettingsPath(QStringLiteral("spec.xml")));
    TSpecOptionsForm form(ref, m_host);
    QVERIFY(m_host.messages.isEmpty());
    // Lower bounds, so the sample workbook may gain entries without breaking the test.
    QVERIFY(form.ComboBox1->count() >= 20);
    Choose(form.ComboBox1, FindEntry(form.ComboBox1, QStringLiteral("1-25 01 04")));
    QVERIFY(form.ComboBox2->count() >= 2);
    Choose(form.ComboBox2, FindEntry(form.ComboBox2, QStringLiteral("1-25 01 04 01")));
    // No specialisation is chosen for this one, so its row has to be saved with "-".
    Choose(form.ComboBox1, FindEntry(form.ComboBox1, QStringLiteral("1-24 01 03")));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Reads the file back through the parser, which checks that what OK writes can be loaded
    // again.
    const QList<SpecRow> rows =
        ParseSpecList(ReadBytes(ref.SettingsPath(QStringLiteral("spec.xml"))));
    QCOMPARE(rows.size(), qsizetype{2});
    // 1-25 precedes 1-24 in the file, so without a sort by the user the rows are not in ascending
    // code order.
    QCOMPARE(rows[0].Code, QByteArray("1-25 01 04 01"));
    QCOMPARE(rows[0].Specialisation, Cp1251(QStringLiteral("Банковское дело")));
    QCOMPARE(rows[1].Specialisation, QByteArray("-"));
  }
};

QTEST_MAIN(SpecOptionsFormTest)
#include "tst_specoptions.moc"
