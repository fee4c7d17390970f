/*
 * Answers adding, editing and deleting a record with the same message through the Host; the
 * register and the line number are ignored, so nothing changes.
 */
#include "ui/PendingCommands.h"

#include <QString>

#include "core/Host.h"

namespace {
void NotInThisBuild(Host& host) {
  host.Message(QStringLiteral("Команда недоступна в этой сборке программы."));
}
}  // namespace

void RunAddRecord(const ReferenceData&, Register&, Host& host, QWidget*) { NotInThisBuild(host); }
void RunEditRecord(const ReferenceData&, Register&, Host& host, qsizetype, QWidget*) {
  NotInThisBuild(host);
}
void RunDeleteRecord(const ReferenceData&, Register&, Host& host, qsizetype) {
  NotInThisBuild(host);
}
