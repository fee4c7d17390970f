/*
 * Holds the one table of check rules and turns its rows into the wording shown to users. Lookup by
 * id indexes the table directly, while lookup by code scans it. The text and hint getters go
 * through the id lookup and decode the stored UTF-8 into a QString on each call. The verdict
 * builds on the error count's wording, and the Markdown list walks the table from top to bottom.
 * The table is constant, so calls may come in any order.
 */
#include "verify/CheckRules.h"

namespace {

using enum CheckRuleId;
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// Row order must equal the order of CheckRuleId, because RuleOf uses the id's value as the index
// and does not look at the row's own id. A rule added in the middle of the enum needs its row at
// the same place here, and kCheckRuleCount raised. Too many rows fail to compile, but too few
// compile and leave entries with null strings at the end.
const std::array<CheckRule, kCheckRuleCount> kRules = {{
    {FieldCount, "FIELDS", W, "Запись содержит не 16 полей",
     "Сохранение дополнит запись пустыми полями или отбросит лишние; проверьте её поля"},
    {Required, "REQUIRED", E, "Не заполнено обязательное поле",
     "Заполните поле в окне «Поля документа» (меню «Формирование», «Исправить»)"},
    {Level, "LEVEL", E, "Уровня образования нет в классификаторе",
     "Выберите уровень образования из списка в окне «Поля документа»"},
    {DocType, "DOCTYPE", E, "Типа документа нет в классификаторе",
     "Выберите тип документа из списка в окне «Поля документа»"},
    {SchoolUnknown, "SCHOOL", E, "Кода учреждения образования нет в классификаторе",
     "Добавьте учреждение в классификатор VUZSchools.xml или исправьте код учреждения в файле"},
    {SchoolNotInForce, "SCHOOL-DATE", W,
     "Наименование учреждения образования не действовало на дату выдачи",
     "Проверьте дату выдачи и год окончания: по году окончания запись переносится на "
     "наименование, действовавшее на дату выдачи"},
    {Number, "NUMBER", E, "Номер документа должен состоять из 5–7 цифр",
     "Введите номер только цифрами, от 5 до 7 знаков (ведущие нули сохраняются)"},
    {SeriesLength, "SERIES", E, "Серия документа длиннее 6 символов",
     "Сократите серию до 6 символов"},
    {NameCharacter, "NAME-CHAR", E, "Недопустимый символ в фамилии, имени или отчестве",
     "Допустимы русские, белорусские и латинские буквы, пробел, дефис и апостроф"},
    {YearOrder, "YEARS", E, "Год поступления больше года окончания",
     "Исправьте год поступления или год окончания"},
    {IssueBeforeCompletion, "ISSUE-YEAR", E, "Документ выдан раньше года окончания",
     "Исправьте дату выдачи или год окончания"},
    {IssueDate, "ISSUE-DATE", E, "Дата выдачи не является датой вида дд.мм.гггг",
     "Введите дату выдачи в окне «Поля документа»"},
    {IssueDateDash, "ISSUE-DASH", W, "Дата выдачи не указана (прочерк)",
     "Укажите дату выдачи, если она известна"},
    {IssueDateFuture, "ISSUE-FUTURE", E, "Дата выдачи ещё не наступила", "Исправьте дату выдачи"},
    {Repair, "REPAIR", W, "Сохранение изменит текст поля",
     "Проверьте, что текст после исправления верен; при необходимости исправьте поле сами"},
    {PaspForm, "PASP-FORM", W, "Личный номер не похож на идентификационный номер",
     "14 знаков: цифра, дата рождения ддммгг, буква региона, три цифры, две буквы, цифра "
     "(латиница); у иностранного гражданина номер может иметь другую форму"},
    {PaspBirthDate, "PASP-BIRTH", W, "Дата рождения в личном номере не существует",
     "Сверьте личный номер с паспортом владельца"},
    {PaspAge, "PASP-AGE", W, "По личному номеру владельцу в год поступления не было 14 лет",
     "Сверьте личный номер и год поступления"},
    {DocumentRepeated, "DUPLICATE", E,
     "Документ с таким типом, серией и номером уже есть в реестре",
     "Удалите повторную запись или исправьте серию или номер"},
    {SeriesNumberTypes, "SERNUM-TYPES", W, "Та же серия и номер у документа другого типа",
     "Проверьте тип документа: вероятно, выбран не тот тип"},
    {PaspNames, "PASP-NAMES", W, "Тот же личный номер у владельца с другим именем",
     "Сверьте фамилию, имя, отчество и личный номер с документами владельца"},
    {HolderTwice, "HOLDER-TWICE", W, "У владельца второй документ того же типа и уровня",
     "Проверьте, не внесён ли документ дважды; дубликат вносится с типом «Дубликат…»"},
    {RegNumRepeated, "REGNUM", E, "Регистрационный номер уже использован",
     "Присвойте документу свой регистрационный номер"},
}};

}  // namespace

const std::array<CheckRule, kCheckRuleCount>& CheckRules() { return kRules; }

// Constant time and unchecked: `id` must be one of the enumerators. For example, Required has the
// value 1 and so picks the second row.
const CheckRule& RuleOf(CheckRuleId id) { return kRules[static_cast<size_t>(id)]; }

const CheckRule* RuleByCode(const QString& code) {
  // The match is exact, letter case included: "LEVEL" finds its rule, "level" gives nullptr. The
  // pointer returned points into the static table, so it stays valid and is not the caller's to
  // delete.
  for (const CheckRule& rule : kRules)
    if (code == QLatin1String(rule.code)) return &rule;
  return nullptr;
}

QString RuleText(CheckRuleId id) { return QString::fromUtf8(RuleOf(id).textUtf8); }
QString RuleHint(CheckRuleId id) { return QString::fromUtf8(RuleOf(id).hintUtf8); }

QString SeverityText(Severity severity) {
  return severity == Severity::Error ? QStringLiteral("ошибка") : QStringLiteral("предупреждение");
}

// The noun's form follows the last digit, except that 11 to 14 take the plural form whatever they
// end in. So 21 gives "21 ошибка" and 22 gives "22 ошибки", but 112 (last two digits 12) gives
// "112 ошибок".
QString ErrorCountText(qsizetype errors) {
  const qsizetype lastTwo = errors % 100;
  const qsizetype last = errors % 10;
  // This form stays for 0, for last digits 5 to 9 and 0, and for the 11 to 14 exception.
  QString word = QStringLiteral("ошибок");
  if (lastTwo < 11 || lastTwo > 14) {
    if (last == 1)
      word = QStringLiteral("ошибка");
    else if (last >= 2 && last <= 4)
      word = QStringLiteral("ошибки");
  }
  return QStringLiteral("%1 %2").arg(errors).arg(word);
}

QString VerdictText(qsizetype errors) {
  // Only a count of exactly zero gives the ready verdict.
  if (errors == 0) return QStringLiteral("Реестр готов к отправке");
  return QStringLiteral("Реестр не готов к отправке: ") + ErrorCountText(errors);
}

QString RulesMarkdown() {
  QString out = QStringLiteral("| код | вид | проверка | как исправить |\n|---|---|---|---|\n");
  // Cells are not escaped, so a "|" or line break in a rule's text or hint would break its table
  // row.
  for (const CheckRule& rule : kRules)
    out += QStringLiteral("| `%1` | %2 | %3 | %4 |\n")
               .arg(QLatin1String(rule.code), SeverityText(rule.severity),
                    QString::fromUtf8(rule.textUtf8), QString::fromUtf8(rule.hintUtf8));
  return out;
}
