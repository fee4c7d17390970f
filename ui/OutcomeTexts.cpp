/*
 * Turns the outcome of an open or a merge into the message for the user, an empty string meaning
 * that there is nothing to say.
 */
#include "ui/OutcomeTexts.h"

#include <QDir>

#include "files/DiplomFile.h"
#include "merge/Contact.h"

namespace OutcomeTexts {

QString AfterOpen(const RefillOutcome& outcome) {
  if (outcome.repeatedCount == 0) return {};
  // The path is filled in last, so a percent sign in it is not taken for a placeholder.
  return QStringLiteral(
             "В файле есть документы с одинаковой серией и номером: повторов %1.\nИх список "
             "записан в файл \"%2\".")
      .arg(outcome.repeatedCount)
      .arg(QDir::toNativeSeparators(outcome.reportPath));
}

QString AfterMerge(const MergeOutcome& outcome) {
  // Repeats are tested first: a merge that has any is reported as refused, whatever its result
  // path holds.
  if (outcome.repeatedCount > 0)
    return QStringLiteral(
               "Файлы НЕ объединены: документов, которые встречаются в них больше одного раза, "
               "- %1.\nИх список записан в файл \"%2\".")
        .arg(outcome.repeatedCount)
        .arg(QDir::toNativeSeparators(outcome.reportPath));
  if (outcome.resultPath.isEmpty()) return {};
  return QStringLiteral("Файлы объединены.\nРезультат записан в файл \"%1\", документов в нём: %2.")
      .arg(QDir::toNativeSeparators(outcome.resultPath))
      .arg(outcome.documentCount);
}

}  // namespace OutcomeTexts
