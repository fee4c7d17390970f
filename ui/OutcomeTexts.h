#pragma once

#include <QString>

struct MergeOutcome;
struct RefillOutcome;

// The window's messages about how a command ended, where the core tells no one: repeats
// found by an open, a refused and a finished merge. Empty when there is nothing to say.
namespace OutcomeTexts {

QString AfterOpen(const RefillOutcome& outcome);
QString AfterMerge(const MergeOutcome& outcome);

}  // namespace OutcomeTexts
