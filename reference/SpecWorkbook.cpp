/*
 * Reads the speciality workbook into cells of Windows-1251 text and builds the picker entries from
 * them. ReadSpecSheet finds the file, ReadSpecWorkbook chooses a reader by the file's first bytes,
 * and the .xls reader here hands its cells to a SpecSheetCollector, whose Finish produces the
 * sheet. The two choice functions join code and name with a separator that ChoiceCode later cuts
 * at, so these three have to agree on the form of an entry.
 */
#include "reference/SpecWorkbook.h"

#include <freexl.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>
#include <limits>

#include "core/Cp1251.h"
#include "core/FileErrors.h"
#include "core/TextFile.h"
#include "reference/SpecWorkbookFormats.h"

namespace {

// Both separators end in "| ", the mark ChoiceCode searches for; one without it would leave the
// name attached to the code.
constexpr char kSpecialitySeparator[] = "      | ";  // six spaces, bar, space
constexpr char kDashSpecialitySeparator[] = " | ";

QString SpecWorkbookBase(const QString& filesFolder) {
  return filesFolder + QStringLiteral("/VUZspec");
}

// A cell's text as one line of Windows-1251: line breaks and tabs become spaces (the
// speciality list holds one row per line), characters the code page lacks become "?".
QByteArray CellBytes(const QString& text, const QString& cellName, QStringList& warnings) {
  QString line = text;
  // The pair goes first so that it becomes one space; the loop below would turn it into two.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (QChar& c : line)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
      c = QLatin1Char(' ');
  // Gives one warning per cell, however many of its characters are replaced.
  if (FirstNonCp1251(line) >= 0) {
    for (QChar& c : line)
      if (!IsCp1251Representable(c)) c = QLatin1Char('?');
    warnings.append(QStringLiteral("ячейка %1: символы, которых нет в кодировке Windows-1251, "
                                   "заменены знаком \"?\"")
                        .arg(cellName));
  }
  return ToCp1251(line).value_or(QByteArray());
}

// Length and the character at index 10 sort the codes. "1234567890 01" passes neither test, having
// a space where the dash would be, and so stays out of the speciality picker.
bool IsSpecialityCode(QByteArrayView code) { return code.size() == 10; }
bool IsDashSpecialityCode(QByteArrayView code) { return code.size() == 13 && code[10] == '-'; }

// The date and time texts FreeXL gives ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS") as a user reads
// them in this locale.
QString XlsDateText(const char* text, int type) {
  // "2007-06-25" becomes "25.06.2007". A text that does not parse, or a plain time, is returned
  // unchanged.
  const QString raw = QString::fromUtf8(text);
  if (type == FREEXL_CELL_DATE) {
    const QDate d = QDate::fromString(raw, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : raw;
  }
  if (type == FREEXL_CELL_DATETIME) {
    const QDateTime dt = QDateTime::fromString(raw, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : raw;
  }
  return raw;
}

// Closes a FreeXL handle on every path out.
class XlsHandle {
 public:
  XlsHandle() = default;
  // A copy would close the same handle a second time, so copying is ruled out.
  XlsHandle(const XlsHandle&) = delete;
  XlsHandle& operator=(const XlsHandle&) = delete;
  ~XlsHandle() {
    if (m_handle) freexl_close(m_handle);
  }
  // freexl_open stores the handle through this pointer; while it is null the destructor has
  // nothing to close.
  const void** out() { return &m_handle; }
  const void* get() const { return m_handle; }

 private:
  const void* m_handle = nullptr;
};

enum class WorkbookForm { Xls, Zip, Unknown };

WorkbookForm DetectForm(QFile& file) {
  // peek leaves the read position where it was. A file shorter than a signature simply fails the
  // comparison and ends up Unknown.
  const QByteArray head = file.peek(8);
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return WorkbookForm::Xls;
  // Both .xlsx and .ods files are ZIP archives, so this match alone cannot tell them apart;
  // ReadSpecWorkbook goes on to look at the extension.
  if (head.startsWith("PK\x03\x04")) return WorkbookForm::Zip;
  return WorkbookForm::Unknown;
}

}  // namespace

qsizetype SpecSheet::UsedRowCount() const {
  const qsizetype available = Cells.size();
  // The last row is left out unless it is the only one: a last row of 5 gives 4, 1 gives 1 and 0
  // gives 0. The limit below keeps callers that index Cells with the result inside the list.
  const qsizetype used = SpecSheetLastRow <= 1 ? SpecSheetLastRow : SpecSheetLastRow - 1;
  return qMin(used, available);
}

Status SpecSheetCollector::Add(qint64 row, qint64 column, const QString& text) {
  // Comes before the range check, so an empty cell neither extends the sheet nor causes an error,
  // wherever it lies.
  if (text.isEmpty()) return Status::Ok();
  // Finish allocates every row up to the last one, blank rows included, so this limit also bounds
  // the memory a stray cell can claim.
  if (row < 1 || row > kMaxRows || column < 1)
    return Error{ErrorKind::Io, NotAWorkbookText(m_path, QStringLiteral("номер строки %1 вне "
                                                                        "пределов листа")
                                                             .arg(row))};
  // Text in any column counts: a note in E9 makes 9 the last row although only columns A to C are
  // stored.
  m_lastRow = qMax(m_lastRow, row);
  if (column <= 3) m_rows[row][static_cast<size_t>(column - 1)] = text;
  return Status::Ok();
}

SpecSheet SpecSheetCollector::Finish() {
  SpecSheet sheet;
  sheet.SpecSheetLastRow = static_cast<int>(m_lastRow);
  sheet.Cells.resize(static_cast<qsizetype>(m_lastRow));
  for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
    // Keys count from 1 and Cells from 0: row 3 of the workbook goes to Cells[2], while a warning
    // still calls its first cell A3. Rows without stored text keep empty cells.
    SpecSheet::Row& row = sheet.Cells[static_cast<qsizetype>(it.key() - 1)];
    for (size_t c = 0; c < 3; ++c) {
      if (it.value()[c].isEmpty()) continue;
      const QString cellName = QLatin1Char(static_cast<char>('A' + c)) + QString::number(it.key());
      row[c] = CellBytes(it.value()[c], cellName, sheet.Warnings);
    }
  }
  // The heading is put in last, once it is known that there are warnings for it to introduce.
  if (!sheet.Warnings.isEmpty())
    sheet.Warnings.prepend(
        QStringLiteral("Книга \"%1\" прочитана с заменами:").arg(QDir::toNativeSeparators(m_path)));
  return sheet;
}

QString SpreadsheetNumberText(double value) {
  // Infinity and NaN are dealt with first, because converting them to qint64 below would be
  // undefined.
  if (!std::isfinite(value)) return QString::number(value);
  // Whole numbers of this size are exact in a double and fit qint64, so a code such as 1234567
  // prints in full, without an exponent.
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<qint64>(value));
  // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 prints as "0.3".
  return QString::number(value, 'g', 15);
}

QString NotAWorkbookText(const QString& path, const QString& detail) {
  QString reason = QStringLiteral("файл повреждён или не является книгой электронной таблицы");
  if (!detail.isEmpty()) reason += QStringLiteral(" (") + detail + QLatin1Char(')');
  return ReadErrorText(path, reason);
}

Result<SpecSheet> ReadXlsWorkbook(const QString& path) {
  // Declared before the first call so that each return below closes the workbook.
  XlsHandle handle;
  const QByteArray nativePath = QFile::encodeName(path);
  const int opened = freexl_open(nativePath.constData(), handle.out());
  if (opened != FREEXL_OK) {
    if (opened == FREEXL_INSUFFICIENT_MEMORY)
      return Error{ErrorKind::Io, ReadErrorText(path, QStringLiteral("недостаточно памяти"))};
    return Error{ErrorKind::Io, NotAWorkbookText(path)};
  }
  unsigned int info = 0;
  // Only a positive answer counts as protection; if the query itself fails, reading goes on.
  if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED)
    return Error{ErrorKind::Io, ReadErrorText(path, QStringLiteral("книга защищена паролем"))};
  unsigned int sheets = 0;
  if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return Error{ErrorKind::Io, NotAWorkbookText(path, QStringLiteral("в книге нет листов"))};
  // Worksheets count from 0, so this takes the first. The dimension and cell calls below work on
  // the active worksheet and need it selected beforehand.
  if (freexl_select_active_worksheet(handle.get(), 0) != FREEXL_OK)
    return Error{ErrorKind::Io, NotAWorkbookText(path)};
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(handle.get(), &rows, &columns) != FREEXL_OK)
    return Error{ErrorKind::Io, NotAWorkbookText(path)};

  SpecSheetCollector collector(path);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
        return Error{ErrorKind::Io, NotAWorkbookText(path)};
      QString text;
      switch (cell.type) {
        case FREEXL_CELL_INT:
          text = QString::number(cell.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          text = SpreadsheetNumberText(cell.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          text = cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          text = cell.value.text_value ? XlsDateText(cell.value.text_value, cell.type) : QString();
          break;
        // Any other cell type leaves `text` empty, and the collector ignores it.
        default:
          break;
      }
      // FreeXL counts rows and columns from 0, the collector from 1. Widening to qint64 before
      // adding keeps the sum from wrapping.
      if (Status added = collector.Add(qint64{r} + 1, qint64{c} + 1, text); !added)
        return added.error();
    }
  }
  return collector.Finish();
}

QString SpecWorkbookPath(const QString& filesFolder) {
  const QString base = SpecWorkbookBase(filesFolder);
  // The order is a preference: with both VUZspec.xls and VUZspec.xlsx present, the .xls file is
  // read.
  for (const char* ext : {".xls", ".xlsx", ".ods"}) {
    const QString candidate = base + QLatin1String(ext);
    if (QFileInfo(candidate).exists()) return candidate;
  }
  // With none of them present a path is still returned, so that opening it fails with an error
  // about a definite file.
  return base + QStringLiteral(".xls");
}

Result<SpecSheet> ReadSpecSheet(const QString& filesFolder) {
  return ReadSpecWorkbook(SpecWorkbookPath(filesFolder));
}

Result<SpecSheet> ReadSpecWorkbook(const QString& path) {
  const QFileInfo info(path);
  QFile file(path);
  // Opening the file here first lets a missing or unreadable one give its own error instead of
  // being reported as a damaged workbook.
  if (Status s = OpenForReading(file); !s) return s.error();
  const WorkbookForm form = DetectForm(file);
  // The readers are given the path, not this handle, so it is closed before they start.
  file.close();
  switch (form) {
    case WorkbookForm::Xls:
      return ReadXlsWorkbook(path);
    case WorkbookForm::Zip:
      // The extension matters only for ZIP content: an .xlsx workbook renamed to .xls still goes
      // to the .xlsx reader.
      if (info.suffix().compare(QStringLiteral("ods"), Qt::CaseInsensitive) == 0)
        return ReadOdsWorkbook(path);
      return ReadXlsxWorkbook(path);
    case WorkbookForm::Unknown:
      break;
  }
  return Error{ErrorKind::Io, NotAWorkbookText(path)};
}

QList<QByteArray> SpecialityChoices(const SpecSheet& sheet) {
  QList<QByteArray> entries;
  const qsizetype used = sheet.UsedRowCount();
  for (qsizetype r = 0; r < used; ++r) {
    const SpecSheet::Row& row = sheet.Cells[r];
    const QByteArray& code = row[SpecSheet::A];
    // Rows whose first cell has neither form, such as headings and specialisations, give no entry.
    if (IsSpecialityCode(code))
      entries.append(code + kSpecialitySeparator + row[SpecSheet::B]);
    else if (IsDashSpecialityCode(code))
      entries.append(code + kDashSpecialitySeparator + row[SpecSheet::B]);
  }
  return entries;
}

QList<QByteArray> SpecialisationChoices(const SpecSheet& sheet, QByteArrayView code) {
  QList<QByteArray> entries;
  // The space keeps other specialities out: for "1234567890" the row "1234567890 01" matches, but
  // "1234567890-12" does not.
  const QByteArray prefix = code.toByteArray() + ' ';
  const qsizetype used = sheet.UsedRowCount();
  for (qsizetype r = 0; r < used; ++r) {
    const SpecSheet::Row& row = sheet.Cells[r];
    const QByteArray& a = row[SpecSheet::A];
    if (a.size() > code.size() && a.startsWith(prefix))
      entries.append(a + kSpecialitySeparator + row[SpecSheet::B]);
  }
  return entries;
}

QByteArray ChoiceCode(QByteArrayView entry) {
  // Cuts at the first bar, so a bar inside the name does no harm. "1234567890 01      | X" gives
  // "1234567890 01": the padding goes and the inner space stays. An entry without a bar is taken
  // whole, less its trailing spaces.
  const qsizetype bar = entry.indexOf(QByteArrayView("| "));
  QByteArrayView code = bar < 0 ? entry : entry.first(bar);
  while (!code.isEmpty() && code.back() == ' ') code.chop(1);
  return code.toByteArray();
}
