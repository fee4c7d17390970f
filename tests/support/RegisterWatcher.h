#pragma once

#include <QObject>
#include <QString>

#include "core/Register.h"

// Records what a register tells its views: the last status and caption texts and how often
// the record list was told to reset itself.
class RegisterWatcher {
 public:
  explicit RegisterWatcher(Register& reg) {
    QObject::connect(&reg, &Register::RecordsAboutToChange, &m_context,
                     [this] { ++recordsAboutToChange; });
    QObject::connect(&reg, &Register::RecordsChanged, &m_context, [this] { ++recordsChanged; });
    QObject::connect(&reg, &Register::StatusChanged, &m_context,
                     [this](const QString& text) { status = text; });
    QObject::connect(&reg, &Register::CaptionChanged, &m_context,
                     [this](const QString& text) { caption = text; });
  }

  QString status;
  QString caption;
  int recordsAboutToChange = 0;
  int recordsChanged = 0;

 private:
  QObject m_context;  // ends the connections with the watcher
};
