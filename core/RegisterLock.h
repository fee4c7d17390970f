#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class QLockFile;

// Who holds the lock of a register: the user, the computer and the process that opened it
// for changing, and since when.
struct LockHolder {
  QString user;  // empty when the holder did not leave its name
  QString host;
  qint64 pid = 0;
  QString program;
  QDateTime since;
};

// The outcome of an attempt to lock a register.
struct LockAttempt {
  enum Kind { Taken, Held, Failed };
  Kind kind = Failed;
  LockHolder holder;  // Held: who holds it
  QString message;    // Failed: why the lock file could not be made, in Russian
};

// The lock of one register file opened for changing: a QLockFile beside it
// ("2009.diplom.lock") with the holder's process and computer, and a small companion file
// (".lock.info") with the holder's user name and the time it was taken. A lock left by a
// process of this computer that has ended is stale and taken over. Owns the lock while it
// lives; destroying it releases the lock.
class RegisterLock {
 public:
  // The lock lies beside the file that the path names in the end (links followed).
  explicit RegisterLock(QString registerPath);
  ~RegisterLock();
  RegisterLock(const RegisterLock&) = delete;
  RegisterLock& operator=(const RegisterLock&) = delete;

  // Takes the lock unless a live process holds it.
  LockAttempt TryLock();
  bool IsLocked() const;
  void Unlock();
  const QString& RegisterPath() const { return m_registerPath; }

  static QString LockPathFor(const QString& registerPath);
  // The live holder of a register's lock, read without taking it; nullopt when it is free or
  // its holder has ended (a stale lock of this computer).
  static std::optional<LockHolder> LiveHolder(const QString& registerPath);

 private:
  QString m_registerPath;
  std::unique_ptr<QLockFile> m_lock;
};

// "Файл "…" уже открыт для изменения: пользователь …, компьютер …, с dd.mm.yyyy hh:mm."
QString LockHeldText(const QString& registerPath, const LockHolder& holder);
