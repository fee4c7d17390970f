#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <array>
#include <cstring>

#include "core/Cp1251.h"
#include "core/RecordLine.h"

// Lower-case partner of every byte, for comparing holders' names without letter case.
struct LowerTable {
  std::array<unsigned char, 256> lower{};
  LowerTable() {
    for (int b = 0; b < 256; ++b)
      lower[static_cast<size_t>(b)] = static_cast<unsigned char>(Cp1251Lower(static_cast<char>(b)));
  }
};
inline const LowerTable& Lower() {
  static const LowerTable table;
  return table;
}

inline bool EqualIgnoringCase(QByteArrayView a, QByteArrayView b) {
  if (a.size() != b.size()) return false;
  const auto& lower = Lower().lower;
  for (qsizetype k = 0; k < a.size(); ++k)
    if (lower[static_cast<unsigned char>(a[k])] != lower[static_cast<unsigned char>(b[k])])
      return false;
  return true;
}

// A record's holder key as the cross-record rules compare it (the personal number, level and
// type, the names but for letter case), copied into one cache line: the level, type and names
// as they lie in the line with the separators between them, then the personal number. A
// later record with the key is compared with the copy, not with the first's line.
struct alignas(64) HolderKeySlot {
  quint8 runSize;   // the bytes from the level to the patronymic
  quint8 namesAt;   // where the surname begins among them
  quint8 paspSize;  // the personal number's bytes, after the run
  char bytes[61];
};
static_assert(sizeof(HolderKeySlot) == 64);

namespace holder_key_detail {

// The run from the level to the patronymic, when the fields of its key fit a slot.
inline bool KeyRun(const RecordFieldViews& f, size_t& runSize) {
  using enum RecordField;
  if (!f[Level].data() || !f[O].data() || !f[F].data() || !f[Pasp].data()) return false;
  const qsizetype size = f[O].data() + f[O].size() - f[Level].data();
  runSize = static_cast<size_t>(size);
  return size > 0 && size + f[Pasp].size() <= qsizetype{sizeof(HolderKeySlot::bytes)};
}

}  // namespace holder_key_detail

// Copies the holder key of the record of fields `f` (of one line) into `slot`; false, with
// nothing copied, when it does not fit.
inline bool CopyHolderKey(const RecordFieldViews& f, HolderKeySlot& slot) {
  using enum RecordField;
  size_t runSize = 0;
  if (!holder_key_detail::KeyRun(f, runSize)) return false;
  const char* const run = f[Level].data();
  slot.runSize = static_cast<quint8>(runSize);
  slot.namesAt = static_cast<quint8>(f[F].data() - run);
  slot.paspSize = static_cast<quint8>(f[Pasp].size());
  std::memcpy(slot.bytes, run, runSize);
  std::memcpy(slot.bytes + runSize, f[Pasp].data(), static_cast<size_t>(f[Pasp].size()));
  return true;
}

// Whether the record of fields `f` (of one line) has the holder key copied into `slot`: the
// same personal number, level and type, and the same names but for letter case.
inline bool SameHolderKey(const RecordFieldViews& f, const HolderKeySlot& slot) {
  using enum RecordField;
  size_t runSize = 0;
  if (!holder_key_detail::KeyRun(f, runSize)) return false;
  const char* const run = f[Level].data();
  const auto namesAt = static_cast<size_t>(f[F].data() - run);
  const auto paspSize = static_cast<size_t>(f[Pasp].size());
  // Neither level nor type holds a separator, so equal bytes before the surname are an equal
  // level and type; no byte but the separator has it as its lower case, so names equal but
  // for case have their separators in the same places.
  return runSize == slot.runSize && namesAt == slot.namesAt && paspSize == slot.paspSize &&
         std::memcmp(run, slot.bytes, namesAt) == 0 &&
         std::memcmp(f[Pasp].data(), slot.bytes + runSize, paspSize) == 0 &&
         EqualIgnoringCase(QByteArrayView(run + namesAt, runSize - namesAt),
                           QByteArrayView(slot.bytes + namesAt, runSize - namesAt));
}
