#pragma once

#include <QByteArrayView>
#include <bit>
#include <utility>

#include "core/FieldSeparators.h"
#include "core/RecordLine.h"
#include "verify/RegisterCheck.h"

// A record line split once for the check: the fields SplitRecordLineViews gives, where they
// end (FieldEnds, kept for the rules that look at the record again) and which of them are
// empty, made in one pass over the line's separators.

// Lines longer than this keep no usable ends: they are split again. One less than a byte
// reaches, so that the ends kept for a longer line (UnusableEnds) lie past any line they serve.
inline constexpr qsizetype kLongestEndsLine = 0xfe;

// Where the fields of `f` (the split of `line`) end. A field the line lacks has a null view;
// it ends where the one before it ended.
inline FieldEnds EndsOf(QByteArrayView line, const RecordFieldViews& f) {
  FieldEnds ends{};
  quint8 previous = 0;
  for (int k = 0; k < kRecordFieldCount; ++k) {
    if (f[k].data()) previous = static_cast<quint8>(f[k].data() - line.data() + f[k].size());
    ends.end[static_cast<size_t>(k)] = previous;
  }
  return ends;
}

// The ends kept for a line too long for them: past the end of any line they could serve, so
// that the line is always split again.
inline FieldEnds UnusableEnds() {
  FieldEnds ends;
  ends.end.fill(static_cast<quint8>(kLongestEndsLine + 1));
  return ends;
}

namespace line_fields_detail {

// Field k of a line whose first `fields` fields end at `ends`; a field past them is null.
inline QByteArrayView FieldAt(const char* p, const FieldEnds& ends, int fields, int k) {
  const qsizetype start = k == 0 ? 0 : ends.end[static_cast<size_t>(k) - 1] + 1;
  return k < fields ? QByteArrayView(p + start, ends.end[static_cast<size_t>(k)] - start)
                    : QByteArrayView();
}

// All sixteen made at once, with no clearing of the views beforehand.
template <int... K>
RecordFieldViews FieldsAt(const char* p, const FieldEnds& ends, int fields,
                          std::integer_sequence<int, K...>) {
  return RecordFieldViews{{{FieldAt(p, ends, fields, K)...}}};
}

}  // namespace line_fields_detail

// Where the fields of `line` (at most kLongestEndsLine bytes) end, as SplitRecordLineViews
// finds them, into `ends`; the fields the line holds (the others are missing) into `fields`.
// Returns the empty fields: bit k set when field k is empty or missing.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline unsigned SplitLineEnds(QByteArrayView line, FieldEnds& ends, int& fields) {
  const qsizetype n = line.size();
  unsigned empty = 0;
  qsizetype start = 0;
  // Field k ends at `end`: the next one starts after it.
  const auto endField = [&](int k, qsizetype end) {
    ends.end[static_cast<size_t>(k)] = static_cast<quint8>(end);
    empty |= static_cast<unsigned>(end == start) << k;
    start = end + 1;
  };
  const int found = ForEachFieldSeparator(line, endField);
  fields = found;
  // Past the last separator the next field ends with the line; those after it are missing.
  if (found < kRecordFieldCount) {
    fields = found + 1;
    endField(found, n);
    for (int k = fields; k < kRecordFieldCount; ++k)
      ends.end[static_cast<size_t>(k)] = static_cast<quint8>(n);
    empty |= 0xFFFFu << fields & 0xFFFFu;
  }
  return empty;
}

// The fields of `line` as SplitRecordLineViews splits it; their ends into `ends` (EndsOf, or
// UnusableEnds for a line too long) and the empty fields into `empty` (bit k set when field k
// is empty or missing), found in the one pass over the line's separators.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline RecordFieldViews SplitLineFields(QByteArrayView line, FieldEnds& ends, unsigned& empty) {
  if (line.size() > kLongestEndsLine) {
    const RecordFieldViews f = SplitRecordLineViews(line);
    ends = UnusableEnds();
    empty = 0;
    for (int k = 0; k < kRecordFieldCount; ++k)
      if (f[k].isEmpty()) empty |= 1u << k;
    return f;
  }
  int fields = 0;
  empty = SplitLineEnds(line, ends, fields);
  return line_fields_detail::FieldsAt(line.data(), ends, fields,
                                      std::make_integer_sequence<int, kRecordFieldCount>());
}
