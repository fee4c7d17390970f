#pragma once

#include <QByteArray>
#include <array>
#include <optional>

class RecordModel;
class ReferenceData;

// The search of the record list: the first row at or after a display position where some
// visible column's shown text contains the search text, letter case ignored by the
// Windows-1251 case rules. Each row's line is split once and the classifier names are looked
// up once per distinct stored value, so a pass over a million rows stays short.
class RecordSearch {
 public:
  struct Match {
    int row = -1;
    int column = -1;
  };

  // `needle` is Windows-1251; an empty needle matches nothing.
  RecordSearch(const RecordModel& model, const ReferenceData& ref, QByteArray needle,
               const std::array<bool, 16>& visible);

  // The first match in rows [from, rowCount), or std::nullopt.
  std::optional<Match> FindFrom(int from);

 private:
  bool Contains(QByteArrayView text) const;

  const RecordModel& m_model;
  const ReferenceData& m_ref;
  QByteArray m_needle;  // lower case
  std::array<bool, 16> m_visible;
  std::array<unsigned char, 256> m_lower{};
};
