#pragma once

#include <QFileDevice>
#include <QByteArrayView>
#include <QString>
#include <system_error>

// The few calls that differ between the operating systems the program builds for (Linux and
// Windows). Everything else in the program is portable Qt and standard C++; a new call to
// the operating system belongs here, with a branch for each platform.

// Gives the existing file `existing` the second name `newName` (a hard link, which NTFS and
// the usual Linux file systems support). False when the file system refuses: the caller then
// copies instead.
bool MakeHardLink(const QString& existing, const QString& newName);

// Milliseconds of a steady clock that is cheap to read but may lag by a few milliseconds
// (CLOCK_MONOTONIC_COARSE on Linux, GetTickCount64 on Windows): for a loop that asks the time
// once per item only to act every few tens of milliseconds.
qint64 CoarseSteadyMilliseconds();

// Makes the operating system write what `file` holds to the disk (fsync, FlushFileBuffers).
bool SyncToDisk(QFileDevice& file);

// Asks the operating system to start writing `length` bytes of `file` from `offset` to the
// disk without waiting for it (sync_file_range on Linux), so that a later SyncToDisk has less
// left to wait for. Where the platform has no such call it does nothing; SyncToDisk still
// does the whole work. False only when the call is refused.
bool StartWritingToDisk(QFileDevice& file, qint64 offset, qint64 length);
// The same for a file's native handle (QFileDevice::handle()), which another thread may use
// while the device's owner goes on writing.
bool StartWritingToDisk(int handle, qint64 offset, qint64 length);

// Asks the file system to set aside room for the first `size` bytes of the file open at the
// native handle (fallocate on Linux): the file's size becomes at least `size`, and writing over
// those bytes later need not find room for them piece by piece. False where the platform or the
// file system does not offer it, or has too little room: the file may then have grown by part
// of the room asked for.
bool SetAsideFileSpace(int handle, qint64 size);

// Whether a file made in `folder` to replace another can stay without a name until it does
// (O_TMPFILE on Linux), so that a process killed meanwhile leaves nothing behind. False where
// the platform or the file system does not offer it (Windows: such a file has a name).
bool UnnamedFilesIn(const QString& folder);

// Writes the pieces one after another to `file` at the place where its handle stands, in as
// few system calls as the platform allows (writev on Linux; elsewhere the device's own
// writes). The device's own buffer must be empty (flushed) before. False when a write fails,
// with `error` set where the system tells why.
bool WriteGathered(QFileDevice& file, const QByteArrayView* pieces, qsizetype count,
                   std::error_code& error);

// True when the standard error stream goes to a terminal (not a file or a pipe).
bool StandardErrorIsTerminal();

// The largest resident (working-set) size this process has had, in KiB; -1 when unknown.
qint64 PeakResidentMemoryKb();

// How many processors the process may run on: its CPU affinity mask where the platform has
// one, else the machine's count; at least 1.
int AvailableProcessorCount();

// Maps the first `size` bytes of the open file `file` into memory for reading, with `before`
// bytes of ordinary writable memory directly in front of them (room for a header of the
// caller's) and zeros behind them (at least one byte). Returns the address of the file's first
// byte, or nullptr when the platform or the file does not allow it: the caller then reads the
// file instead. Windows cannot replace a file that is mapped, which every save does, so there
// the file is always read. Released by UnmapFile with the same `before` and `size`.
char* MapFileForReading(QFileDevice& file, qint64 size, qsizetype before);
// The arithmetic of such a mapping with pages of `page` bytes, in 64 bits whatever the file's
// size: where the file's first byte lies from the start of the memory taken, and its length.
struct MappingLayout {
  quint64 front = 0;
  quint64 total = 0;
};
MappingLayout MappingLayoutFor(qint64 size, qsizetype before, quint64 page);
// The whole pages of `page` bytes inside [from, from + length), as addresses [begin, end);
// begin >= end when there is none.
struct PageRange {
  quintptr begin = 0;
  quintptr end = 0;
};
PageRange WholePagesInside(quintptr from, quint64 length, quintptr page);
void UnmapFile(char* data, qint64 size, qsizetype before);
// Lets the system take back the memory of the whole pages of [from, from + length), which lie
// in a mapping made by MapFileForReading: they stay in the file cache and are read again from
// there (or the file) when next touched. A hint only; nothing happens where it is not known.
void ReleaseMappedPages(const char* from, qint64 length);

// Asks the system to back the memory [data, data + bytes), not yet touched, with large pages
// where it can (transparent huge pages on Linux): an array of many megabytes that threads fill
// at once then costs a few hundred page faults instead of one per 4 KiB, and its random reads
// miss the address cache less. Only the whole large pages inside the range are asked for. A
// hint only; nothing happens where the platform has no such thing (Windows) or the range is
// small.
void AdviseLargePages(void* data, qint64 bytes);

// `bytes` of fresh memory, zeros, for a buffer of several megabytes that is filled once: taken
// straight from the system, on large-page borders and backed by large pages where the platform
// offers them (Linux), so that its first touch costs one page fault per 2 MiB. nullptr when the
// system has no room. Given back by FreeLargeMemory with the same size.
void* AllocateLargeMemory(qint64 bytes);
void FreeLargeMemory(void* data, qint64 bytes);

// Such memory, owned alone: Data() is nullptr when the system had no room.
class LargeMemory {
 public:
  explicit LargeMemory(qint64 bytes)
      : m_data(static_cast<char*>(AllocateLargeMemory(bytes))), m_bytes(bytes) {}
  LargeMemory(LargeMemory&& other) noexcept : m_data(other.m_data), m_bytes(other.m_bytes) {
    other.m_data = nullptr;
  }
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;
  LargeMemory& operator=(LargeMemory&&) = delete;
  ~LargeMemory() { FreeLargeMemory(m_data, m_bytes); }
  char* Data() const { return m_data; }

 private:
  char* m_data;
  qint64 m_bytes;
};

