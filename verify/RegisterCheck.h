#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "core/Host.h"
#include "core/Register.h"
#include "reference/ReferenceData.h"
#include "verify/CheckRules.h"

// One problem the check found in one record.
// Plain data of 16 bytes, so that a million of them move as a block.
struct CheckFinding {
  CheckRuleId rule = CheckRuleId::Required;
  qint8 field = -1;     // the RecordField in question, -1 for the record as a whole
  qint32 line = 0;      // the record's position in RecordLines (0 for the first)
  qint32 related = -1;  // the earlier record it clashes with (cross-record rules), or -1
  qint32 note = -1;     // what the rule's text leaves open, in RegisterCheckResult::notes
};

// Where the 16 fields of a line end (offsets into the line; a field the line lacks ends where
// the one before it ended). A byte each: record lines are far shorter than 255 bytes, and a
// longer one is split again (kLongestEndsLine). Aligned, so that a line's ends lie in one cache
// line.
struct alignas(16) FieldEnds {
  std::array<quint8, kRecordFieldCount> end;
};

// What the check found: the findings in record order (a record's findings in rule order),
// their count per rule and the verdict.
struct RegisterCheckResult {
  QList<CheckFinding> findings;
  QStringList notes;  // the cleaned text, the period of a name, ...
  std::array<qsizetype, kCheckRuleCount> counts{};
  qsizetype errorCount = 0;
  qsizetype warningCount = 0;
  qsizetype recordCount = 0;
  // Every checked line's field ends, when CheckOptions::keepFieldEnds asked for them.
  std::shared_ptr<const FieldEnds[]> fieldEnds;
  // Whether the cross-record rules were judged by sorting every key kind: when asked to, or
  // when two records of one hash of the quick way turned out to hold different keys.
  bool crossRecordSorted = false;

  QString Verdict() const { return VerdictText(errorCount); }
  QString Note(const CheckFinding& finding) const {
    return finding.note >= 0 && finding.note < notes.size() ? notes[finding.note] : QString();
  }
  // The finding's full text: the rule's text, its note and the record it clashes with.
  QString Text(const CheckFinding& finding) const;
};

struct CheckOptions {
  QDate today;               // the date a date of issue may not pass; invalid: the system's
  bool showProgress = true;  // the progress window and event handling, once per record
  int threads = 0;           // 0 chooses by the machine; the result is the same for any number
  // Keeps the field ends in the result, for a report written over the same lines unchanged.
  bool keepFieldEnds = false;
  // Judges the records that meet others by sorting every key kind, not through its table of
  // hashes: the plain way the quick one falls back to (for tests that compare the two).
  bool plainCrossRecordPass = false;
  // Records per block of the per-record pass and per share of the cross-record judgement, 0
  // for the usual; small blocks shuffle the order in which the threads' keys and findings
  // come (for tests).
  qsizetype blockRecords = 0;
};

// Runs every rule over the register's lines and returns the findings. Changes nothing: the
// refill's institution update and the repair pass are worked out on the side, so a record is
// judged as saving would leave it. Progress goes through `host` as in every long loop.
RegisterCheckResult CheckRegister(const ReferenceData& ref, const Register& reg, Host& host,
                                  const CheckOptions& options = {});

// The text of the finding's field as the record holds it (Windows-1251), valid while the line
// is unchanged; empty for the record as a whole or a line the register no longer has.
QByteArrayView FindingValue(const Register& reg, const CheckFinding& finding);
// The fields of line `line` of `reg`: from the field ends the result kept while the register
// has as many lines as were checked, else split again (none for a line the register lacks).
RecordFieldViews CheckedFields(const RegisterCheckResult& result, const Register& reg,
                               qsizetype line);
// CheckedFields(result, reg, line)[field], without the fields it does not ask for; empty for
// the record as a whole.
QByteArrayView CheckedField(const RegisterCheckResult& result, const Register& reg,
                            qsizetype line, int field);
// The field's title as the entry dialog labels it ("Фамилия", "Номер документа"...), or
// "запись" for the record as a whole.
QString FieldTitle(int field);
// The record's registration number (decoded), for reports.
QString RegNumOf(const Register& reg, qsizetype line);
