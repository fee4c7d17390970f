/*
 * Turns the chosen files and a typed name into one merge. The command checks the number of files,
 * asks for the name, resolves it to a full path, compares that path with every source and looks
 * for a live lock on it; only then does it hand over to a TContact made for this call. A check
 * that fails shows its text through the host and returns the same text as the error, before the
 * merge has begun.
 */
#include "merge/MergeCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/Host.h"
#include "core/RegisterLock.h"
#include "merge/Contact.h"

QString MergeResultPath(const QString& answer, const QString& folder) {
  // The suffix is added even when it was typed: "a.diplom" becomes "a.diplom.diplom".
  return QDir::cleanPath(QDir(folder).absoluteFilePath(answer + QStringLiteral(".diplom")));
}

bool SameFile(const QString& a, const QString& b) {
  const QString absA = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
  const QString absB = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  if (absA.compare(absB, Qt::CaseInsensitive) == 0) return true;
#else
  if (absA == absB) return true;
#endif
  std::error_code ec;
  // Catches links that the text comparison misses. A result that does not exist yet cannot match,
  // and an error from the file system counts as "not the same file".
  const bool same = std::filesystem::equivalent(QFileInfo(absA).filesystemFilePath(),
                                                QFileInfo(absB).filesystemFilePath(), ec);
  return !ec && same;
}

Status ContactFilesCommand(const ReferenceData& ref, Host& host, const QStringList& files,
                           const QString& reportFolder, MergeOutcome* outcome) {
  auto refuse = [&](const QString& text) -> Status {
    host.Message(text);
    return Error{ErrorKind::Input, text};
  };
  if (files.size() < 2)
    return refuse(QStringLiteral("Укажите не менее двух файлов для объединения..."));
  const std::optional<QString> answer = host.InputBox(
      QStringLiteral("Объединение файлов"), QStringLiteral("Имя результирующего файла"), QString());
  // An empty name would otherwise resolve to a file called just ".diplom".
  if (!answer || answer->isEmpty()) return refuse(QStringLiteral("Не указано имя файла..."));
  const QString result = MergeResultPath(*answer, reportFolder);
  for (const QString& source : files)
    if (SameFile(result, source))
      return refuse(QStringLiteral("Укажите имя файла, отличное от имени файла-источника..."));
  // A register that a program has open for changing is not written over by a merge: its
  // holder's next save would throw the merge away, or the merge its holder's work.
  if (const std::optional<LockHolder> holder = RegisterLock::LiveHolder(result)) {
    // Built without `refuse` because the kind here is Io, not Input.
    const QString text =
        LockHeldText(result, *holder) + QStringLiteral("\nОбъединённый файл не записан.");
    host.Message(text);
    return Error{ErrorKind::Io, text};
  }

  TContact contact(ref, host, reportFolder);
  return contact.Merge(files, result, outcome);
}
