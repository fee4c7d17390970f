#pragma once

#include <QString>
#include <memory>

#include "core/Host.h"
#include "core/Register.h"
#include "core/Result.h"
#include "core/SafeFile.h"
#include "files/DiplomFile.h"
#include "files/RegisterSafety.h"
#include "reference/ReferenceData.h"

// The register-file commands over Register, driven through Host. The window's slots gather
// input (the chosen path) and call these; afterwards the window applies its enabling rules.
// Reports under a fixed name ("Error.txt") are written into reg.ReportFolder.

// A path's file name without its folder, cut before its first "."; "" when it has no ".".
QString FileBaseName(const QString& path);
// "Тиравен" for an empty short name, else "Тиравен - " and the short name in double quotes.
// A register opened for reading only says so after its name.
QString CaptionText(const QString& shortName, bool readOnly = false);

// New: asks the name through Host::InputBox, creates the empty register in ref.ProgramFolder.
Status NewFileCommand(const ReferenceData& ref, Register& reg, Host& host);
// The reason a name typed for a new register cannot be used, or an empty text when it can.
QString NewFileNameProblem(const QString& name);
// Open of a chosen .diplom or .xml file (the caller has shown the file dialog). A file that
// cannot be read leaves the no-file state and a message naming the file and the reason.
// `outcome`, when given, receives what the refill found. `lock` says how the file's lock is
// taken (see LockPolicy); a register opened for changing gets its journal. `listener`, when
// given, is told the records' fields by the refill (see RefillFieldsListener).
Status OpenFileCommand(const ReferenceData& ref, Register& reg, Host& host, const QString& path,
                       RefillOutcome* outcome = nullptr, LockPolicy lock = LockPolicy::AskHost,
                       RefillFieldsListener* listener = nullptr,
                       const RefillLinesDone* linesDone = nullptr);
// Save: backup, repair pass, write safely, .xml/.dpDB renamed to .diplom; the saved message.
// A failed save leaves the previous register whole, keeps Modified and tells the user. A
// read-only register is not saved; a file changed on disk since it was read is overwritten
// only when the user agrees, and the answer No leaves the disk and the register as they are.
// `failures` (tests only) makes the register's or the backup's write fail; a backup that is
// to fail is made as a copy.
// `after`: NothingFollows where the caller ends once the register is saved and reads nothing
// of it again (the command-line tool): the saved content is then not hashed, reg.Opened holds
// no hash (its size and time only) and no journal is started.
enum class AfterSave { RegisterStaysOpen, NothingFollows };

// The save of a register as itself begun while its open still runs (the command-line tool
// saves what it has just opened): the repair, the layout and the writing of a temporary file
// follow the open's refill on threads of their own, each block of lines as soon as the refill
// has made it final, and run beside the rest of the open (the refill's other blocks, keys,
// report), telling the host nothing. SaveFileCommand
// takes the work over only where all its checks passed as without it and nothing it depends on
// changed since (the lines, the refill, the classifiers, no key field changed by the repair);
// else it drops the work, temporary file and all, and saves as without it.
class EarlySave {
 public:
  // `failures` (tests) as SaveFileCommand's. `leastThreads`: the threads the process must have
  // for the work to begin (on one, the writing would only wait for the open's passes; where the
  // temporary file has a name, one more, and the work begins once the refill is over); tests
  // pass 1 to have it begin on any machine.
  explicit EarlySave(const WriteFailures& failures = {}, int leastThreads = 2);
  ~EarlySave();
  EarlySave(const EarlySave&) = delete;
  EarlySave& operator=(const EarlySave&) = delete;

  // The hook to give the open of `reg` (OpenFileCommand's linesDone); `reg` and `ref` must
  // outlive this. Where the register is no plain register saved as itself, or the system
  // refuses a thread, or the file cannot be made, the hook starts nothing.
  RefillLinesDone Hook(const ReferenceData& ref, Register& reg);

  // Whether the open began the work, and whether the save took it over.
  bool Begun() const { return m_begun; }
  bool TakenOver() const { return m_takenOver; }

  struct Work;

 private:
  // Begins the work, where it may and the process has `leastThreads` threads or more.
  void Begin(const ReferenceData& ref, Register& reg, int leastThreads);
  friend Status SaveFileCommand(const ReferenceData&, Register&, Host&, const WriteFailures&,
                                AfterSave, EarlySave*);
  WriteFailures m_failures;
  int m_leastThreads;
  std::unique_ptr<Work> m_work;
  bool m_begun = false, m_takenOver = false;
  // The temporary file would have a name: the work begins once the refill is over (a process
  // killed during the open then leaves no file behind it while the refill runs).
  bool m_late = false;
};

// `early`: work begun by the open (EarlySave), taken over or dropped here; saved as without
// it either way. It serves only a save that hashes nothing (AfterSave::NothingFollows).
Status SaveFileCommand(const ReferenceData& ref, Register& reg, Host& host,
                       const WriteFailures& failures = {},
                       AfterSave after = AfterSave::RegisterStaysOpen, EarlySave* early = nullptr);
// Close: the save question when Modified, then the no-file state; the journal is cleared. When the
// user asked to save and the save failed, the register stays open with its changes and the result
// is false.
bool CloseFileCommand(const ReferenceData& ref, Register& reg, Host& host);

// The XML export of the open register; the written file's full path, or an Error.
Result<QString> ExportXmlFile(const ReferenceData& ref, const Register& reg, int threads = 0);
// The export command: ExportXmlFile and its message through Host.
void ExportToXmlCommand(const ReferenceData& ref, const Register& reg, Host& host);
// Appends one record line per document of the XML file reg.CurrentFileName.
Status ImportXmlFile(const ReferenceData& ref, Register& reg, Host& host);
