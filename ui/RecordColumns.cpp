#include "ui/RecordColumns.h"

#include <array>

#include "core/Cp1251.h"
#include "core/RecordLine.h"
#include "reference/ReferenceData.h"

namespace RecordColumns {
namespace {

struct ColumnInfo {
  const char* caption;
  int width;
  const char* longCaption;
};

const std::array<ColumnInfo, kCount> kColumns = {{
    {"Рег.номер", 75, "Регистрационный номер"},
    {"Уровень", 55, "Уровень образования"},
    {"Документ", 74, "Тип документа"},
    {"Фамилия", 72, "Фамилия"},
    {"Имя", 61, "Имя"},
    {"Отчество", 70, "Отчество"},
    {"Пост.", 38, "Поступил"},
    {"Оконч.", 41, "Окончил"},
    {"Дата вруч.", 64, "Дата вручения"},
    {"Серия", 41, "Серия"},
    {"Номер", 46, "Номер"},
    {"Личн.номер", 66, "Личный номер по паспорту"},
    {"Специальность", 40, "Специальность"},
    {"Специализация", 54, "Специализация"},
    {"Квалификация", 74, "Квалификация"},
    {"Учебное заведение", 74, "Наименование учебного заведения"},
}};

const ColumnInfo* Info(int column) {
  if (column < 0 || column >= kCount) return nullptr;
  return &kColumns[static_cast<size_t>(column)];
}

// A decimal position or code as written in a record line; std::nullopt for anything else.
std::optional<qint32> ParseNumber(QByteArrayView text) {
  bool ok = false;
  const qint32 value = QByteArray(text.data(), text.size()).toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Fixed texts of this file, which the code page always holds.
QByteArray Cp1251Text(QStringView text) { return ToCp1251(text).value_or(QByteArray()); }

QByteArray NameAt(const QList<TClassifier>& list, QByteArrayView field) {
  const auto position = ParseNumber(field);
  if (!position || *position < 0 || *position >= list.size()) return {};
  return list[*position].Name;
}

}  // namespace

QString Caption(int column) {
  const ColumnInfo* info = Info(column);
  return info ? QString::fromUtf8(info->caption) : QString();
}

int DesignWidth(int column) {
  const ColumnInfo* info = Info(column);
  return info ? info->width : 0;
}

QString LongCaption(int column) {
  const ColumnInfo* info = Info(column);
  return info ? QString::fromUtf8(info->longCaption) : QString();
}

QByteArray FieldText(const ReferenceData& ref, int column, QByteArrayView field) {
  switch (column) {
    case Level:
      return NameAt(ref.EducationLevels, field);
    case DocType:
      return NameAt(ref.DocumentTypes, field);
    case Pasp:
      if (IsPaspUnset(field)) {
        static const QByteArray kUnset = Cp1251Text(u"Не установлен");
        return kUnset;
      }
      return field.toByteArray();
    case School: {
      const auto code = ParseNumber(field);
      return ref.GetSchoolName(code.value_or(-1));
    }
    default:
      return field.toByteArray();
  }
}

QByteArray LineText(const ReferenceData& ref, QByteArrayView line, int column) {
  if (column < 0 || column >= kCount) return {};
  const RecordFieldViews fields = SplitRecordLineViews(line);
  return FieldText(ref, column, fields[static_cast<size_t>(column)]);
}

}  // namespace RecordColumns
