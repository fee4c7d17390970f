/*
 * Checks the about box and the printed form of the record list. The about box is built over a
 * temporary program folder and judged by its labels, its picture and the messages sent to the
 * host. The printing tests fill a register by hand, emit RecordsChanged so that the window's model
 * takes up the rows, and then ask a RecordPrinter built on that model and the list's header for
 * columns, heights, widths and pages. The last test goes through the window's own preview command.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "core/Register.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AboutUnit.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/RecordPrinter.h"

namespace {
// The window over a register and the printed layout of its list on landscape A4.
struct PrintedList {
  // The register must be filled and its file name set before this runs, because the layout
  // receives the print title while the members are being built. The signal comes afterwards, in
  // the body, and the layout sees the rows through the model it was given.
  PrintedList(ReferenceData& ref, Register& reg) : window(ref, reg, host, host) {
    Q_EMIT reg.RecordsChanged();
    RecordPrinter::SetUpPrinter(printer);
  }
  // Members are built in this order and destroyed in reverse: the window needs the host, and the
  // layout needs the window's model and header.
  TestGuiHost host;
  TMainForm window;
  QPrinter printer{QPrinter::HighResolution};
  RecordPrinter layout{*window.Model(), *window.TreeList1()->horizontalHeader(),
                       window.PrintTitle()};
};
}  // namespace

class AboutAndPrintTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aboutBoxWithoutLogoTellsAndShowsItsOwnPicture() {
    TempProgramFolder folder(false);
    ReferenceData ref(folder.path());
    TestGuiHost host;
    TAboutForm about(ref, host);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(host.messages[0].contains(QStringLiteral("\"logo.bmp\"")));
    QVERIFY(!about.ShowsLogoFile());
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе \"Тиравен\""));
    QVERIFY(!about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label4"))->text(),
             QStringLiteral("версия от 01.10.2009"));
  }

  void aboutBoxLoadsTheLogoFile() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    TestGuiHost host;
    TAboutForm about(ref, host);
    QVERIFY(host.messages.isEmpty());
    QVERIFY(about.ShowsLogoFile());
  }

  void aboutBoxNamesTheSettingsFolderInUse() {
    TempProgramFolder folder;
    const QString own = folder.file(QStringLiteral("user/Files"));
    ReferenceData ref(folder.path(), own);
    TestGuiHost host;
    TAboutForm about(ref, host);
    QString shown = about.findChild<QLabel*>(QStringLiteral("SettingsFolder"))->text();
    // U+200B is the zero-width space, a place where a long path may wrap. It is removed so that
    // the plain path can be compared.
    shown.remove(QChar(0x200B));
    QCOMPARE(shown, QStringLiteral("Папка настроек: ") + QDir::toNativeSeparators(own));
  }

  void clickAnywhereClosesTheAboutBox_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("picture") << QStringLiteral("Image1");
    QTest::newRow("version text") << QStringLiteral("Label4");
    QTest::newRow("OK") << QStringLiteral("Button1");
    QTest::newRow("box itself") << QString();
  }
  void clickAnywhereClosesTheAboutBox() {
    QFETCH(QString, target);
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    TestGuiHost host;
    TAboutForm about(ref, host);
    about.show();
    // An empty target stands for the dialog itself. The click position is relative to the chosen
    // widget, so (3, 3) is just inside its top left corner.
    QWidget* widget = target.isEmpty() ? &about : about.findChild<QWidget*>(target);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(about.result(), int(QDialog::Accepted));
    QVERIFY(!about.isVisible());
  }

  // The printed table: visible columns in the list's visual order, rows in the sort order.
  void printsTheVisibleColumnsInListOrder() {
    ReferenceData ref;
    FillReference(ref);
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = QStringLiteral("/tmp/2009.diplom");
    for (int i = 0; i < 120; ++i)
      reg.RecordLines.append(RecordOf({QByteArray::number(i).constData(), "0", "0", "Фамилия"}));
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    Q_EMIT reg.RecordsChanged();
    QHeaderView* header = window.TreeList1()->horizontalHeader();
    window.TreeList1()->setColumnHidden(11, true);
    // Sections move by visual position but keep their logical number. With column 11 hidden and
    // column 15 moved to the front, 16 - 1 = 15 columns remain and the first of them is logical
    // column 15.
    header->moveSection(header->visualIndex(15), 0);
    RecordPrinter layout(*window.Model(), *header, window.PrintTitle());
    QCOMPARE(layout.Columns().size(), 15);
    QCOMPARE(layout.Columns().first(), 15);
    QVERIFY(!layout.Columns().contains(11));
    QCOMPARE(window.PrintTitle(), QStringLiteral("Список выданных документов: 2009.diplom"));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    RecordPrinter::SetUpPrinter(printer);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("list.pdf")));
    // Paper, orientation and resolution decide how many rows fit, so the pages are counted on the
    // same configured printer that prints them.
    const int pages = layout.PageCount(printer);
    QVERIFY(pages >= 2);
    layout.Print(printer);
    const QByteArray pdf = ReadBytes(dir.filePath(QStringLiteral("list.pdf")));
    QVERIFY(pdf.startsWith("%PDF"));
    // The character after "/Page" matters: without it the count would also take in "/Type /Pages",
    // the node of the page tree.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
             qsizetype(pages));
  }

  // A long text wraps inside its column: its row grows instead of cutting the text.
  void longTextsWrapInsideTheirColumn() {
    ReferenceData ref;
    FillReference(ref);
    QList<TSchoolInfo> rows = ref.Schools();
    // Code 307 joins the classifier with a name too long for one line. The second record refers to
    // it by its last field, while the first uses 305 and gives the height to compare with.
    rows.append({307, 307, QDate(1995, 9, 1),
                 W("Учреждение образования \"Северо-Западный государственный ордена "
                   "Трудового Красного Знамени технологический университет имени "
                   "основателей города\"")});
    ref.SetSchools(rows);
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = QStringLiteral("/tmp/2009.diplom");
    reg.RecordLines = {
        RecordOf({"1", "0", "0", "Орлова", "", "a", "", "", "", "", "", "", "", "", "", "305"}),
        RecordOf({"2", "0", "0", "Белов", "", "b", "", "", "", "", "", "", "", "", "", "307"})};
    PrintedList printed(ref, reg);
    QCOMPARE(printed.window.Model()->CellText(1, 15), ref.Schools().last().Name);
    QVERIFY(printed.layout.RowHeight(printed.printer, 1) >=
            2 * printed.layout.RowHeight(printed.printer, 0));
    QCOMPARE(printed.layout.PageCount(printed.printer), 1);
  }

  // Texts that cannot wrap (dates, numbers, passport numbers) are printed whole, also with
  // all sixteen columns of a real register on the page.
  void unbreakableTextsArePrintedWhole() {
    TempProgramFolder folder;
    ReferenceData ref(folder.path());
    TestGuiHost host;
    QVERIFY(LoadReferenceData(ref, host, MissingAttributes::KeepDefaults));
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = QStringLiteral("/tmp/Образец.diplom");
    const QByteArray sample =
        ReadBytes(QDir(SampleFilesFolder()).filePath(QStringLiteral("../sample/Образец.diplom")));
    // Headings, which begin with "<", and blank lines are not records. Splitting at "\n" leaves
    // the "\r" of each CRLF at the end of the line, and chopped(1) takes it off; a sample with
    // bare "\n" would lose a real character instead.
    for (const QByteArray& line : sample.split('\n'))
      if (!line.startsWith('<') && !line.trimmed().isEmpty())
        reg.RecordLines.append(line.chopped(1));
    PrintedList printed(ref, reg);
    const TMainForm& window = printed.window;
    const RecordPrinter& layout = printed.layout;
    const QList<int> widths = layout.PrintedWidths(printed.printer);
    // Metrics made for the printer measure in its device units, the same units as the printed
    // widths; screen metrics could not be compared with them.
    const QFontMetrics fm(layout.PrintedFont(printed.printer), &printed.printer);
    QCOMPARE(widths.size(), kRecordFieldCount);
    // Every 37th row is enough of a sample: 0, 37, 74 and so on.
    for (int row = 0; row < window.Model()->rowCount(); row += 37) {
      for (RecordField field : {RecordField::Create, RecordField::Num, RecordField::Pasp,
                                RecordField::Start, RecordField::Stop}) {
        const int c = FieldIndex(field);
        const QString text = window.Model()->data(window.Model()->index(row, c)).toString();
        // Widths are listed in printed order while c is a logical column, so indexOf turns one
        // into the other.
        QVERIFY2(fm.horizontalAdvance(text) < widths[layout.Columns().indexOf(c)],
                 qPrintable(text));
      }
    }
  }

  // The preview command opens the platform's preview of the printed list.
  void previewCommandShowsThePrintedList() {
    ReferenceData ref;
    FillReference(ref);
    Register reg;
    reg.CreateLists();
    reg.CurrentFileName = QStringLiteral("/tmp/2009.diplom");
    reg.RecordLines = {RecordOf({"1", "0", "0", "Орлова"})};
    TestGuiHost host;
    TMainForm window(ref, reg, host, host);
    Q_EMIT reg.RecordsChanged();
    window.ShowActiveButton();
    bool seen = false;
    // The preview is modal and holds up PreViewButtonClick, so the check is queued beforehand and
    // runs inside the dialog's event loop. A failing QVERIFY leaves only the lambda; the flag
    // tells the test itself that the checks were passed.
    QTimer::singleShot(0, &window, [&] {
      auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      QVERIFY(preview);
      QCOMPARE(preview->printer()->pageLayout().orientation(), QPageLayout::Landscape);
      seen = true;
      preview->reject();
    });
    window.PreViewButtonClick();
    QVERIFY(seen);
  }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AboutAndPrintTest)
#include "AboutAndPrintTest.moc"
