#pragma once

#include <QString>
#include <array>

// The rules of the whole-register check: each has a stable code that scripts may rely on, a
// severity, the Russian text of its finding and a hint how to mend it. The table is the one
// source of these texts: the check, the reports, the window and the README's rule list all
// take them from here.

enum class Severity { Error, Warning };

// In the order the findings of one record are listed.
enum class CheckRuleId : quint8 {
  FieldCount,
  Required,
  Level,
  DocType,
  SchoolUnknown,
  SchoolNotInForce,
  Number,
  SeriesLength,
  NameCharacter,
  YearOrder,
  IssueBeforeCompletion,
  IssueDate,
  IssueDateDash,
  IssueDateFuture,
  Repair,
  PaspForm,
  PaspBirthDate,
  PaspAge,
  DocumentRepeated,
  SeriesNumberTypes,
  PaspNames,
  HolderTwice,
  RegNumRepeated,
};
inline constexpr int kCheckRuleCount = 23;

struct CheckRule {
  CheckRuleId id;
  const char* code;  // Latin, stable
  Severity severity;
  const char* textUtf8;
  const char* hintUtf8;
};

const std::array<CheckRule, kCheckRuleCount>& CheckRules();
const CheckRule& RuleOf(CheckRuleId id);
// The rule with this code, or nullptr.
const CheckRule* RuleByCode(const QString& code);

QString RuleText(CheckRuleId id);
QString RuleHint(CheckRuleId id);
// "ошибка" or "предупреждение".
QString SeverityText(Severity severity);

// The Russian count of errors: "1 ошибка", "2 ошибки", "5 ошибок".
QString ErrorCountText(qsizetype errors);
// «Реестр готов к отправке» without errors, else «Реестр не готов к отправке: N ошибок».
QString VerdictText(qsizetype errors);

// The rule list as Markdown (a table of code, severity, text and hint), as the README shows it.
QString RulesMarkdown();
