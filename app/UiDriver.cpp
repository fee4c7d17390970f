// A small driver of the main window for the screenshot and the list benchmark. It runs the
// real window and commands, answers the Host's questions itself (messages go to standard
// error), and never shows the about box.
//
//   tiraven-ui-driver --generate N FILE         write a register of N invented records
//   tiraven-ui-driver --screenshot PNG FILE     open FILE, search, grab the window and the
//                                               dialogs beside PNG
//   tiraven-ui-driver --bench FILE              open FILE, show, sort, scroll, search, change
//                                               records; print timings
// --files DIR chooses the program folder whose Files subfolder is used (default: beside the
// executable).

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "core/Cp1251.h"
#include "core/Platform.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/SafeFile.h"
#include "editing/RecordCommands.h"
#include "files/FileCommands.h"
#include "reference/ReferenceData.h"
#include "reference/SettingsLocation.h"
#include "ui/AboutUnit.h"
#include "ui/ChangeSchoolNameUnit.h"
#include "ui/ColumnOptionsUnit.h"
#include "ui/EditDiplomUnit.h"
#include "ui/GuiHost.h"
#include "ui/MainUnit.h"
#include "ui/RecordModel.h"
#include "ui/RecordPrinter.h"
#include "ui/RecordUndo.h"
#include "ui/RegisterCheckUnit.h"
#include "ui/Translations.h"
#include "ui/WaitUnit.h"

namespace {

// The text is converted to UTF-8 explicitly, so Cyrillic comes out in the same bytes whatever the
// locale. The temporary byte array lives until fprintf returns, which is as long as its pointer is
// needed.
void Err(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

// Answers every question without a modal window.
class DriverHost : public GuiHost {
 public:
  void Message(const QString& text) override { Err(QStringLiteral("сообщение: ") + BoxText(text)); }
  // The answer is no each time, so a step that the window makes depend on a yes is not taken. The
  // line printed shows in the log which question was declined.
  bool Confirm(const QString& text) override {
    Err(QStringLiteral("вопрос (нет): ") + BoxText(text));
    return false;
  }
  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  bool EditInstitutionAttributes(ReferenceData&) override { return false; }
  std::optional<qint32> AskSchoolCorrection(const ReferenceData&, const SchoolQuestion&) override {
    return std::nullopt;
  }
  void OpenDocument(const QString& path) override { Err(QStringLiteral("документ: ") + path); }
  void OpenInTextEditor(const QString& path) override { Err(QStringLiteral("документ: ") + path); }
  // Hands back `next` whatever title, folder or filter is asked for. It does not clear it, so a
  // second request gets the same path again.
  std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&,
                                      const QString&) override {
    return next;
  }
  // The path the next open request receives. It starts empty, which reads as no file chosen, so it
  // has to be set before the open button is clicked.
  std::optional<QString> next;
};

// Invented names and texts; deterministic for a given count.
int Generate(const ReferenceData& ref, qint64 count, const QString& path) {
  // A surname is root + middle + ending, and the roots stop short of the final consonant so that
  // the endings fit: "Ивано" + "" + "в" gives "Иванов", "Ивано" + "ни" + "вский" gives
  // "Иваонивский" with the middle put in between. 30 roots, 8 middles and 6 endings allow up to
  // 1440 combinations. The bounds passed to pick below repeat these array sizes as plain numbers,
  // so a changed array needs its bound changed too.
  const char* roots[] = {"Ивано",   "Петро",  "Сидоре",  "Кузнецо", "Смирно",  "Волко",
                         "Соколо",  "Лебеде", "Козло",   "Новико",  "Морозо",  "Павло",
                         "Семёно",  "Голубе", "Виногра", "Богдано", "Воробье", "Фёдоро",
                         "Михайло", "Беляе",  "Тарасо",  "Белоусо", "Комаро",  "Орло",
                         "Киселё",  "Макаро", "Андрее",  "Ковалё",  "Ильи",    "Гусе"};
  const char* middles[] = {"", "ни", "ри", "ло", "ше", "ту", "ма", "ко"};
  const char* endings[] = {"в", "ва", "вский", "вская", "вич", "нко"};
  const char* first[] = {"Александр", "Анна",    "Дмитрий",   "Мария",   "Сергей",
                         "Елена",     "Андрей",  "Ольга",     "Алексей", "Татьяна",
                         "Иван",      "Наталья", "Максим",    "Юлия",    "Павел",
                         "Ирина",     "Николай", "Екатерина", "Артём",   "Светлана"};
  const char* patronymic[] = {"Александрович", "Андреевна",    "Дмитриевич", "Сергеевна",
                              "Игоревич",      "Николаевна",   "Петрович",   "Викторовна",
                              "Олегович",      "Владимировна", "Юрьевич",    "Михайловна",
                              "Павлович",      "Ивановна"};
  const char* spec[] = {"Программное обеспечение",
                        "Экономика и управление",
                        "Физика",
                        "Прикладная математика",
                        "Журналистика",
                        "Строительство зданий",
                        "Биология",
                        "Менеджмент",
                        "Правоведение",
                        "Химическая технология"};
  // Runs parallel to `spec`: one index is used for both, so entry 5, "Инженер-строитель", belongs
  // to "Строительство зданий". Insert or remove entries in both arrays at the same place.
  const char* kw[] = {"Инженер-программист", "Экономист", "Физик",    "Математик", "Журналист",
                      "Инженер-строитель",   "Биолог",    "Менеджер", "Юрист",     "Инженер-химик"};
  const char* series[] = {"ВА", "ВБ", "ДА", "МГ", "ЕР"};
  // Codes are collected once each, in order of first appearance, because several rows may carry
  // the same code. Without this a code with many rows would be drawn more often than one with a
  // single row.
  QList<qint32> schools;
  for (const TSchoolInfo& row : ref.Schools())
    if (!schools.contains(row.Code)) schools.append(row.Code);
  // Keeps the list from being empty, since each record below indexes it with a random position.
  // Code 1 is then used throughout.
  if (schools.isEmpty()) schools.append(1);
  // At least 1, so that an empty reference list still gives pick a positive bound and the records
  // get index 0.
  const int levels = std::max<int>(1, static_cast<int>(ref.EducationLevels.size()));
  const int types = std::max<int>(1, static_cast<int>(ref.DocumentTypes.size()));

  // A fixed seed makes runs repeatable. One sequence feeds all the fields, so adding, removing or
  // reordering a single pick changes the values drawn after it, in this record and in those that
  // follow.
  QRandomGenerator random(20091001);
  auto pick = [&random](int n) { return static_cast<int>(random.bounded(n)); };
  // The register is written through Open, WriteLine and Commit, in that order. Only the first and
  // last are checked here, so success is reported on the strength of Commit; either failure
  // returns 4.
  SafeFileWriter out(path);
  if (Status opened = out.Open(); !opened) {
    Err(opened.error().message);
    return 4;
  }
  out.WriteLine(Cp1251Text("<Список выданных документов>"));
  for (qint64 i = 0; i < count; ++i) {
    RecordFields f;
    // Gives 2000 to 2009. The start year is set five years earlier, so a draw of 3 makes 1998 and
    // 2003.
    const int stop = 2000 + pick(10);
    f[RecordField::RegNum] = QByteArray::number(i + 1);
    f[RecordField::Level] = QByteArray::number(pick(levels));
    // Draws from the first three document types at most, or from fewer when the reference data
    // lists fewer.
    f[RecordField::DocType] = QByteArray::number(pick(std::min(types, 3)));
    f[RecordField::F] =
        Cp1251Text(roots[pick(30)]) + Cp1251Text(middles[pick(8)]) + Cp1251Text(endings[pick(6)]);
    f[RecordField::I] = Cp1251Text(first[pick(20)]);
    f[RecordField::O] = Cp1251Text(patronymic[pick(14)]);
    f[RecordField::Start] = QByteArray::number(stop - 5);
    f[RecordField::Stop] = QByteArray::number(stop);
    // The day is 10 to 27, so it has two digits without padding: a draw of 17 with stop year 2009
    // gives "27.06.2009".
    f[RecordField::Create] = QByteArray::number(10 + pick(18)) + ".06." + QByteArray::number(stop);
    f[RecordField::Ser] = Cp1251Text(series[pick(5)]);
    // Numbers count up from 1000000 and never repeat within a file, which the benchmark relies on
    // when it sorts by this column as a unique one.
    f[RecordField::Num] = QByteArray::number(1000000 + i);
    // About one record in four gets "-". The others get seven digits, "A", three digits, "PB" and
    // one digit: draws of 5, 7 and 3 give "3000005A107PB3".
    f[RecordField::Pasp] = pick(4) == 0 ? QByteArray("-")
                                        : QByteArray::number(3000000 + pick(900000)) + "A" +
                                              QByteArray::number(100 + pick(800)) + "PB" +
                                              QByteArray::number(pick(10));
    // One draw serves both `spec` and `kw`, which keeps the two texts of a record matched.
    const int s = pick(10);
    f[RecordField::Spec] = Cp1251Text(spec[s]);
    f[RecordField::Spz] = "-";
    f[RecordField::Kw] = Cp1251Text(kw[s]);
    f[RecordField::School] = QByteArray::number(schools[pick(static_cast<int>(schools.size()))]);
    out.WriteLine(JoinRecordLine(f));
  }
  if (Status committed = out.Commit(); !committed) {
    Err(committed.error().message);
    return 4;
  }
  return 0;
}

// Handles the events already waiting, three times over, because handling one event can post
// others, such as a repaint after a layout change. It does not wait for timers that are not yet
// due. The pictures need it before each grab, and the benchmark counts it as part of most steps.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The window and the dialogs a clerk sees, each grabbed into a picture beside `mainPng` (the
// maximised main window): -about, -columns, -wait, and entry-dialog.png, correction-dialog.png
// (over the progress window), open-dialog.png, print-preview.png.
bool Screenshots(ReferenceData& ref, const Register& reg, DriverHost& host, TMainForm& window,
                 const QString& mainPng) {
  // Drops a four-character extension, so "shot.png" becomes "shot" and the about picture
  // "shot-about.png". The path must therefore end in an extension of that length.
  const QString base = mainPng.chopped(4);
  const QDir folder = QFileInfo(mainPng).absoluteDir();
  bool saved = true;
  // A picture that cannot be written is reported and remembered, but the run goes on, so one bad
  // path does not cost the remaining pictures. The caller turns the final false into exit code 4.
  auto save = [&saved](const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
      Err(QStringLiteral("не записан снимок: ") + path);
      saved = false;
    }
  };
  QScreen* screen = QGuiApplication::primaryScreen();
  // Copies a piece of the screen instead of painting one widget, which is the way to get two
  // overlapping windows into one picture as they are stacked.
  auto grabScreenArea = [screen](const QRect& area) {
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  };
  // The window as maximised: no window manager runs under Xvfb to do it.
  window.setGeometry(screen->availableGeometry());
  Settle();

  // The dialogs are opened with show(), which returns at once, where exec() would block here until
  // someone closed them. They sit on the stack with `window` as parent: they are destroyed when
  // this function ends, before the window, and so drop out of its list of children first.
  TAboutForm about(ref, host, &window);
  about.show();
  Settle();
  save(about.grab(), base + QStringLiteral("-about.png"));
  about.hide();
  TColumnOptionsForm columns(ref, host, &window);
  columns.show();
  Settle();
  save(columns.grab(), base + QStringLiteral("-columns.png"));
  columns.hide();

  window.SearchEdit()->setText(QStringLiteral("физик"));
  window.SearchButtonClick();
  window.SearchButtonClick();
  Settle();
  save(window.grab(), mainPng);

  // The entry dialog holding the focused record, as "Исправить" shows it.
  TEditDiplomForm& entry = window.Records()->EditForm();
  // A negative focused row is raised to 0, so the first record is used when none has the focus. If
  // that row has no line either, the dialog is shown without being prepared.
  if (const QByteArray* line = window.Model()->LineOfRow(std::max(0, window.FocusedRow())))
    entry.PrepareForRecord(SplitRecordLine(*line));
  entry.show();
  Settle();
  save(entry.grab(), folder.filePath(QStringLiteral("entry-dialog.png")));
  entry.hide();

  // A legacy import asking for an institution's name while its progress window is up.
  host.ShowProgress(QStringLiteral("Выполняется конвертация файла в формат .diplom"));
  host.SetProgress(11);
  Settle();
  save(host.WaitForm()->grab(), base + QStringLiteral("-wait.png"));
  TChangeSchoolForm question(ref, &window);
  question.InitSchoolsList(QDate(2004, 6, 30));
  question.SetOldSchoolName(Cp1251Text("Синегорский гос. технический институт"));
  question.SetYearText(QStringLiteral("30.06.2004"));
  // Has to come before show(), because changing modality has no effect on a window already
  // visible. Even when modal, show() returns at once and the grab below can run.
  question.setModal(true);
  question.show();
  Settle();
  // The smallest rectangle around both frames, then 40 pixels of margin, cut at the screen's
  // edges. Frames spanning x 300 to 700 and 350 to 650 give 300 to 700, and 260 to 740 with the
  // margin.
  QRect both = question.frameGeometry().united(host.WaitForm()->frameGeometry());
  save(grabScreenArea(both.adjusted(-40, -40, 40, 40).intersected(screen->geometry())),
       folder.filePath(QStringLiteral("correction-dialog.png")));
  question.hide();
  // Only now, since the picture above needs the progress window still on the screen behind the
  // question.
  host.HideProgress();

  QFileDialog open(&window, QStringLiteral("Открыть"),
                   QFileInfo(reg.CurrentFileName).absolutePath(),
                   QStringLiteral("Тиравен (*.diplom);;Файлы XML (*.xml)"));
  // A native file dialog is drawn by the platform, not by Qt, so grab() could not paint it. The
  // option must be set before the dialog is shown.
  open.setOption(QFileDialog::DontUseNativeDialog);
  open.resize(760, 480);
  open.show();
  Settle();
  save(open.grab(), folder.filePath(QStringLiteral("open-dialog.png")));
  open.hide();

  QPrinter printer(QPrinter::HighResolution);
  // Done before the preview is built on this printer, so that the preview starts from the finished
  // page settings.
  RecordPrinter::SetUpPrinter(printer);
  const RecordPrinter layout(*window.Model(), *window.TreeList1()->horizontalHeader(),
                             window.PrintTitle());
  QPrintPreviewDialog preview(&printer, &window);
  preview.setWindowTitle(QStringLiteral("Просмотр документа"));
  // The preview calls this back whenever it needs its pages, which happens while events are
  // handled, not at this line. `layout` is captured by reference, so it and `printer` are declared
  // before `preview` and outlive it.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&layout](QPrinter* target) { layout.Print(*target); });
  preview.resize(1200, 820);
  preview.show();
  Settle();
  save(preview.grab(), folder.filePath(QStringLiteral("print-preview.png")));
  preview.hide();

  // The register check panel docked under the list, after two slips added to the open
  // register (never saved): a document entered twice, and a short number with a stray digit in
  // the surname; the panel checks again after each.
  window.RegisterCheckItClick();
  if (const QByteArray* first = window.Model()->LineOfRow(0)) {
    // A copy of the line, because the pointer leads into data that the Apply calls below change.
    const QByteArray again = *first;
    RecordFields slip = SplitRecordLine(again);
    slip[RecordField::RegNum] = "9999";
    slip[RecordField::Num] = "1234";
    slip[RecordField::F] += '1';
    AddRecordOperation repeated(again);
    AddRecordOperation mistyped(JoinRecordLine(slip));
    window.Records()->Apply(repeated, false);
    window.Records()->Apply(mistyped, false);
  }
  Settle();
  save(window.grab(), folder.filePath(QStringLiteral("register-check.png")));
  return saved;
}

}  // namespace

// Prepares the application, then takes one of three ways: generating returns before a window
// exists, while the screenshots and the benchmark share the same start and the same opening of
// FILE. Exit codes are 1 for wrong usage, 2 for reference data or a window that could not be set
// up, and 4 for a file that could not be opened or written.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetApplicationNames();
  InstallRussianTranslations(app);
  QCommandLineParser parser;
  parser.addOption(
      {QStringLiteral("files"), QStringLiteral("program folder"), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("generate"), QStringLiteral("records"), QStringLiteral("N")});
  parser.addOption({QStringLiteral("screenshot"), QStringLiteral("png"), QStringLiteral("PNG")});
  parser.addOption({QStringLiteral("bench"), QStringLiteral("benchmark the list")});
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("register file"));
  // On an unknown option or a missing option value this prints the error and ends the process, so
  // the code below sees only options it declared.
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 1) {
    Err(QStringLiteral(
        "usage: tiraven-ui-driver [--files DIR] (--generate N | --screenshot PNG | --bench) FILE"));
    return 1;
  }
  const QString file = QFileInfo(args[0]).absoluteFilePath();
  const QString folder = parser.isSet(QStringLiteral("files"))
                             ? parser.value(QStringLiteral("files"))
                             : QApplication::applicationDirPath();
  ReferenceData ref(folder);
  Register reg;
  DriverHost host;

  // Generating needs the reference data only for school codes and list sizes. A count that is not
  // a number converts to 0, and the file then holds its heading line alone.
  if (parser.isSet(QStringLiteral("generate"))) {
    if (!LoadReferenceData(ref, host, MissingAttributes::KeepDefaults)) return 2;
    return Generate(ref, parser.value(QStringLiteral("generate")).toLongLong(), file);
  }

  QElapsedTimer clock;
  // Started before the window is constructed, so window_ms covers building it, FormCreate, the
  // wait form and the first painting, but not the start of QApplication.
  clock.start();
  TMainForm window(ref, reg, host, host);
  if (!window.FormCreate(false)) return 2;
  host.CreateWaitForm();
  window.show();
  Settle();
  const qint64 started = clock.elapsed();
  // Must be set before the click, which asks the host for a file name and gets this one.
  host.next = file;
  window.OpenFileButtonClick();
  Settle();
  const qint64 shown = clock.elapsed();
  // The click returns no result, so an empty current file name is the sign that the opening
  // failed.
  if (reg.CurrentFileName.isEmpty()) {
    Err(QStringLiteral("файл не открыт: ") + file);
    return 4;
  }

  if (parser.isSet(QStringLiteral("screenshot")))
    return Screenshots(ref, reg, host, window, parser.value(QStringLiteral("screenshot"))) ? 0 : 4;

  // Taken before the record steps, which leave one added record behind, so the printed count is
  // that of the opened file.
  const qsizetype recordCount = reg.RecordLines.size();
  QTableView* list = window.TreeList1();
  clock.restart();
  list->sortByColumn(FieldIndex(RecordField::F), Qt::AscendingOrder);
  Settle();
  const qint64 sortSurname = clock.elapsed();
  clock.restart();
  list->sortByColumn(FieldIndex(RecordField::School), Qt::DescendingOrder);
  Settle();
  const qint64 sortSchool = clock.elapsed();
  clock.restart();
  // Twenty positions from top to bottom. Multiplying before dividing by 19 spreads them evenly and
  // lands the last on the end: with a maximum of 1900 the bar goes 0, 100, 200 up to 1900.
  for (int step = 0; step < 20; ++step) {
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() * step / 19);
    Settle();
  }
  const qint64 scroll = clock.elapsed();
  clock.restart();
  // A text meant to match nothing, so the search cannot stop early at a hit. The three searches
  // are timed without Settle and show the cost of the click alone.
  window.SearchEdit()->setText(QStringLiteral("нет такого текста"));
  window.SearchButtonClick();
  const qint64 search = clock.elapsed();
  clock.restart();
  window.SearchEdit()->setText(QStringLiteral("жыщ"));  // letters only: no byte of one spelling
  window.SearchButtonClick();
  const qint64 searchLetters = clock.elapsed();
  clock.restart();
  // A text only a looked-up column can show (an unknown institution), held by no record.
  window.SearchEdit()->setText(QStringLiteral("в классификаторе"));
  window.SearchButtonClick();
  const qint64 searchLookedUp = clock.elapsed();

  // A peak never falls, so it is read here and again at the end: the difference is what the sort
  // by number and the record steps added to it.
  const qint64 peakBeforeNumberSort = PeakResidentMemoryKb();
  // Record steps through the undoable path while the list is sorted by a unique column.
  list->sortByColumn(FieldIndex(RecordField::Num), Qt::AscendingOrder);
  Settle();
  RecordUndo& records = *window.Records();
  // An index into the register's own lines, not a row of the sorted list. The steps below read the
  // line at this index, so the register must hold at least one record; with 101 records it is 50.
  const qsizetype middle = reg.RecordLines.size() / 2;
  // Restarts the shared clock and includes Settle, so each figure covers the change and the list's
  // reaction to it.
  auto timed = [&clock](const std::function<void()>& step) {
    clock.restart();
    step();
    Settle();
    return clock.elapsed();
  };
  RecordFields added = SplitRecordLine(reg.RecordLines[middle]);
  // Just below 1000000, the first number Generate hands out, so in a generated register the new
  // record sorts to the very top.
  added[RecordField::Num] = "0999999";
  AddRecordOperation add(JoinRecordLine(added));
  // The second argument of Apply chooses the direction: false carries the operation out, true
  // takes it back. The same object goes through do, undo and redo, and the redo leaves the record
  // in the register for the steps that follow.
  const qint64 addMs = timed([&] { records.Apply(add, false); });
  const qint64 undoAddMs = timed([&] { records.Apply(add, true); });
  const qint64 redoAddMs = timed([&] { records.Apply(add, false); });
  RecordFields edited = SplitRecordLine(reg.RecordLines[middle]);
  // Moves the record to the other end of the list in a generated register of fewer than nine
  // million records, so the edit also costs a change of position.
  edited[RecordField::Num] = "9999999";
  EditRecordOperation edit(middle, reg.RecordLines[middle], JoinRecordLine(edited));
  const qint64 editMs = timed([&] { records.Apply(edit, false); });
  const qint64 undoEditMs = timed([&] { records.Apply(edit, true); });
  // Built only after the edit was undone, so the line it is given is again the one standing at
  // `middle`.
  DeleteRecordOperation remove(middle, reg.RecordLines[middle]);
  const qint64 deleteMs = timed([&] { records.Apply(remove, false); });
  const qint64 undoDeleteMs = timed([&] { records.Apply(remove, true); });
  // Results go to standard output as one name and value per line, while messages go to standard
  // error, so the figures can be piped on their own.
  QTextStream(stdout) << "records " << recordCount << "\n"
                      << "file_bytes " << QFileInfo(file).size() << "\n"
                      << "window_ms " << started << "\n"
                      << "open_and_show_ms " << (shown - started) << "\n"
                      << "sort_surname_ms " << sortSurname << "\n"
                      << "sort_school_ms " << sortSchool << "\n"
                      << "scroll_20_pages_ms " << scroll << "\n"
                      << "search_no_match_ms " << search << "\n"
                      << "search_no_match_letters_ms " << searchLetters << "\n"
                      << "search_no_match_looked_up_ms " << searchLookedUp << "\n"
                      << "add_ms " << addMs << "\n"
                      << "undo_add_ms " << undoAddMs << "\n"
                      << "redo_add_ms " << redoAddMs << "\n"
                      << "edit_ms " << editMs << "\n"
                      << "undo_edit_ms " << undoEditMs << "\n"
                      << "delete_ms " << deleteMs << "\n"
                      << "undo_delete_ms " << undoDeleteMs << "\n"
                      << "peak_rss_before_number_sort_kb " << peakBeforeNumberSort << "\n"
                      << "peak_rss_kb " << PeakResidentMemoryKb() << "\n";
  return 0;
}
