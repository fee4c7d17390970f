#include "files/FileCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Cp1251.h"
#include "core/FileErrors.h"
#include "core/Parallel.h"
#include "core/Platform.h"
#include "core/RecordJournal.h"
#include "core/RecordLine.h"
#include "core/RegisterLock.h"
#include "core/SafeFile.h"
#include "core/TextFile.h"
#include "editing/ErrorCheck.h"
#include "editing/RecordSteps.h"
#include "files/DiplomFile.h"
#include "files/RegisterSafety.h"

namespace {

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The extension of a path's file name from its last ".", or "" when it has none.
QString ExtensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

// Copies a file to a new name without ever leaving a partial copy.
Status CopyFileSafely(const QString& from, const QString& to, qint64 failAfterBytes) {
  QFile source(from);
  if (Status s = OpenForReading(source); !s) return s;
  SafeFileWriter writer(QFileInfo(to).path(), QFileInfo(to).fileName());
  writer.SetFailAfterBytes(failAfterBytes);
  if (Status s = writer.Open(); !s) return s;
  QByteArray chunk;
  while (!source.atEnd()) {
    chunk = source.read(qint64{1} << 20);
    if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
      return Error{ErrorKind::Io, ReadErrorText(from, ReadFailureReason(from, source))};
    writer.Write(chunk);
  }
  return writer.Commit();
}

// Makes `backup` hold the register's present content: a second name for the same file where
// the file system allows it (instant, and the register never leaves its place; every write
// replaces a register by renaming a new file over it, so the backup's content cannot change),
// else a safe copy.
// A link planted under the backup's name is no backup: it is replaced, never followed.
Status MakeBackup(const QString& current, const QString& backup, qint64 failCopyAfterBytes) {
  if (failCopyAfterBytes < 0 && !QFileInfo(backup).isSymLink() && MakeHardLink(current, backup))
    return Status::Ok();
  return CopyFileSafely(current, backup, failCopyAfterBytes);
}

// The refusal to save records that the reader would skip on the next open: a line that
// begins with "<" (a registration number beginning with "<") is taken for a header or a
// comment. Names the first few registration numbers; empty when every line can be saved.
QString UnreadableRecordsProblem(const Register& reg) {
  const QList<QByteArray>& lines = reg.RecordLines;
  // A line that still lies in a mapping of the register is one the reader made, and it makes
  // none of a line beginning with "<"; any change to such a line detaches a copy first. Only
  // the others are read, so that the file's bytes need not be brought in for this.
  const auto readAsIs = [&reg](const QByteArray& line) {
    for (const std::shared_ptr<const FileMapping>& mapping : reg.FileMappings)
      if (mapping->Holds(line)) return true;
    return false;
  };
  // Such lines are rare: the threads only look for one, and the names come from a plain pass
  // over the lines when there is any.
  const int parts = WorkerCount(lines.size());
  std::vector<char> found(static_cast<size_t>(parts), 0);
  ParallelFor(lines.size(), parts, [&](qsizetype from, qsizetype to, int part) {
    bool any = false;
    for (qsizetype i = from; i < to; ++i) {
      const QByteArray& line = lines.at(i);
      any |= !readAsIs(line) && line.startsWith('<');
    }
    found[static_cast<size_t>(part)] = any;
  });
  if (std::find(found.begin(), found.end(), 1) == found.end()) return {};
  constexpr int kNamed = 5;
  QStringList named;
  qsizetype count = 0;
  for (const QByteArray& line : lines) {
    if (!line.startsWith('<')) continue;
    if (++count <= kNamed)
      named.append(QStringLiteral("\"%1\"").arg(
          FromCp1251(SplitRecordLineViews(line)[RecordField::RegNum].toByteArray())));
  }
  if (count == 0) return {};
  QString list = named.join(QStringLiteral(", "));
  if (count > kNamed) list += QStringLiteral(" и ещё %1").arg(count - kNamed);
  return QStringLiteral(
             "Файл не сохранен: регистрационный номер не может начинаться с символа \"<\", "
             "такая запись не прочиталась бы при следующем открытии файла.\n"
             "Регистрационные номера: %1.\nИсправьте их и сохраните файл снова.")
      .arg(list);
}

// Whether a backup stands under `name`: a file, not a link planted there.
bool BackupExists(const QString& name) {
  const QFileInfo info(name);
  return info.exists() && !info.isSymLink();
}

// A backup name for `path` that no file has yet: path + ".temp", else path + ".N.temp".
QString FreeBackupName(const QString& path) {
  QString name = path + QStringLiteral(".temp");
  for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
    name = path + QStringLiteral(".%1.temp").arg(n);
  return name;
}

// A stretch of the bytes to write.
using Span = QByteArrayView;

// Adds a span to the list, joined to the last one when it goes on where that one ends.
void AppendSpan(std::vector<Span>& spans, Span span) {
  if (!spans.empty() && spans.back().data() + spans.back().size() == span.data())
    spans.back() = Span(spans.back().data(), spans.back().size() + span.size());
  else
    spans.push_back(span);
}

// Whether CR LF follows the line in its own storage: the bytes after a line's end that lie
// within its allocation may be read (a line read from a file is a slice of the file's bytes).
bool FollowedByLineEnd(const QByteArray& line) {
  if (const_cast<QByteArray&>(line).data_ptr().freeSpaceAtEnd() < 2) return false;
  const char* const end = line.constData() + line.size();
  return end[0] == '\r' && end[1] == '\n';
}

// Lines with their CR LF as spans to write, laid out one line at a time as they come (while
// each is still at hand in the processor's cache). A long run of lines that follow one another
// where they lie, each followed there by CR LF (lines of the file as it was read), is written
// from there without a copy; every other line, and every shorter run, is copied with its CR LF
// into the share's buffer, so that the share goes out in few large pieces: the system's write
// costs much more per piece than the copy of a few hundred bytes (a register whose lines were
// changed here and there has short runs).
class LineSpans {
 public:
  // Runs of at least this many bytes are written from where they lie.
  static constexpr qsizetype kLongRun = qsizetype{16} << 10;

  // Lays out the lines [from, to) of `lines`.
  void Lay(const QList<QByteArray>& lines, qsizetype from, qsizetype to) {
    Begin();
    for (qsizetype i = from; i < to; ++i) Add(lines.at(i));
    End();
  }

  // Starts a new layout; the buffer of the one before is kept for it.
  void Begin() {
    m_used = 0;
    m_run = {};
    m_pieces.clear();
    spans.clear();
  }
  // The next line.
  void Add(const QByteArray& line) {
    const qsizetype size = line.size() + 2;
    if (FollowedByLineEnd(line)) {
      if (m_run.size > 0 && m_run.data + m_run.size == line.constData()) {
        m_run.size += size;
        return;
      }
      EndRun();
      m_run = {line.constData(), size};
      return;
    }
    EndRun();
    char* const out = Room(size);
    if (!line.isEmpty()) std::memcpy(out, line.constData(), static_cast<size_t>(line.size()));
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
  }
  // Ends the layout: `spans` holds it.
  void End() {
    EndRun();
    for (const Piece& piece : m_pieces)
      spans.push_back(piece.data ? Span(piece.data, piece.size)
                                 : Span(m_buffer.get() + piece.offset, piece.size));
  }

  std::vector<Span> spans;

 private:
  // A stretch of the layout: bytes where they lie (data), else in the buffer (at offset).
  struct Piece {
    const char* data;
    qsizetype offset, size;
  };
  struct Run {
    const char* data = nullptr;
    qsizetype size = 0;
  };

  // The run of lines that lie one after another ends: kept where it lies when long, else
  // copied.
  void EndRun() {
    if (m_run.size == 0) return;
    if (m_run.size >= kLongRun)
      m_pieces.push_back({m_run.data, 0, m_run.size});
    else
      std::memcpy(Room(m_run.size), m_run.data, static_cast<size_t>(m_run.size));
    m_run = {};
  }

  // Room for `size` more bytes at the buffer's end, joined to the last piece when that is of
  // the buffer too (the buffer's pieces follow one another in it).
  char* Room(qsizetype size) {
    if (m_used + size > m_capacity) {
      const qsizetype capacity = std::max(m_used + size, 2 * m_capacity);
      std::unique_ptr<char[]> bigger(new char[static_cast<size_t>(capacity)]);
      if (m_used > 0) std::memcpy(bigger.get(), m_buffer.get(), static_cast<size_t>(m_used));
      m_buffer = std::move(bigger);
      m_capacity = capacity;
    }
    if (!m_pieces.empty() && !m_pieces.back().data)
      m_pieces.back().size += size;
    else
      m_pieces.push_back({nullptr, m_used, size});
    char* const out = m_buffer.get() + m_used;
    m_used += size;
    return out;
  }

  std::unique_ptr<char[]> m_buffer;
  qsizetype m_capacity = 0, m_used = 0;
  Run m_run;
  std::vector<Piece> m_pieces;
};

// Writes the lines, each with CR LF, and hashes what was written (no hash: not hashed). The
// lines are taken in blocks: while one block is written and, on another thread, hashed, the
// threads left lay out the next one (LineSpans, in shares); the progress moves once per line of
// a block when the block has been written.
void WriteRecordLines(const QList<QByteArray>& lines, SafeFileWriter& writer, ContentHash* hash,
                      Host& host) {
  constexpr qsizetype kBlock = qsizetype{1} << 16;
  const qsizetype n = lines.size();
  const int parts = WorkerCount(n);
  // Two blocks at a time: the one being laid out and the one being written.
  std::array<std::vector<LineSpans>, 2> shares;
  for (std::vector<LineSpans>& block : shares) block.resize(static_cast<size_t>(parts));
  std::array<std::vector<Span>, 2> spans;
  qsizetype writtenFrom = 0, writtenTo = 0;  // the block that is written in this round
  for (qsizetype from = 0, round = 0;; from += kBlock, ++round) {
    const qsizetype to = std::min(n, from + kBlock);
    const int layParts = from >= n ? 0 : (to - from < parts ? 1 : parts);
    std::vector<LineSpans>& laying = shares[static_cast<size_t>(round % 2)];
    const std::vector<Span>& writing = spans[static_cast<size_t>((round + 1) % 2)];
    WorkerPool::Instance().Run(2 + layParts, [&](int part) {
      if (part == 0) {
        writer.WriteGathered(writing.data(), static_cast<qsizetype>(writing.size()));
        return;
      }
      if (part == 1) {
        if (hash)
          for (const Span& span : writing) hash->Add(span);
        return;
      }
      const qsizetype p = part - 2;
      laying[static_cast<size_t>(p)].Lay(lines, from + (to - from) * p / layParts,
                                         from + (to - from) * (p + 1) / layParts);
    });
    host.MoveProgress(writtenFrom, writtenTo, n, 0);
    if (layParts == 0) return;
    std::vector<Span>& laid = spans[static_cast<size_t>(round % 2)];
    laid.clear();
    for (int p = 0; p < layParts; ++p) {
      for (const Span& span : laying[static_cast<size_t>(p)].spans) AppendSpan(laid, span);
      laying[static_cast<size_t>(p)].spans.clear();
    }
    writtenFrom = from;
    writtenTo = to;
  }
}

// Blocks of laid-out lines written and hashed as they come, while later blocks are still
// being made: one thread writes the blocks in order, another hashes them, and a third asks the
// system to send what was written on to the disk every few MiB (SafeFileWriter's early
// writeback, taken off the writing thread; the request may wait for the disk, and then holds
// up neither the writing nor the hashing). A block's layout (its slot) is filled again once
// both are done with it, so that few blocks are held at once.
class BlockWriter {
 public:
  struct Slot {
    std::vector<LineSpans> pieces;
    std::vector<Span> spans;
  };

  // `inFile`: the bytes the writer has taken before the blocks; no `hash`: the blocks are not
  // hashed. `threadsAllowed` (tests): how many threads the system lets it start, as
  // WriteFailures::threadsAllowed.
  BlockWriter(SafeFileWriter& writer, ContentHash* hash, qint64 inFile, int threadsAllowed)
      : m_handle(writer.Handle()), m_inFile(inFile) {
    // Without a hash every block counts as hashed.
    if (!hash) m_hashed = std::numeric_limits<qsizetype>::max() / 2;
    const auto start = [&threadsAllowed](auto&& run) {
      if (threadsAllowed-- == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::forward<decltype(run)>(run));
    };
    try {
      m_threads[0] = start([this, &writer] { WriteBlocks(writer); });
      if (hash) m_threads[1] = start([this, hash] { HashBlocks(*hash); });
      m_threads[2] = start([this] { FollowWithWriteback(); });
      m_started = true;
    } catch (const std::system_error&) {
      // The threads that did start find no block and end.
      Close();
      Join();
    }
  }

  ~BlockWriter() {
    Close();
    Join();
  }

  // False when the system refused a thread: nothing may be pushed then.
  bool Started() const { return m_started; }

  // Lines per block: a block's bytes are still at hand in the processor's cache when they
  // are written and hashed.
  static constexpr qsizetype kLines = qsizetype{1} << 14;

  // Few blocks ahead of the writing: where the processors are few, the repair then leaves
  // them to the writing as it goes instead of racing ahead and leaving it to run alone.
  static constexpr qsizetype kSlots = 3;

  // The slot for block `block`, once the block kSlots before it is written and hashed (any
  // thread may wait for one); nullptr once the blocks are given up (Abandon).
  Slot* SlotFor(qsizetype block) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_slotFreed.wait(
        lock, [&] { return m_abandoned || std::min(m_written, m_hashed) > block - kSlots; });
    return m_abandoned ? nullptr : &m_slots[static_cast<size_t>(block % kSlots)];
  }
  // The slot of block `block`, which SlotFor has given.
  Slot& SlotOf(qsizetype block) { return m_slots[static_cast<size_t>(block % kSlots)]; }
  // No more block will be pushed: whoever waits for a slot is let go.
  void Abandon() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_abandoned = true;
    }
    m_slotFreed.notify_all();
  }
  // The next block's slot is filled.
  void Push() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_pushed;
    }
    m_changed.notify_all();
  }
  // No block follows.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }
  // Waits until `blocks` blocks are written.
  void WaitWritten(qsizetype blocks) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_written >= std::min(blocks, m_pushed); });
  }
  // Closes and waits until every block is written and hashed; a failure of a thread is
  // thrown here.
  void Finish() {
    Close();
    Join();
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  void Join() {
    for (std::thread& thread : m_threads)
      if (thread.joinable()) thread.join();
  }

  // Under the lock: no block is left to write.
  bool WritingDone() const { return m_closed && m_written >= m_pushed; }

  void WriteBlocks(SafeFileWriter& writer) {
    Follow(m_written, [this, &writer](const std::vector<Span>& spans) {
      qint64 bytes = 0;
      for (const Span& span : spans) bytes += span.size();
      writer.WriteGathered(spans.data(), static_cast<qsizetype>(spans.size()));
      std::lock_guard<std::mutex> lock(m_mutex);
      m_inFile += bytes;
    });
  }

  void HashBlocks(ContentHash& hash) {
    Follow(m_hashed, [&hash](const std::vector<Span>& spans) {
      // In pieces that the hash takes on this thread alone.
      constexpr qsizetype kMost = 8 * ContentHash::kPiece;
      for (Span span : spans) {
        for (; span.size() > kMost; span = span.sliced(kMost)) hash.Add(span.first(kMost));
        hash.Add(span);
      }
    });
  }

  // Asks for the writeback of what was written, a step at a time, until the writing is done.
  void FollowWithWriteback() {
    qint64 sentOn = 0;
    for (bool done = false; !done;) {
      qint64 inFile = 0;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] {
          return WritingDone() || m_inFile - sentOn >= SafeFileWriter::kWritebackStep;
        });
        done = WritingDone();
        inFile = m_inFile;
      }
      if (inFile - sentOn < SafeFileWriter::kWritebackStep) continue;
      // A refusal only means that Commit's flush does all the work.
      (void)StartWritingToDisk(m_handle, sentOn, inFile - sentOn);
      sentOn = inFile;
    }
  }

  // Takes the blocks in order as they are pushed; `done` counts those taken.
  template <typename Take>
  void Follow(qsizetype& done, Take&& take) {
    try {
      for (;;) {
        const Slot* slot = nullptr;
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_changed.wait(lock, [&] { return m_pushed > done || m_closed; });
          if (m_pushed == done) return;
          slot = &m_slots[static_cast<size_t>(done % kSlots)];
        }
        take(slot->spans);
        bool freed = false;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          const qsizetype before = std::min(m_written, m_hashed);
          ++done;
          freed = std::min(m_written, m_hashed) > before;
        }
        m_changed.notify_all();
        if (freed) m_slotFreed.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_failure) m_failure = std::current_exception();
      done = std::numeric_limits<qsizetype>::max() / 2;  // lets the others go on
      m_changed.notify_all();
      m_slotFreed.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Wakes the threads that wait for a slot, apart from m_changed (pushes, writes): a push
  // does not wake the pass's threads, nor a freed slot the writing's.
  std::condition_variable m_slotFreed;
  std::array<Slot, kSlots> m_slots;
  qsizetype m_pushed = 0, m_written = 0, m_hashed = 0;  // blocks
  bool m_closed = false;
  bool m_abandoned = false;
  bool m_started = false;
  std::exception_ptr m_failure;
  const int m_handle;
  qint64 m_inFile;  // bytes in the file, blocks written included
  std::array<std::thread, 3> m_threads;
};

// The lines that a refill has made final so far, for a pass that follows it from other threads.
class FinalLines {
 public:
  // The lines before `to` are final.
  void Advance(qsizetype to) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ready = to;
    }
    m_changed.notify_all();
  }
  // The refill is over: every line is final, and what it leaves after its lines is made.
  void AllDone() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_all = true;
    }
    m_changed.notify_all();
  }
  // No more line will come, unless the refill is already over: whoever waits is let go.
  void Abandon() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_abandoned = true;
    }
    m_changed.notify_all();
  }
  // Waits until the lines before `end` are final; false once abandoned first.
  bool WaitFor(qsizetype end) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || m_all || m_ready >= end; });
    return m_all || !m_abandoned;
  }
  // Waits until the refill is over; false once abandoned first.
  bool WaitAll() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || m_all; });
    return m_all;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  qsizetype m_ready = 0;
  bool m_all = false, m_abandoned = false;
};

// The progress of the save's pass over n lines once its blocks [from, to) are done.
void MoveBlocksProgress(Host& host, qsizetype n, qsizetype from, qsizetype to) {
  constexpr qsizetype kBlock = BlockWriter::kLines;
  for (qsizetype b = from; b < to; ++b)
    host.MoveProgress(b * kBlock, std::min(n, (b + 1) * kBlock), n, 0);
}

// Threads of the save's pass beside the writing: one processor is left to the writing, the
// save's longest path, where there are three or more.
int PassParts(qsizetype n) {
  const int threads = WorkerCount(n);
  return threads >= 3 ? threads - 1 : threads;
}

// Calls task(part) for every part in [0, parts) at once, part 0 on the calling thread, the
// others on threads started for them; where the system refuses a thread, its part runs on the
// calling thread after part 0. The task throws nothing (it keeps its own failures): a thread
// that ended on an exception would end the process.
void RunOnOwnThreads(int parts, const std::function<void(int)>& task) {
  std::vector<std::thread> threads;
  int started = 1;
  try {
    for (; started < parts; ++started) threads.emplace_back(task, started);
  } catch (const std::system_error&) {
  }
  task(0);
  for (int part = started; part < parts; ++part) task(part);
  for (std::thread& thread : threads) thread.join();
}

// A line's changes by the save's pass: its repaired content, its moved one, or both.
struct LineChange {
  qsizetype line;
  std::optional<QByteArray> repaired, moved;
};
// Per piece of the pass, its changed lines in order.
using LineChanges = std::vector<std::vector<LineChange>>;

// The repair pass of the save (as ErrorCheckCommand: the same lines, the same progress), the
// refill's moves of each line and the laying out of the lines for writing, in one pass: each
// block, once repaired and moved, goes to `out` while the next ones are made. `lines`: the n
// lines, in storage that no one changes during the pass (a list's, read through its storage:
// a list whose copy is changed keeps its own). Returns the lines' changes, which StoreChanges
// stores. `final`, when given: the pass follows a refill that still makes the lines final, and
// takes a line only once it is; once `final` is abandoned, the pass gives its blocks up
// (out.Abandon) and its changes are incomplete.
//
// The threads take the pieces of all blocks one after another and go on into the next block
// without waiting for the others at a block's end (a wait that, once per block, would put
// every thread to sleep and wake it again); whoever lays out a block's last piece hands the
// blocks done so far to `out`, in order. A line's changes are only noted during the pass: each
// line is read once, by its own piece, and its layout holds a copy of what it became. They are
// stored into the list, in order, once the pass is over, so that no thread reads the list of
// lines while it changes. The progress moves on the calling thread, between its pieces (the
// window's commands that change the register are locked while a command runs); no host: none.
LineChanges RepairAndLayLines(const QByteArray* lines, qsizetype n, Host* host,
                              LineByLineRefill& refill, BlockWriter& out, int parts,
                              FinalLines* final = nullptr) {
  constexpr qsizetype kBlock = BlockWriter::kLines;
  constexpr qsizetype kPiece = 2048;
  constexpr qsizetype kPiecesPerBlock = kBlock / kPiece;
  using Change = LineChange;
  const qsizetype blocks = (n + kBlock - 1) / kBlock;
  const qsizetype pieces = (n + kPiece - 1) / kPiece;
  const auto piecesOf = [n](qsizetype block) {
    return (std::min(n, (block + 1) * kBlock) - block * kBlock + kPiece - 1) / kPiece;
  };
  LineChanges changes(static_cast<size_t>(pieces));
  // Per block, its pieces not yet laid out.
  std::unique_ptr<std::atomic<qsizetype>[]> left(
      new std::atomic<qsizetype>[static_cast<size_t>(blocks)]);
  for (qsizetype b = 0; b < blocks; ++b) left[b].store(piecesOf(b), std::memory_order_relaxed);
  for (qsizetype s = 0; s < std::min(blocks, BlockWriter::kSlots); ++s)
    out.SlotFor(s)->pieces.resize(static_cast<size_t>(kPiecesPerBlock));
  // No line is replaced before the pass is over.
  const bool asLeft = refill.LinesAsLeft();

  std::mutex pushing;    // the blocks go to `out` in order, from one thread at a time
  qsizetype pushed = 0;  // blocks handed to `out`, under `pushing`
  std::atomic<qsizetype> handed{0};  // the same, for the progress
  // Hands the blocks whose pieces are all laid out to `out`, in order.
  const auto pushDone = [&] {
    std::lock_guard<std::mutex> lock(pushing);
    for (; pushed < blocks && left[pushed].load(std::memory_order_acquire) == 0; ++pushed) {
      BlockWriter::Slot& slot = out.SlotOf(pushed);
      slot.spans.clear();
      for (qsizetype p = 0; p < piecesOf(pushed); ++p)
        for (const Span& span : slot.pieces[static_cast<size_t>(p)].spans)
          AppendSpan(slot.spans, span);
      out.Push();
      handed.store(pushed + 1, std::memory_order_release);
    }
  };
  // Repairs, moves and lays out piece k; false once the blocks are given up.
  const auto layPiece = [&](qsizetype k, int part) {
    const qsizetype block = k / kPiecesPerBlock;
    if (final && !final->WaitFor(std::min(n, (k + 1) * kPiece))) {
      out.Abandon();
      return false;
    }
    BlockWriter::Slot* const slot = out.SlotFor(block);
    if (!slot) return false;
    std::vector<Change>& changed = changes[static_cast<size_t>(k)];
    LineSpans& laid = slot->pieces[static_cast<size_t>(k % kPiecesPerBlock)];
    laid.Begin();
    for (qsizetype i = k * kPiece, to = std::min(n, i + kPiece); i < to; ++i) {
      const QByteArray& line = lines[i];
      std::optional<QByteArray> clean = RepairedRecordLine(line);
      if (!clean && asLeft) {
        laid.Add(line);
        continue;
      }
      std::optional<QByteArray> moved =
          refill.Update(i, clean ? *clean : line, !clean.has_value(), part);
      if (!clean && !moved) {
        laid.Add(line);
        continue;
      }
      changed.push_back({i, std::move(clean), std::move(moved)});
      laid.Add(changed.back().moved ? *changed.back().moved : *changed.back().repaired);
    }
    laid.End();
    if (left[block].fetch_sub(1, std::memory_order_acq_rel) == 1) pushDone();
    return true;
  };
  qsizetype shown = 0;  // blocks whose progress has moved
  const auto showProgress = [&] {
    const qsizetype done = handed.load(std::memory_order_acquire);
    if (host) MoveBlocksProgress(*host, n, shown, done);
    shown = done;
  };

  std::atomic<qsizetype> next{0};
  std::atomic<bool> failed{false};
  std::mutex failing;
  std::exception_ptr failure;
  const std::thread::id caller = std::this_thread::get_id();
  const auto run = [&](int part) {
    const bool onCaller = std::this_thread::get_id() == caller;
    try {
      for (qsizetype k = next++; k < pieces && !failed.load(); k = next++) {
        if (!layPiece(k, part)) break;
        if (onCaller) showProgress();
      }
    } catch (...) {
      // The blocks after the failed one are never pushed: the threads waiting for their
      // slots are let go.
      {
        std::lock_guard<std::mutex> lock(failing);
        if (!failure) failure = std::current_exception();
      }
      failed.store(true);
      out.Abandon();
    }
  };
  // A pass that waits for the lines of a refill must not hold the pool's workers, which that
  // refill needs: it runs on threads of its own.
  if (final)
    RunOnOwnThreads(parts, run);
  else
    WorkerPool::Instance().Run(parts, run);
  if (failure) std::rethrow_exception(failure);
  showProgress();
  out.Close();
  return changes;
}

// Stores the changes of the save's pass into `lines`, in order; returns how many lines the
// repair changed.
qsizetype StoreChanges(LineChanges& changes, QList<QByteArray>& lines, LineByLineRefill& refill) {
  qsizetype repaired = 0;
  for (std::vector<LineChange>& piece : changes) {
    for (LineChange& change : piece) {
      repaired += change.repaired ? 1 : 0;
      if (change.moved) {
        refill.Moved(change.line,
                     change.repaired ? std::move(*change.repaired) : lines.at(change.line));
        lines[change.line] = std::move(*change.moved);
      } else {
        lines[change.line] = std::move(*change.repaired);
      }
    }
  }
  return repaired;
}

void LeaveNoFileState(Register& reg) {
  Q_EMIT reg.RecordsAboutToChange();
  reg.Reset();
  Q_EMIT reg.RecordsChanged();
  Q_EMIT reg.StatusChanged(QString());
  Q_EMIT reg.CaptionChanged(CaptionText(QString()));
}

}  // namespace

// What the open began of its save: the file (the header written), the refill taken line by
// line, the writing, and the pass on a thread of its own. The pass reads the register's lines
// as the open's refill makes them final; its changes go into the register's lines when the save
// takes the work over.
struct EarlySave::Work {
  QString path;  // the file written: the register's own, links resolved
  const QByteArray* read = nullptr;  // the storage of the register's lines that the pass read
  qsizetype lines = 0;               // how many
  LineChanges changes;               // the pass's
  std::unique_ptr<SafeFileWriter> writer;
  std::unique_ptr<LineByLineRefill> refill;
  std::optional<BlockWriter> out;
  FinalLines final;
  std::thread pass;
  bool done = false;  // the pass went over every line, and the refill it followed is over
  std::exception_ptr failure;

  // The pass ends (let go where the refill stopped early) before the writing closes and the
  // temporary file goes.
  ~Work() {
    final.Abandon();
    if (pass.joinable()) pass.join();
  }
};

EarlySave::EarlySave(const WriteFailures& failures, int leastThreads)
    : m_failures(failures), m_leastThreads(leastThreads) {}
EarlySave::~EarlySave() = default;

namespace {

// The first line of a register file.
QByteArray RegisterHeaderLine() { return Cp1251Text(kRegisterHeaderUtf8) + "\r\n"; }

// Opens `writer`, the writer of a register's new content at `path`: the failures planted for
// it (tests), the early writeback, room set aside for about the old file's size, the header.
Status OpenRegisterFile(SafeFileWriter& writer, const QString& path, const Register& reg,
                        const WriteFailures& failures) {
  writer.SetFailAfterBytes(failures.For(path));
  writer.SetEarlyWriteback(true);
  if (Status s = writer.Open(); !s) return s;
  if (reg.Opened.known) writer.SetAside(reg.Opened.size);
  writer.Write(RegisterHeaderLine());
  return Status::Ok();
}

// Whether the folder of the register at `path` has room enough that the early file cannot take
// what the open's report still needs: the early file takes about the register's size before the
// report is written (which is smaller than the register), so twice that size and 64 MiB more.
// `roomOverride` (tests) stands for the room the system tells, when not negative.
bool RoomForEarlyFile(const QString& path, qint64 roomOverride) {
  const QFileInfo file(path);
  const qint64 room = roomOverride >= 0 ? roomOverride
                                        : QStorageInfo(file.absolutePath()).bytesAvailable();
  return room >= 2 * file.size() + (qint64{64} << 20);
}

}  // namespace

RefillLinesDone EarlySave::Hook(const ReferenceData& ref, Register& reg) {
  RefillLinesDone hook;
  hook.block = [this, &ref, &reg](qsizetype from, qsizetype to,
                                  const std::vector<qsizetype>& moved) {
    if (from == 0) {
      m_work.reset();
      m_late = m_failures.namedTemporaryFiles ||
               !UnnamedFilesIn(QFileInfo(ResolvedRegisterPath(reg.CurrentFileName)).absolutePath());
      if (!m_late) Begin(ref, reg, m_leastThreads);
    }
    if (!m_work) return;
    Work& w = *m_work;
    // The refill keeps the list in its storage; a list that moved would leave the pass reading
    // lines that are no longer the register's: the work goes.
    if (reg.RecordLines.constData() != w.read) {
      m_work.reset();
      return;
    }
    w.refill->BlockDone(from, to, moved);
    w.final.Advance(to);
  };
  hook.all = [this, &ref, &reg](const std::vector<qsizetype>& moved) {
    if (m_late) {
      Begin(ref, reg, m_leastThreads + 1);
      if (!m_work) return;
      m_work->refill->BlockDone(0, reg.RecordLines.size(), moved);
      m_work->final.Advance(reg.RecordLines.size());
    }
    if (!m_work) return;
    Work& w = *m_work;
    w.refill->LinesDone(moved);
    w.final.AllDone();
  };
  return hook;
}

void EarlySave::Begin(const ReferenceData& ref, Register& reg, int leastThreads) {
  m_work.reset();
  const qsizetype n = reg.RecordLines.size();
  // A register saved as itself, where the pass has threads to spare beside the open's.
  if (reg.ReadOnly || n == 0 || WorkerCount(n) < leastThreads ||
      ExtensionOf(reg.CurrentFileName).toLower() != QStringLiteral(".diplom"))
    return;
  try {
    auto work = std::make_unique<Work>();
    work->path = ResolvedRegisterPath(reg.CurrentFileName);
    // On a disk nearly full the report comes first, as without the early work.
    if (!RoomForEarlyFile(work->path, m_failures.roomAvailable)) return;
    work->writer = std::make_unique<SafeFileWriter>(work->path);
    if (!OpenRegisterFile(*work->writer, work->path, reg, m_failures)) return;
    work->refill = std::make_unique<LineByLineRefill>(ref, reg, WorkerCount(n),
                                                      LineByLineRefill::FollowingRefill{});
    work->out.emplace(*work->writer, nullptr, RegisterHeaderLine().size(),
                      m_failures.threadsAllowed);
    if (!work->out->Started()) return;
    work->writer->SetEarlyWriteback(false);
    work->read = reg.RecordLines.constData();
    work->lines = n;
    // A few threads: the open's own passes go on beside it, and one thread lays out lines
    // faster than one writes them.
    const int parts = std::clamp(WorkerCount(n) / 4, 1, 3);
    Work* const w = work.get();
    // The register's lines, read through their storage: the refill keeps it as it makes them
    // final, and the memo made once they all are (LinesDone) keeps it after, whatever becomes of
    // the register's list.
    w->pass = std::thread([w, n, parts] {
      try {
        w->changes = RepairAndLayLines(w->read, n, nullptr, *w->refill, *w->out, parts, &w->final);
        w->done = w->final.WaitAll();
      } catch (...) {
        w->failure = std::current_exception();
      }
    });
    m_work = std::move(work);
    m_begun = true;
  } catch (...) {
    // No early work, whatever stopped it: the save goes on as without it.
  }
}

QString FileBaseName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.left(dot);
}

QString CaptionText(const QString& shortName, bool readOnly) {
  if (shortName.isEmpty()) return QStringLiteral("Тиравен");
  QString caption = QStringLiteral("Тиравен - \"%1\"").arg(shortName);
  if (readOnly) caption += QStringLiteral(" (только для чтения)");
  return caption;
}

QString NewFileNameProblem(const QString& name) {
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  for (const QChar c : name) {
    if (forbidden.contains(c) || c.unicode() < 32) {
      return QStringLiteral(
                 "Имя файла \"%1\" недопустимо: оно не может содержать разделители каталогов и "
                 "символы \\ / : * ? \" < > |")
          .arg(name);
    }
  }
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
    return QStringLiteral("Имя файла \"%1\" недопустимо").arg(name);
  return {};
}

Status NewFileCommand(const ReferenceData& ref, Register& reg, Host& host) {
  const QString answer =
      host.InputBox(QStringLiteral("Создать файл"), QStringLiteral("Имя нового файла"), QString())
          .value_or(QString());
  if (answer.isEmpty()) {
    const QString text = QStringLiteral("Не указано имя файла...");
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }
  if (const QString problem = NewFileNameProblem(answer); !problem.isEmpty()) {
    host.Message(problem);
    return Error{ErrorKind::Input, problem};
  }
  const QString path = QDir(ref.ProgramFolder).filePath(answer + QStringLiteral(".diplom"));
  if (QFileInfo::exists(path)) {
    const QString text = QStringLiteral("Такой файл уже существует...");
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }
  if (Status s = WriteFileSafely(path, QByteArrayView()); !s) {
    host.Message(s.error().message);
    return s;
  }
  if (Status s = BeginOpenRegister(reg, host, path, LockPolicy::AskHost); !s) return s;
  reg.Opened = FingerprintOf(path, QByteArrayView());
  Q_EMIT reg.RecordsChanged();
  StartJournal(ref, reg);
  const Status refill = DrawDiplomsList_dotDiplot(ref, reg, host);
  Q_EMIT reg.CaptionChanged(CaptionText(answer, reg.ReadOnly));
  reg.Modified = false;
  host.Message(QStringLiteral("Файл \"%1\" создан").arg(Shown(path)));
  return refill;
}

Status OpenFileCommand(const ReferenceData& ref, Register& reg, Host& host, const QString& path,
                       RefillOutcome* outcome, LockPolicy lock, RefillFieldsListener* listener,
                       const RefillLinesDone* linesDone) {
  const QString extension = ExtensionOf(path).toLower();
  const bool isXml = extension == QStringLiteral(".xml");
  if (!isXml && extension != QStringLiteral(".diplom")) {
    // Anything else would show as an empty register that the next save overwrites.
    const QString text = QStringLiteral(
                             "Файл \"%1\" не открыт: открываются только файлы реестра (.diplom) и "
                             "файлы XML (.xml)")
                             .arg(Shown(path));
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }

  if (Status s = BeginOpenRegister(reg, host, QFileInfo(path).absoluteFilePath(), lock); !s)
    return s;
  host.ShowProgress(QStringLiteral("Выполняется открытие файла"));
  const Status read = isXml ? ImportXmlFile(ref, reg, host) : ReadRecordLines(reg);
  Q_EMIT reg.RecordsChanged();
  if (!read) {
    host.HideProgress();
    LeaveNoFileState(reg);
    host.Message(read.error().message);
    return read;
  }
  const Status refill = DrawDiplomsList_dotDiplot(ref, reg, host, outcome, 0, listener, linesDone);
  host.HideProgress();
  StartJournal(ref, reg);
  // The records of an XML export exist only here until saved: they are the journal's base.
  if (isXml) JournalSnapshot(reg, host);
  Q_EMIT reg.CaptionChanged(CaptionText(FileBaseName(reg.CurrentFileName), reg.ReadOnly));
  reg.Modified = false;
  if (!refill) host.Message(refill.error().message);
  if (reg.FileEncoding == TextEncoding::Utf8) host.Message(ReadFromUtf8Notice(reg.CurrentFileName));
  if (reg.FileHeldNoRecords)
    host.Message(QStringLiteral("Файл \"%1\" не пуст, но ни одной записи в нем не найдено. "
                                "Пустой реестр не будет записан на его место без вашего согласия.")
                     .arg(Shown(reg.CurrentFileName)));
  return refill;
}

Status SaveFileCommand(const ReferenceData& ref, Register& reg, Host& host,
                       const WriteFailures& failures, AfterSave after, EarlySave* early) {
  // Work the open began is dropped (its temporary file with it) wherever the save stops early
  // or does not take it over.
  std::unique_ptr<EarlySave::Work> begun = early ? std::move(early->m_work) : nullptr;
  if (!reg.FileIsOpen || reg.CurrentFileName.isEmpty()) {
    const QString text = QStringLiteral("Нет открытого файла");
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }
  if (reg.ReadOnly) {
    const QString text = QStringLiteral("Файл \"%1\" открыт только для чтения и не сохранен")
                             .arg(Shown(reg.CurrentFileName));
    host.Message(text);
    return Error{ErrorKind::Input, text};
  }
  if (const QString problem = UnreadableRecordsProblem(reg); !problem.isEmpty()) {
    host.Message(problem);
    return Error{ErrorKind::Input, problem};
  }
  const QString current = reg.CurrentFileName;
  const QString extension = ExtensionOf(current).toUpper();
  const bool fromXml = extension == QStringLiteral(".XML");
  const bool fromLegacy = extension == QStringLiteral(".DPDB");
  const QString target = fromXml || fromLegacy
                             ? QDir(QFileInfo(current).path())
                                   .filePath(FileBaseName(current) + QStringLiteral(".diplom"))
                             : current;
  // A register reached through a symbolic link is backed up and saved as the link's target,
  // so that the link goes on naming the saved register and the backup is a file of its own.
  const QString written = ResolvedRegisterPath(target);
  const QString backup = (fromLegacy ? current : written) + QStringLiteral(".temp");
  const Error notSaved{ErrorKind::Input,
                       QStringLiteral("Файл \"%1\" не сохранен").arg(Shown(target))};
  // Someone else's changes to the file, or another program's lock on a new target, stop the
  // save before anything is touched.
  std::shared_ptr<RegisterLock> targetLock;
  if (Status s = PrepareSaveTarget(reg, host, target, targetLock); !s) return s;
  if (reg.RecordLines.isEmpty() && reg.FileHeldNoRecords &&
      !host.Confirm(QStringLiteral("В файле \"%1\" не найдено ни одной записи. Сохранить пустой "
                                   "реестр в файл \"%2\"?")
                        .arg(Shown(current), Shown(target))))
    return notSaved;

  // A conversion or an opened XML export is saved under another name. A file that already
  // stands there is another register: it is replaced only when the user agrees, and only
  // once a backup of it has been made.
  QString replacedBackup;
  if (target != current && QFileInfo::exists(target)) {
    replacedBackup = FreeBackupName(written);
    if (!host.Confirm(QStringLiteral("Файл \"%1\" уже существует. Заменить его? Прежний файл "
                                     "будет сохранен как \"%2\".")
                          .arg(Shown(target), Shown(replacedBackup))))
      return notSaved;
    if (Status s = MakeBackup(written, replacedBackup, failures.For(replacedBackup)); !s) {
      const QString text =
          QStringLiteral("Файл \"%1\" не сохранен: не удалось сохранить прежний файл.\n%2")
              .arg(Shown(target), s.error().message);
      host.Message(text);
      return Error{ErrorKind::Io, text};
    }
  }
  // The backup holds the content from before the first save made while there was none. The
  // register is never moved away or truncated, so it stays whole until the new content
  // replaces it in one rename; a backup that cannot be made is no reason not to save.
  if (!fromXml && !fromLegacy && !BackupExists(backup) && QFileInfo(written).isFile())
    (void)MakeBackup(written, backup, failures.For(backup));

  // The open's work is taken over where it wrote this very file from the register's lines as
  // they are, no key field changed, and the refill it started from is the register's last.
  if (begun) {
    // A refill that stopped before all its lines were final lets the pass go.
    begun->final.Abandon();
    if (begun->pass.joinable()) begun->pass.join();
    bool serves = after == AfterSave::NothingFollows && !fromXml && !fromLegacy &&
                  target == current && begun->path == written && !begun->failure && begun->done &&
                  reg.RecordLines.constData() == begun->read &&
                  reg.RecordLines.size() == begun->lines &&
                  !begun->refill->KeyChanged() &&
                  begun->refill->CanAdopt();
    // The refill takes the register's last one over now (the keys go as they would below).
    if (serves) {
      reg.DuplicateKeys = {};
      serves = begun->refill->Adopt();
    }
    // Else its temporary file goes before the save makes its own.
    if (!serves) begun.reset();
    early->m_takenOver = serves;
  }

  host.ShowProgress(QStringLiteral("Выполняется сохранение файла"));
  std::optional<SafeFileWriter> ownWriter;
  if (!begun) {
    ownWriter.emplace(written);
    if (Status s = OpenRegisterFile(*ownWriter, written, reg, failures); !s) {
      host.HideProgress();
      host.Message(s.error().message);
      return s;
    }
  }
  SafeFileWriter& writer = begun ? *begun->writer : *ownWriter;
  const QByteArray headerLine = RegisterHeaderLine();
  // The saved content's hash is the fingerprint's, which only a register that stays open
  // compares the file with later.
  ContentHash savedHash;
  ContentHash* const hash = after == AfterSave::RegisterStaysOpen ? &savedHash : nullptr;
  if (hash) hash->Add(headerLine);

  // The repair pass over the lines, then the refill of the keys and the report from them.
  host.ShowProgress(QStringLiteral("Поиск и исправление ошибок..."));
  reg.DuplicateKeys = {};
  std::optional<LineByLineRefill> ownRefill;
  if (!begun) ownRefill.emplace(ref, reg, WorkerCount(reg.RecordLines.size()));
  LineByLineRefill& lineRefill = begun ? *begun->refill : *ownRefill;
  // Each line's final content is known once it is repaired and moved: the lines are written
  // while the pass goes on, on threads of the writing's own. Where the system starts none,
  // the save goes on pass by pass (the refill then runs whole, with the same outcome).
  std::optional<BlockWriter> ownOut;
  BlockWriter* out = begun ? &*begun->out : nullptr;
  if (!begun && lineRefill.LineByLine()) {
    ownOut.emplace(writer, hash, headerLine.size(), failures.threadsAllowed);
    if (ownOut->Started()) out = &*ownOut;
  }
  qsizetype repaired = 0;
  if (out && begun) {
    // The pass ran during the open: its progress as the pass would have moved it, then its
    // lines.
    const qsizetype n = reg.RecordLines.size();
    MoveBlocksProgress(host, n, 0, (n + BlockWriter::kLines - 1) / BlockWriter::kLines);
    lineRefill.LetLinesGo();
    repaired = StoreChanges(begun->changes, reg.RecordLines, lineRefill);
  } else if (out) {
    // The progress of the writing follows the refill's.
    writer.SetEarlyWriteback(false);
    LineChanges changes =
        RepairAndLayLines(reg.RecordLines.constData(), reg.RecordLines.size(), &host, lineRefill,
                          *out, PassParts(reg.RecordLines.size()));
    lineRefill.LetLinesGo();
    repaired = StoreChanges(changes, reg.RecordLines, lineRefill);
  }
  if (out) {
    host.ShowProgress(QStringLiteral("Перерисовка..."));
    // A whole refill changes lines that the writing may still read.
    if (lineRefill.KeyChanged()) out->Finish();
    const Status refill = lineRefill.Finish(host);
    host.HideProgress();
    if (!refill) host.Message(refill.error().message);
    const qsizetype n = reg.RecordLines.size();
    constexpr qsizetype kShown = BlockWriter::kLines;
    for (qsizetype from = 0; from < n; from += kShown) {
      out->WaitWritten(from / kShown + 1);
      host.MoveProgress(from, std::min(n, from + kShown), n, 0);
    }
    out->Finish();
  } else {
    repaired = ErrorCheckCommand(reg, host);
    host.ShowProgress(QStringLiteral("Перерисовка..."));
    const Status refill = DrawDiplomsList_dotDiplot(ref, reg, host);
    host.HideProgress();
    if (!refill) host.Message(refill.error().message);
    WriteRecordLines(reg.RecordLines, writer, hash, host);
  }
  host.HideProgress();

  if (Status s = writer.Commit(); !s) {
    // The repaired lines stay in memory but never reached the disk: the journal, which
    // replays onto the file on disk, records them, or later steps on them would not apply.
    if (repaired > 0) JournalSnapshot(reg, host);
    host.Message(s.error().message);
    return s;
  }
  // The legacy file itself becomes the backup, once the register is safely written.
  // (QFile::rename would copy through a link planted under the backup's name when it cannot
  // rename; a rename of the directory entry replaces such a link instead.)
  if (fromLegacy && !BackupExists(backup)) {
    std::error_code ignored;
    std::filesystem::rename(QFileInfo(current).filesystemFilePath(),
                            QFileInfo(backup).filesystemFilePath(), ignored);
  }

  SavedAs(ref, reg, target, hash ? hash->Hex() : QByteArray(), std::move(targetLock));
  // Nothing follows that could record steps or compare the file with the fingerprint, which
  // holds no hash.
  if (!hash) reg.Journal.reset();
  reg.Modified = false;
  reg.FileHeldNoRecords = false;
  if (reg.FileEncoding == TextEncoding::Utf8) {
    reg.FileEncoding = TextEncoding::Cp1251;
    host.Message(QStringLiteral("Записи, прочитанные в кодировке UTF-8, сохранены в файле "
                                "\"%1\" в кодировке Windows-1251.")
                     .arg(Shown(target)));
  }
  host.Message(QStringLiteral("Файл \"%1\" сохранен").arg(Shown(target)));
  return Status::Ok();
}

bool CloseFileCommand(const ReferenceData& ref, Register& reg, Host& host) {
  if (reg.Modified && reg.FileIsOpen) {
    const QString question = QStringLiteral("Сохранить файл \"%1\" перед закрытием?")
                                 .arg(FileBaseName(reg.CurrentFileName));
    // The save has told the user why it failed; the changes stay open rather than be lost.
    if (host.Confirm(question) && !SaveFileCommand(ref, reg, host)) return false;
  }
  // Saved or given up: either way the journal has nothing left to recover.
  if (reg.Journal) reg.Journal->Clear();
  LeaveNoFileState(reg);
  return true;
}
