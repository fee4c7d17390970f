#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <optional>

#include "core/Collation.h"

class ReferenceData;

// The logic of the institution-name correction dialog: the date the list is built for, the
// sorted list of institution names in force on it, the substring filter and the choice.
// The window presents this object; it owns no widgets.
class SchoolCorrection {
 public:
  explicit SchoolCorrection(const ReferenceData& ref);

  // The date against which institutions are listed: 01.01.1991 until InitSchoolsList.
  QDate SchoolListDate() const { return m_schoolListDate; }

  // Stores the date and fills the list with the names in force on it (both ends of a
  // name's period included).
  void InitSchoolsList(const QDate& date);
  // "Применить фильтр": the names in force on SchoolListDate, only those containing
  // `filter` (exact, case-sensitive substring) when it is not empty.
  void ApplyFilter(QByteArrayView filter);

  // The listed names (Windows-1251), sorted in Russian order ignoring case; each name once.
  const QList<QByteArray>& Names() const { return m_names; }

  // "Заменить" with the selected entry: the code of the last classifier row carrying that
  // exact name, or std::nullopt (the dialog stays open) when no row carries it.
  std::optional<qint32> Replace(QByteArrayView selectedName) const;

  static QDate InitialListDate() { return QDate(1991, 1, 1); }

 private:
  void Fill(QByteArrayView filter);

  const ReferenceData& m_ref;
  RussianCollation m_collation;
  QDate m_schoolListDate = InitialListDate();
  QList<QByteArray> m_names;
};
