#include "files/LegacyImport.h"

#include <QDir>

#include "core/Cp1251.h"
#include "core/SafeFile.h"
#include "editing/RecordSteps.h"
#include "files/FileCommands.h"
#include "files/dpDB.h"

namespace {

// "Error.txt": the heading, then one message per repeated document.
void WriteDuplicateReport(const QList<QByteArray>& messages, const Register& reg, Host& host) {
  QByteArray content = Cp1251Text("Обнаружены дубликаты");
  content += "\r\n";
  for (const QByteArray& m : messages) content += m + "\r\n";
  const QString name = QString::fromLatin1(kErrorReportName);
  if (Status s = WriteFixedNameFile(reg.ReportFolder, name, content); !s) {
    host.Message(s.error().message);
    return;
  }
  host.OpenDocument(reg.ReportPath(name));
}

}  // namespace

Status ImportFromDBDFCommand(const ReferenceData& ref, Register& reg, Host& host,
                             const QString& path, LockPolicy lock) {
  if (Status s = BeginOpenRegister(reg, host, path, lock); !s) return s;

  TdpDB db;
  db.SetFileName(path);
  Status s = db.Run(ref, host);
  if (!s) {
    reg.Reset();
    Q_EMIT reg.StatusChanged(QString());
    Q_EMIT reg.CaptionChanged(CaptionText(QString()));
    Q_EMIT reg.RecordsChanged();
    if (s.error().kind != ErrorKind::Aborted) host.Message(s.error().message);
    return s;
  }

  // A file without documents opens as an empty register; say why it is empty. Its save asks
  // before an empty register is written.
  if (!db.HasDocumentSection())
    host.Message(QStringLiteral("В файле \"%1\" не найден раздел документов ~DIP~: записей нет")
                     .arg(QDir::toNativeSeparators(path)));
  else if (db.GetRecordList().isEmpty())
    host.Message(QStringLiteral("В файле \"%1\" не найдено ни одного документа: записей нет")
                     .arg(QDir::toNativeSeparators(path)));
  reg.FileHeldNoRecords = db.GetRecordList().isEmpty();
  reg.FileEncoding = db.SourceEncoding();
  if (reg.FileEncoding == TextEncoding::Utf8) host.Message(ReadFromUtf8Notice(path));

  reg.RecordLines = db.TakeRecordList();
  reg.DuplicateKeys = db.TakeKeyList();
  Q_EMIT reg.RecordsChanged();
  Q_EMIT reg.StatusChanged(QStringLiteral("Записей: %1").arg(reg.RecordLines.size()));

  if (!db.GetDuplicateList().isEmpty()) WriteDuplicateReport(db.GetDuplicateList(), reg, host);

  // The conversion's records, with the answers given on the way, exist only here: they are
  // the journal's base.
  StartJournal(ref, reg);
  JournalSnapshot(reg, host);
  Q_EMIT reg.CaptionChanged(CaptionText(FileBaseName(reg.CurrentFileName), reg.ReadOnly));
  reg.Modified = false;
  return Status::Ok();
}
