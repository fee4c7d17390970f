#include "core/Platform.h"

#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
// windows.h must come before psapi.h.
#include <psapi.h>
#else
#include <unistd.h>

#include <QFile>
#endif

bool MakeHardLink(const QString& existing, const QString& newName) {
  // filesystemFilePath() gives the native form: wide characters on Windows, the local 8-bit
  // encoding elsewhere.
  std::error_code error;
  std::filesystem::create_hard_link(QFileInfo(existing).filesystemFilePath(),
                                    QFileInfo(newName).filesystemFilePath(), error);
  return !error;
}

bool StandardErrorIsTerminal() {
#ifdef Q_OS_WIN
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

qint64 PeakResidentMemoryKb() {
#ifdef Q_OS_WIN
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<qint64>(counters.PeakWorkingSetSize / 1024);
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
#endif
}
