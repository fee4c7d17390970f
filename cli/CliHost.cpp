/*
 * Plays the host's part on a terminal. Messages, progress and reports go to standard error, which
 * leaves standard output to the commands. Questions are declined, except the one about an
 * institution's name, which is answered from the map LoadSchoolMap fills beforehand; a name
 * missing there sets `aborted`. Progress is drawn on a single line that is overwritten in place,
 * and m_lastDrawn holds the position now shown, or -1 for none.
 */
#include "cli/CliHost.h"

#include <QDir>
#include <QFile>
#include <cstdio>

#include "core/Cp1251.h"
#include "core/FileErrors.h"
#include "core/Platform.h"

namespace {
void PrintErr(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
// Message texts use LF CR between lines; show them as plain lines.
QString PlainLines(QString text) {
  // The order matters: LF CR pairs go first, then CR LF, then any lone CR. "a\n\rb" becomes
  // "a\nb", and "\r\n\r\n" first becomes "\r\n\n", then "\n\n", so both line breaks survive.
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.remove(QLatin1Char('\r'));
  return text;
}
}  // namespace

CliHost::CliHost() : m_progressOnTerminal(StandardErrorIsTerminal()) {}

bool CliHost::LoadSchoolMap(const QString& path) {
  QFile f(path);
  if (Status s = OpenForReading(f); !s) {
    PrintErr(s.error().message);
    return false;
  }
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // The last equals sign splits the line, so a name may contain one itself: "A=B=12" gives the
    // name "A=B" and code 12. Lines without a sign or with a code that is not a number are skipped
    // silently.
    const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
    if (eq < 0) continue;  // "=CODE" answers the empty name
    bool ok = false;
    const qint32 code = line.mid(eq + 1).trimmed().toInt(&ok);
    if (ok) m_schoolMap.insert(line.left(eq), code);
  }
  return true;
}

void CliHost::Message(const QString& text) { PrintErr(PlainLines(text)); }

bool CliHost::Confirm(const QString& text) {
  PrintErr(PlainLines(text) + QStringLiteral(" — Нет"));
  return false;
}

std::optional<QString> CliHost::InputBox(const QString&, const QString&, const QString&) {
  return std::nullopt;
}

void CliHost::ShowProgress(const QString& text) {
  m_progressText = text;
  // No position equals -1, so the first SetProgress(0) draws even if the last bar also stood at 0.
  m_lastDrawn = -1;
  SetProgress(0);
}

void CliHost::SetProgress(int position) {
  // Nothing is written when standard error goes to a file or pipe, nor when the position is
  // unchanged, which spares needless redrawing.
  if (!m_progressOnTerminal || position == m_lastDrawn) return;
  m_lastDrawn = position;
  // The bar is 28 characters wide: position 11 gives 11 "#" and 17 dots. The carriage return in
  // front makes the new line overwrite the old one.
  const QString bar =
      QString(position, QLatin1Char('#')) + QString(28 - qBound(0, position, 28), QLatin1Char('.'));
  const QByteArray line =
      (QStringLiteral("\r") + m_progressText + QStringLiteral(" [") + bar + QStringLiteral("]"))
          .toUtf8();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

void CliHost::MoveProgress(qsizetype from, qsizetype to, qsizetype n, int offset) {
  ForEachProgressPosition(from, to, n, offset, [this](int position) { SetProgress(position); });
}

void CliHost::HideProgress() {
  // The line is erased only if a bar was drawn, so the next message starts on a clean line.
  if (m_progressOnTerminal && m_lastDrawn >= 0) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  m_lastDrawn = -1;
}

std::optional<qint32> CliHost::MappedCode(const QString& name) const {
  const auto it = m_schoolMap.constFind(name);
  if (it == m_schoolMap.constEnd()) return std::nullopt;
  return *it;
}

std::optional<qint32> CliHost::AskSchoolCorrection(const ReferenceData&,
                                                   const SchoolQuestion& question) {
  const QString name = FromCp1251(question.oldSchoolName);
  if (const std::optional<qint32> code = MappedCode(name)) return code;
  PrintErr(QStringLiteral("Учреждение образования не найдено в классификаторе: \"%1\". Укажите "
                          "его код строкой \"%1=КОД\" в файле --school-map; все такие названия "
                          "перечислит --list-unknown.")
               .arg(name));
  // Tells the caller that the missing answer is a stop, which the empty result alone would not
  // distinguish from a declined question.
  aborted = true;
  return std::nullopt;
}

bool CliHost::EditInstitutionAttributes(ReferenceData&) { return false; }

void CliHost::PrintFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return;
  // A report can run to millions of lines: its first lines are shown, the rest counted.
  QString text;
  int shown = 0;
  for (; shown < kShownReportLines && !f.atEnd(); ++shown) {
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    text += FromCp1251(line) + QLatin1Char('\n');
  }
  qint64 left = 0;
  // True while the last piece read does not end in a line feed, meaning a final line that the
  // count of line feeds misses. A remainder of "a\nb" has one line feed but counts as 2 lines.
  bool openLine = false;
  while (!f.atEnd()) {
    const QByteArray chunk = f.read(qint64{1} << 20);
    // An empty read before the end means the read failed; without the break the loop could run
    // forever.
    if (chunk.isEmpty()) break;
    left += chunk.count('\n');
    openLine = !chunk.endsWith('\n');
  }
  if (openLine) ++left;
  if (left > 0)
    text += QStringLiteral("… и еще строк: %1 (отчет полностью — в файле \"%2\")\n")
                .arg(left)
                .arg(QDir::toNativeSeparators(path));
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
  std::fflush(stderr);
}

void CliHost::OpenDocument(const QString& path) {
  PrintErr(QDir::toNativeSeparators(path));
  // Only text reports are printed; for other documents the path alone is given, since their bytes
  // would be unreadable on a terminal.
  if (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) PrintFile(path);
}

void CliHost::OpenInTextEditor(const QString& path) {
  PrintErr(QDir::toNativeSeparators(path));
  PrintFile(path);
}
