#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <array>
#include <optional>
#include <vector>

#include "core/RecordLine.h"

class RecordModel;
class ReferenceData;

// The search of the record list: the first row at or after a display position where some
// visible column's shown text contains the search text, letter case ignored by the
// Windows-1251 case rules. A row is looked at column by column only when its whole line holds
// the text or a looked-up column (level, type, passport, institution) shows it for the row's
// stored value, so a pass over a million rows without a match is about one scan of each line.
// The search lives for one command: it keeps views into the lines, which must not change.
class RecordSearch {
 public:
  struct Match {
    int row = -1;
    int column = -1;
  };

  // `needle` is Windows-1251; an empty needle matches nothing.
  RecordSearch(const RecordModel& model, const ReferenceData& ref, QByteArray needle,
               const std::array<bool, kRecordFieldCount>& visible);

  // The first match in rows [from, rowCount), or std::nullopt.
  std::optional<Match> FindFrom(int from);

 private:
  bool Contains(QByteArrayView text) const;
  // Whether the needle stands at `hay`, letter case ignored.
  bool MatchesAt(const unsigned char* hay) const;
  // Whether a looked-up column shows the needle for a stored value of its field.
  bool LookedUpShows(int column, QByteArrayView field, const QByteArray& line);
  // The first visible column of `line` whose shown text contains the needle, or -1.
  int MatchingColumn(const QByteArray& line);
  // False when no visible column of `line` can show the needle: a plain column's text is its
  // field, so the whole line must hold it, unless a looked-up column shows it.
  bool MayMatch(const QByteArray& line);

  const RecordModel& m_model;
  const ReferenceData& m_ref;
  QByteArray m_needle;  // lower case
  std::array<bool, kRecordFieldCount> m_visible;
  std::array<unsigned char, 256> m_lower{};
  qsizetype m_anchor = 0;                    // the needle's position searched for first
  std::vector<unsigned char> m_anchorForms;  // the bytes that stand for it there, one or two
  // Visible looked-up columns some of whose shown texts contain the needle.
  PerField<bool> m_lookedUpMayMatch{};
  bool m_askLookedUp = false;                            // whether any of them does
  std::array<QHash<QByteArrayView, bool>, 16> m_looked;  // per looked-up column and value
  std::vector<bool> m_lineMayMatch;                      // per line of the register
};
