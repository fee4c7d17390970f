#include "core/Platform.h"

#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
// windows.h must come before psapi.h.
#include <psapi.h>
#else
#include <unistd.h>

#include <QFile>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#endif

bool MakeHardLink(const QString& existing, const QString& newName) {
  // filesystemFilePath() gives the native form: wide characters on Windows, the local 8-bit
  // encoding elsewhere.
  std::error_code error;
  std::filesystem::create_hard_link(QFileInfo(existing).filesystemFilePath(),
                                    QFileInfo(newName).filesystemFilePath(), error);
  return !error;
}

bool SyncToDisk(QFileDevice& file) {
  const int fd = file.handle();
  if (fd < 0) return false;
#ifdef Q_OS_WIN
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool StartWritingToDisk(QFileDevice& file, qint64 offset, qint64 length) {
  const int fd = file.handle();
  if (fd < 0 || offset < 0 || length < 0) return false;
#ifdef Q_OS_LINUX
  return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
#else
  return true;
#endif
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

int AvailableProcessorCount() {
#if defined(Q_OS_LINUX)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#elif defined(Q_OS_WIN)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}
