#pragma once

#include <QString>
#include <QStringList>

#include "core/Result.h"
#include "merge/Contact.h"

class Host;
class ReferenceData;

// The merge command over the files chosen in the window's multi-select dialog ("Объединить
// файлы...", filter "Тиравен|*.diplom"): at least two files, a result name asked through
// Host::InputBox, which gets ".diplom" appended and is taken relative to `reportFolder` unless
// it is a full path, and must not name one of the sources. "Error.txt" lands in `reportFolder`
// too. Refusals are told through `host` and returned as Input errors; see TContact::Merge for
// the rest. `outcome`, when given, receives what the merge ended with.
Status ContactFilesCommand(const ReferenceData& ref, Host& host, const QStringList& files,
                           const QString& reportFolder, MergeOutcome* outcome = nullptr);

// The result file for a typed name: the name with ".diplom" appended, made absolute against
// `folder`.
QString MergeResultPath(const QString& answer, const QString& folder);

// True when `a` and `b` name the same file, as the file system decides (links and, where
// the file system ignores it, letter case included).
bool SameFile(const QString& a, const QString& b);
