#include "ui/PendingCommands.h"

#include <QFileInfo>

#include "core/Host.h"
#include "core/Register.h"
#include "reference/ReferenceData.h"

namespace {
Status NotInThisBuild(Host& host) {
  const QString text = QStringLiteral("Команда недоступна в этой сборке программы.");
  host.Message(text);
  return Error{ErrorKind::Input, text};
}
}  // namespace

QString RegisterBaseName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.left(dot);
}

QString RegisterCaption(const QString& shortName) {
  if (shortName.isEmpty()) return QStringLiteral("Тиравен");
  return QStringLiteral("Тиравен - \"%1\"").arg(shortName);
}

Status RunNewFile(const ReferenceData&, Register&, Host& host) { return NotInThisBuild(host); }
Status RunOpenFile(const ReferenceData&, Register&, Host& host, const QString&) {
  return NotInThisBuild(host);
}
Status RunSaveFile(const ReferenceData&, Register&, Host& host) { return NotInThisBuild(host); }
void RunCloseFile(const ReferenceData&, Register& reg, Host& host) {
  // The no-file state, without the save question, until the file commands are linked.
  host.RecordsAboutToChange();
  reg.Reset();
  host.RecordsChanged();
  host.SetCaption(RegisterCaption(QString()));
  host.SetStatusText(0, QString());
}
void RunExportXml(const ReferenceData&, const Register&, Host& host) { (void)NotInThisBuild(host); }
Status RunLegacyImport(const ReferenceData&, Register&, Host& host, const QString&) {
  return NotInThisBuild(host);
}
Status RunMerge(const ReferenceData&, Host& host, const QStringList&, const QString&) {
  return NotInThisBuild(host);
}
Status RunStatistics(const ReferenceData&, const Register&, Host& host) {
  return NotInThisBuild(host);
}
