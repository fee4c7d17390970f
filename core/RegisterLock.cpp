#include "core/RegisterLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <optional>

#include "core/SafeFile.h"

namespace {

QString InfoPathFor(const QString& registerPath) {
  return RegisterLock::LockPathFor(registerPath) + QStringLiteral(".info");
}

QString CurrentUser() {
  for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
    const QString user = qEnvironmentVariable(name);
    if (!user.isEmpty()) return user;
  }
  return {};
}

// The companion file: user, computer, process and the time, one a line, UTF-8.
QByteArray InfoContent() {
  return (CurrentUser() + u'\n' + QSysInfo::machineHostName() + u'\n' +
          QString::number(QCoreApplication::applicationPid()) + u'\n' +
          QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u'\n')
      .toUtf8();
}

// Fills the holder from the lock file and, when it belongs to the same process, from the
// companion file. False when there is no readable lock.
bool ReadHolder(const QString& registerPath, const QLockFile& lock, LockHolder& holder) {
  if (!lock.getLockInfo(&holder.pid, &holder.host, &holder.program)) return false;
  holder.since = QFileInfo(RegisterLock::LockPathFor(registerPath)).lastModified();
  QFile info(InfoPathFor(registerPath));
  if (info.open(QIODevice::ReadOnly)) {
    const QStringList lines = QString::fromUtf8(info.read(4096)).split(u'\n');
    if (lines.size() >= 4 && lines[2].toLongLong() == holder.pid && lines[1] == holder.host) {
      holder.user = lines[0];
      const QDateTime since = QDateTime::fromString(lines[3], Qt::ISODateWithMs);
      if (since.isValid()) holder.since = since;
    }
  }
  return true;
}

}  // namespace

RegisterLock::RegisterLock(QString registerPath) : m_registerPath(std::move(registerPath)) {
  // One file reached under two names (a symbolic link, a relative path) has one lock.
  const QString canonical = QFileInfo(m_registerPath).canonicalFilePath();
  if (!canonical.isEmpty()) m_registerPath = canonical;
}

RegisterLock::~RegisterLock() { Unlock(); }

QString RegisterLock::LockPathFor(const QString& registerPath) {
  return registerPath + QStringLiteral(".lock");
}

LockAttempt RegisterLock::TryLock() {
  LockAttempt attempt;
  if (IsLocked()) {
    attempt.kind = LockAttempt::Taken;
    return attempt;
  }
  auto lock = std::make_unique<QLockFile>(LockPathFor(m_registerPath));
  // A register stays open for hours: only a holder that has ended makes a lock stale.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    // The companion is a courtesy for the next clerk; the lock holds without it.
    (void)WriteFileSafely(InfoPathFor(m_registerPath), InfoContent());
    m_lock = std::move(lock);
    attempt.kind = LockAttempt::Taken;
    return attempt;
  }
  if (lock->error() == QLockFile::LockFailedError) {
    attempt.kind = LockAttempt::Held;
    if (!ReadHolder(m_registerPath, *lock, attempt.holder))
      attempt.holder.since = QDateTime::currentDateTime();
    return attempt;
  }
  attempt.kind = LockAttempt::Failed;
  attempt.message = QStringLiteral("Не удалось создать файл блокировки \"%1\": %2")
                        .arg(QDir::toNativeSeparators(LockPathFor(m_registerPath)),
                             lock->error() == QLockFile::PermissionError
                                 ? QStringLiteral("нет права записи в каталог файла")
                                 : QStringLiteral("ошибка записи"));
  return attempt;
}

bool RegisterLock::IsLocked() const { return m_lock && m_lock->isLocked(); }

void RegisterLock::Unlock() {
  if (!IsLocked()) return;
  QFile::remove(InfoPathFor(m_registerPath));
  m_lock->unlock();
  m_lock.reset();
}

std::optional<LockHolder> RegisterLock::LiveHolder(const QString& registerPath) {
  if (!QFileInfo::exists(LockPathFor(registerPath))) return std::nullopt;
  // Taking and at once releasing the lock is the one portable test of staleness; a stale
  // lock is removed on the way, which is what its holder's end calls for.
  RegisterLock probe(registerPath);
  const LockAttempt attempt = probe.TryLock();
  if (attempt.kind == LockAttempt::Held) return attempt.holder;
  return std::nullopt;
}

QString LockHeldText(const QString& registerPath, const LockHolder& holder) {
  QString who = holder.user.isEmpty() ? QStringLiteral("другой пользователь")
                                      : QStringLiteral("пользователь %1").arg(holder.user);
  if (!holder.host.isEmpty()) who += QStringLiteral(", компьютер %1").arg(holder.host);
  if (holder.pid > 0) who += QStringLiteral(", процесс %1").arg(holder.pid);
  return QStringLiteral("Файл \"%1\" уже открыт для изменения (%2) с %3.")
      .arg(QDir::toNativeSeparators(registerPath), who,
           holder.since.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}
