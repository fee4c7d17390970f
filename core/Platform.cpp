/*
 * Wraps the operating system's calls for files, memory and processors, choosing a branch per
 * platform at compile time. Failures come back as false, null, -1 or an error code, and some
 * branches do nothing where the system has no such call. Two pairs depend on repeated arithmetic:
 * UnmapFile and FreeLargeMemory compute the length of the range again from their arguments, so
 * they need the same sizes that MapFileForReading and AllocateLargeMemory were given.
 */
#include "core/Platform.h"

#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
// windows.h must come before psapi.h.
#include <psapi.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <sys/uio.h>

#include <cerrno>
#endif

// False when `newName` already exists or lies on another volume, since a hard link cannot cross
// volumes.
bool MakeHardLink(const QString& existing, const QString& newName) {
  // filesystemFilePath() gives the native form: wide characters on Windows, the local 8-bit
  // encoding elsewhere.
  std::error_code error;
  std::filesystem::create_hard_link(QFileInfo(existing).filesystemFilePath(),
                                    QFileInfo(newName).filesystemFilePath(), error);
  return !error;
}

// Only differences between two results mean anything: the starting point depends on the platform.
// On Windows and Linux the value advances by the system's timer tick, so short intervals may
// measure as 0.
qint64 CoarseSteadyMilliseconds() {
#ifdef Q_OS_WIN
  return static_cast<qint64>(GetTickCount64());
#elif defined(Q_OS_LINUX)
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // 5 s and 250000000 ns give 5250.
  return qint64{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
#else
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

// Covers only what has reached the system: bytes still in the buffer of `file` need a flush()
// first.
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
  return StartWritingToDisk(file.handle(), offset, length);
}

// Starts the write-back without waiting for it and promises nothing about durability; that takes
// SyncToDisk. On Linux a `length` of 0 means up to the end of the file. Elsewhere true says only
// that the arguments were valid.
bool StartWritingToDisk(int fd, qint64 offset, qint64 length) {
  if (fd < 0 || offset < 0 || length < 0) return false;
#ifdef Q_OS_LINUX
  return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
#else
  return true;
#endif
}

// Finds out by trying, since support depends on the file system of `folder`: the probe file never
// gets a name and vanishes on close.
bool UnnamedFilesIn(const QString& folder) {
#ifdef Q_OS_LINUX
  const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                        0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  (void)folder;
  return false;
#endif
}

bool SetAsideFileSpace(int fd, qint64 size) {
  if (fd < 0 || size <= 0) return false;
#ifdef Q_OS_LINUX
  // Mode 0 also lengthens a shorter file to `size`, so a writer that ends up with less must cut
  // the file afterwards.
  return ::fallocate(fd, 0, 0, size) == 0;
#else
  return false;
#endif
}

// On Linux the pieces go straight to the descriptor, past the buffer of `file`, so anything
// buffered must be flushed before or the order of bytes breaks. On false some of the pieces may
// already be written; `error` is set only then.
bool WriteGathered(QFileDevice& file, const QByteArrayView* pieces, qsizetype count,
                   std::error_code& error) {
#ifdef Q_OS_LINUX
  const int fd = file.handle();
  if (fd < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  constexpr int kBatch = 1024;  // IOV_MAX on Linux
  iovec batch[kBatch];
  qsizetype next = 0;  // the first piece not yet in a batch
  while (next < count) {
    int filled = 0;
    for (; next < count && filled < kBatch; ++next) {
      // Empty pieces take no place in the batch, so a write of 0 bytes below can only mean that
      // nothing moves on.
      if (pieces[next].isEmpty()) continue;
      batch[filled].iov_base = const_cast<char*>(pieces[next].data());
      batch[filled].iov_len = static_cast<size_t>(pieces[next].size());
      ++filled;
    }
    // The batch until it is all written: a write may take only part of it.
    for (int first = 0; first < filled;) {
      const ssize_t written = ::writev(fd, batch + first, filled - first);
      if (written < 0) {
        // A signal interrupted the call before it wrote anything; the same batch is tried again.
        if (errno == EINTR) continue;
        error = std::error_code(errno, std::generic_category());
        return false;
      }
      // Treated as a failure, because repeating it could loop forever.
      if (written == 0) {
        error = std::make_error_code(std::errc::no_space_on_device);
        return false;
      }
      // Steps over the pieces fully written and shortens the one cut in the middle. For pieces of
      // 10, 20 and 30 bytes with 25 written, the first is passed and the second keeps its last 5
      // bytes.
      auto left = static_cast<size_t>(written);
      while (first < filled && left >= batch[first].iov_len) left -= batch[first++].iov_len;
      if (left > 0) {
        batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + left;
        batch[first].iov_len -= left;
      }
    }
  }
  return true;
#else
  for (qsizetype i = 0; i < count; ++i) {
    const qint64 size = pieces[i].size();
    if (size > 0 && file.write(pieces[i].data(), size) != size) {
      error = std::make_error_code(std::errc::io_error);
      return false;
    }
  }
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
  // From "VmHWM:   5120 kB" the label is cut off, the spaces trimmed and the first word, 5120,
  // taken.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
#endif
}

// Counts the processors this process may run on, which can be fewer than the machine has. The
// result is at least 1.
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
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}

// With pages of 4096, a size of 5000 and `before` of 100 give a front of 4096 and a total of 4096
// + 8192 + 4096 = 16384.
MappingLayout MappingLayoutFor(qint64 size, qsizetype before, quint64 page) {
  // The pages in front (room for `before` bytes), the file's pages, one page of zeros behind.
  const auto roundUp = [page](quint64 n) { return (n + page - 1) / page * page; };
  MappingLayout layout;
  layout.front = roundUp(static_cast<quint64>(before));
  layout.total = layout.front + roundUp(static_cast<quint64>(size)) + page;
  return layout;
}

// Rounds both ends inward. With pages of 4096, 10000 bytes from 5000 give 8192..12288, one page. A
// range holding no whole page can give an end below its begin, so callers compare the two before
// subtracting.
PageRange WholePagesInside(quintptr from, quint64 length, quintptr page) {
  PageRange range;
  range.begin = (from + page - 1) / page * page;
  range.end = (from + static_cast<quintptr>(length)) / page * page;
  return range;
}

#ifndef Q_OS_WIN
namespace {
// Mapping and unmapping both take their sizes from here, so they agree on the range.
struct MappedPages {
  size_t front, total;
  MappedPages(qint64 size, qsizetype before) {
    const MappingLayout layout =
        MappingLayoutFor(size, before, static_cast<quint64>(sysconf(_SC_PAGESIZE)));
    front = static_cast<size_t>(layout.front);
    total = static_cast<size_t>(layout.total);
  }
};
}  // namespace
#endif

// Returns the address of the file's first byte, with at least `before` writable bytes in front and
// zeros behind; the file's own pages are read-only. The file must keep its `size` bytes while
// mapped, as touching a page past its end raises SIGBUS. Null means the caller has to read the
// file another way, as is the case on Windows.
char* MapFileForReading(QFileDevice& file, qint64 size, qsizetype before) {
#ifdef Q_OS_WIN
  Q_UNUSED(file);
  Q_UNUSED(size);
  Q_UNUSED(before);
  return nullptr;
#else
  const int fd = file.handle();
  if (fd < 0 || size <= 0 || before < 0 ||
      static_cast<quint64>(size) > std::numeric_limits<size_t>::max() / 2)
    return nullptr;
  const MappedPages pages(size, before);
  // Ordinary memory for the whole range first, then the file over the middle of it: the
  // header's page in front stays writable and the page behind stays zeros.
  void* base = mmap(nullptr, pages.total, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* const data = static_cast<char*>(base) + pages.front;
  // MAP_FIXED replaces pages inside the range just obtained. It needs a page border, which `data`
  // is because the front is whole pages.
  if (mmap(data, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) ==
      MAP_FAILED) {
    munmap(base, pages.total);
    return nullptr;
  }
  // Starts reading a file that is not yet in memory; its pages are read in order.
  madvise(data, static_cast<size_t>(size), MADV_WILLNEED);
  return data;
#endif
}

void UnmapFile(char* data, qint64 size, qsizetype before) {
#ifdef Q_OS_WIN
  Q_UNUSED(data);
  Q_UNUSED(size);
  Q_UNUSED(before);
#else
  if (!data) return;
  const MappedPages pages(size, before);
  // One call removes the front, the file's pages and the page behind, as they form one range.
  munmap(data - pages.front, pages.total);
#endif
}

// The pages leave memory but stay mapped: file pages are read from the file again on the next
// access, while ordinary private memory would come back as zeros.
void ReleaseMappedPages(const char* from, qint64 length) {
#ifdef Q_OS_LINUX
  if (!from || length <= 0) return;
  // Only whole pages inside the range: the pages at its ends may hold bytes still in use.
  const PageRange pages =
      WholePagesInside(reinterpret_cast<quintptr>(from), static_cast<quint64>(length),
                       static_cast<quintptr>(sysconf(_SC_PAGESIZE)));
  if (pages.begin < pages.end)
    madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_DONTNEED);
#else
  Q_UNUSED(from);
  Q_UNUSED(length);
#endif
}

namespace {
// The size of a transparent huge page on x86-64 and arm64 (with 4 KiB pages).
[[maybe_unused]] constexpr quint64 kLargePage = quint64{2} << 20;
}  // namespace

// Only a hint, so its result is ignored. Of 4 MiB starting 1 MiB past a large page's border, just
// the one whole large page inside is advised.
void AdviseLargePages(void* data, qint64 bytes) {
#ifdef Q_OS_LINUX
  // Asked only for ranges that hold at least two large pages.
  if (!data || bytes < static_cast<qint64>(2 * kLargePage)) return;
  const PageRange pages = WholePagesInside(reinterpret_cast<quintptr>(data),
                                           static_cast<quint64>(bytes), kLargePage);
  if (pages.begin < pages.end)
    madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_HUGEPAGE);
#else
  Q_UNUSED(data);
  Q_UNUSED(bytes);
#endif
}

// The memory comes zeroed in each branch and must go back through FreeLargeMemory. On Linux, 3 MiB
// round up to 4 and 6 are mapped; if they start 1 MiB past a border, 1 MiB is cut off at each end.
void* AllocateLargeMemory(qint64 bytes) {
  if (bytes <= 0) return nullptr;
#if defined(Q_OS_LINUX)
  if (static_cast<quint64>(bytes) > std::numeric_limits<size_t>::max() / 2) return nullptr;
  const size_t length = static_cast<size_t>((static_cast<quint64>(bytes) + kLargePage - 1) /
                                            kLargePage * kLargePage);
  // A large page more than asked for, then the ends cut off: what stays starts on a border.
  const size_t mapped = length + kLargePage;
  void* const raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<quintptr>(raw);
  const quintptr aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(raw, aligned - start);
  const quintptr tail = aligned + length;
  if (start + mapped > tail) munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
#elif defined(Q_OS_WIN)
  return VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT,
                      PAGE_READWRITE);
#else
  return std::calloc(static_cast<size_t>(bytes), 1);
#endif
}

// `bytes` must be the value given to AllocateLargeMemory: on Linux the length to unmap is worked
// out from it.
void FreeLargeMemory(void* data, qint64 bytes) {
  if (!data) return;
#if defined(Q_OS_LINUX)
  const size_t length = static_cast<size_t>((static_cast<quint64>(bytes) + kLargePage - 1) /
                                            kLargePage * kLargePage);
  munmap(data, length);
#elif defined(Q_OS_WIN)
  Q_UNUSED(bytes);
  // With MEM_RELEASE the size must be 0; the whole reservation goes at once.
  VirtualFree(data, 0, MEM_RELEASE);
#else
  Q_UNUSED(bytes);
  std::free(data);
#endif
}

