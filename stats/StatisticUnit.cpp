#include "stats/StatisticUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/SafeFile.h"
#include "reference/ReferenceData.h"

namespace {

// Windows-1251 bytes of a text; a character the code page cannot hold becomes "?".
QByteArray Cp1251Lossy(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) bytes.append(ToCp1251Char(c).value_or('?'));
  return bytes;
}

QByteArray T(const char* utf8) { return Cp1251Lossy(QString::fromUtf8(utf8)); }

template <typename List, typename Equal>
auto& FindOrAppend(List& list, Equal&& equal, auto&& make) {
  for (auto& entry : list)
    if (equal(entry)) return entry;
  list.append(make());
  return list.back();
}

// The name of a record's type: the classifier's name at the position DocType gives; for a
// DocType that is no position of the classifier, a text naming the stored value.
QByteArray TypeNameOf(const ReferenceData& ref, QByteArrayView docType) {
  bool ok = false;
  const int position = docType.toInt(&ok);
  if (ok) {
    if (auto name = ref.DocTypeName(position)) return *name;
  }
  return T("Тип документа ") + '"' + docType.toByteArray() + '"' + T(" не найден в классификаторе");
}

}  // namespace

StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host) {
  StatisticsTree tree;
  QList<QPair<QByteArray, qsizetype>> typeOfDocType;  // DocType text -> entry of the tree
  const qsizetype n = recordLines.size();
  int shown = -1;
  for (qsizetype i = 0; i < n; ++i) {
    const RecordFieldViews f = SplitRecordLineViews(recordLines[i]);

    // The type entry of each distinct DocType text, found once.
    qsizetype typeAt = -1;
    for (const auto& [text, at] : typeOfDocType)
      if (text == f[DocType]) typeAt = at;
    if (typeAt < 0) {
      const QByteArray name = TypeNameOf(ref, f[DocType]);
      typeAt = 0;
      while (typeAt < tree.size() && tree[typeAt].Name != name) ++typeAt;
      if (typeAt == tree.size()) tree.append(DipTypesArray{0, name, {}});
      if (typeOfDocType.size() < 256) typeOfDocType.append({f[DocType].toByteArray(), typeAt});
    }
    DipTypesArray& type = tree[typeAt];
    ++type.Count;

    StatArray& school = FindOrAppend(
        type.Institutions, [&](const StatArray& s) { return s.SchoolCode == f[School]; },
        [&] {
          return StatArray{0, f[School].toByteArray(), {}};
        });
    ++school.Count;

    YearArr& year = FindOrAppend(
        school.Years, [&](const YearArr& y) { return y.Year == f[Stop]; },
        [&] {
          return YearArr{
              0, f[Stop].first(std::min<qsizetype>(4, f[Stop].size())).toByteArray(), {}};
        });
    ++year.Count;

    CodeNameRec& spec = FindOrAppend(
        year.Specialities, [&](const CodeNameRec& s) { return s.Name == f[Spec]; },
        [&] {
          return CodeNameRec{0, f[Spec].toByteArray()};
        });
    ++spec.Count;

    if (host) {
      const int position = static_cast<int>(i * 28 / n);
      if (position != shown) host->SetProgress(position);
      shown = position;
      host->ProcessEvents();
    }
  }

  // Years in ascending order of their character codes; entries of equal years keep their
  // order, as the exchange passes over neighbours leave them.
  for (DipTypesArray& type : tree)
    for (StatArray& school : type.Institutions)
      std::stable_sort(school.Years.begin(), school.Years.end(),
                       [](const YearArr& a, const YearArr& b) { return a.Year < b.Year; });
  return tree;
}

QByteArray StatisticsReportText(const ReferenceData& ref, const StatisticsTree& tree,
                                qsizetype recordCount, const QString& currentFileName,
                                const QDateTime& compiledAt) {
  const QByteArray crlf = "\r\n";
  auto num = [](qint64 v) { return QByteArray::number(v); };
  auto quoted = [](QByteArrayView t) { return '"' + t.toByteArray() + '"'; };
  QByteArray out;
  out += QByteArray(18, ' ') + T("КОРДАВЕЛЛИН") + crlf;
  out += T("БАНК ДАННЫХ ") + quoted(T("АРВЕНТИЛА")) + crlf;
  out += crlf;
  out += T("Количественные характеристики файла ") +
         quoted(Cp1251Lossy(QDir::toNativeSeparators(currentFileName))) + crlf;
  out += crlf;
  out += T("Всего записей: ") + num(recordCount) + crlf;
  out += T("Всего типов документов: ") + num(tree.size()) + crlf;
  out += crlf;
  for (qsizetype t = 0; t < tree.size(); ++t) {
    const DipTypesArray& type = tree[t];
    out += "  #" + num(t + 1) + ' ' + quoted(type.Name) + T(" всего учебных заведений: ") +
           num(type.Institutions.size()) + crlf;
    for (qsizetype s = 0; s < type.Institutions.size(); ++s) {
      const StatArray& school = type.Institutions[s];
      bool ok = false;
      const qint32 code = school.SchoolCode.toInt(&ok);
      out += QByteArray(5, ' ') + '#' + num(s + 1) + ' ' +
             quoted(ref.GetSchoolName(ok ? code : -1)) + T(" всего документов - ") +
             num(school.Count) + crlf;
      for (const YearArr& year : school.Years) {
        out += QByteArray(11, ' ') + year.Year + T(" год: всего документов - ") + num(year.Count) +
               crlf;
        for (qsizetype p = 0; p < year.Specialities.size(); ++p) {
          const CodeNameRec& spec = year.Specialities[p];
          out += QByteArray(15, ' ') + num(p + 1) + ") " + quoted(spec.Name) +
                 T(", кол-во документов - ") + num(spec.Count) + crlf;
        }
      }
    }
  }
  out += crlf + crlf + crlf;
  out += T("Исполнитель") + QByteArray(16, ' ') + QByteArray(16, '_') + QByteArray(8, ' ') +
         QByteArray(24, '_') + crlf;
  out += crlf;
  out += T("Руководитель организации") + QByteArray(3, ' ') + QByteArray(16, '_') +
         QByteArray(8, ' ') + QByteArray(24, '_') + crlf;
  out += crlf;
  const QDate d = compiledAt.date();
  const QTime tm = compiledAt.time();
  out += T("Дата составления отчета: ") + num(d.day()) + '.' + num(d.month()) + '.' +
         QByteArray::number(d.year()).rightJustified(4, '0') + "  " + num(tm.hour()) + ':' +
         num(tm.minute()) + crlf;
  out += T("Контактный телефон исполнителя: ") + QByteArray(14, '_') + crlf;
  out += T("Электронная почта: ") + QByteArray(17, '_') + crlf;
  return out;
}

QString StatisticsReportFileName(const QString& currentFileName) {
  return QLatin1Char('_') + QFileInfo(currentFileName).fileName() + QStringLiteral(".txt");
}

Result<QString> WriteStatisticsReport(const ReferenceData& ref, const Register& reg, Host& host,
                                      const QDateTime& compiledAt) {
  const StatisticsTree tree = BuildStatistics(ref, reg.RecordLines, &host);
  const QString path =
      QDir::current().absoluteFilePath(StatisticsReportFileName(reg.CurrentFileName));
  const QByteArray text =
      StatisticsReportText(ref, tree, reg.RecordLines.size(), reg.CurrentFileName, compiledAt);
  if (Status s = WriteFileSafely(path, text); !s) return s.error();
  return path;
}

Status FileStatisticButtonClick(const ReferenceData& ref, const Register& reg, Host& host,
                                const QDateTime& compiledAt) {
  host.ShowProgress(QStringLiteral("Сбор информации о документах"));
  Result<QString> path = WriteStatisticsReport(ref, reg, host, compiledAt);
  host.HideProgress();
  if (!path) {
    host.Message(path.error().message);
    return path.status();
  }
  host.OpenInTextEditor(*path);
  return Status::Ok();
}
