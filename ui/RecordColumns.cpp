/*
 * Keeps the captions and design widths of the list's columns in one table, indexed by column
 * number. The lookups go through Info(), so a number outside the table gives an empty caption or a
 * width of 0 instead of a read past its end.
 */
#include "ui/RecordColumns.h"

#include <array>

namespace RecordColumns {
namespace {

struct ColumnInfo {
  const char* caption;
  int width;
  const char* longCaption;
};

// The row's position is the column number. A missing row would still compile and leave the last
// column with a null caption and no width.
const std::array<ColumnInfo, kRecordFieldCount> kColumns = {{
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
  if (column < 0 || column >= kRecordFieldCount) return nullptr;
  return &kColumns[static_cast<size_t>(column)];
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

}  // namespace RecordColumns
