#include "stats/StatisticUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "core/Parallel.h"
#include "core/RecordLine.h"
#include "core/Register.h"
#include "core/SafeFile.h"
#include "reference/ReferenceData.h"

namespace {

// The position of the first entry that `equal` accepts, appending `make()` when none does.
template <typename List, typename Equal, typename Make>
qsizetype FindOrAppend(List& list, Equal&& equal, Make&& make) {
  for (qsizetype k = 0; k < list.size(); ++k)
    if (equal(list[k])) return k;
  list.append(make());
  return list.size() - 1;
}

// The name of a record's type: the classifier's name at the position DocType gives; for a
// DocType that is no position of the classifier, a text naming the stored value.
QByteArray TypeNameOf(const ReferenceData& ref, QByteArrayView docType) {
  bool ok = false;
  const int position = docType.toInt(&ok);
  if (ok) {
    if (auto name = ref.DocTypeName(position)) return *name;
  }
  return Cp1251Text("Тип документа ") + '"' + docType.toByteArray() + '"' +
         Cp1251Text(" не найден в классификаторе");
}

}  // namespace

namespace {

// The groups of one share by their combination: an open-addressing table of group positions,
// found by a hash of the combination and confirmed by comparing it. The combinations stay at
// their places for the whole grouping.
class GroupIndex {
 public:
  // The position of the group of `combination`, and whether it is new; a new group gets the
  // position `next`.
  std::pair<size_t, bool> FindOrAdd(std::string_view combination, size_t next) {
    if ((m_combinations.size() + 1) * 2 > m_slots.size()) Grow();
    const size_t hash = qHashBits(combination.data(), combination.size());
    for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
      Slot& slot = m_slots[at];
      if (slot.entry == kEmpty) {
        slot = {hash, m_combinations.size()};
        m_combinations.emplace_back(combination);
        m_groups.push_back(next);
        return {next, true};
      }
      if (slot.hash == hash && m_combinations[slot.entry] == combination)
        return {m_groups[slot.entry], false};
    }
  }
  // The combination of the entry made last.
  const std::string* Last() const { return &m_combinations.back(); }

 private:
  static constexpr size_t kEmpty = SIZE_MAX;
  struct Slot {
    size_t hash = 0;
    size_t entry = kEmpty;
  };
  void Grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
      if (slot.entry == kEmpty) continue;
      size_t at = slot.hash & (m_slots.size() - 1);
      while (m_slots[at].entry != kEmpty) at = (at + 1) & (m_slots.size() - 1);
      m_slots[at] = slot;
    }
  }
  std::vector<Slot> m_slots;
  std::deque<std::string> m_combinations;  // in the order made; a deque keeps their places
  std::vector<size_t> m_groups;            // the group position of each combination
};

}  // namespace

StatisticsTree BuildStatistics(const ReferenceData& ref, const QList<QByteArray>& recordLines,
                               Host* host, int threads) {
  // Records of equal DocType, Stop, Spec and School walk the same path down the tree. Shares
  // of the records are first grouped by that combination at once, each group remembering
  // where it was first met and how many records it holds; the groups then walk the tree in
  // the order they were first met, which creates every entry in the order of its first
  // record. A Stop longer than 4 characters never matches a kept year, so such a record is a
  // group of its own.
  struct Group {
    qsizetype firstRecord;
    qint32 count;
    const std::string* combination;  // null for a record that is a group of its own
  };
  const qsizetype n = recordLines.size();
  const int parts = WorkerCount(n, threads);
  std::vector<std::vector<Group>> groups(static_cast<size_t>(parts));
  std::vector<GroupIndex> groupOf(static_cast<size_t>(parts));
  ParallelFor(n, parts, [&](qsizetype from, qsizetype to, int part) {
    std::vector<Group>& mine = groups[static_cast<size_t>(part)];
    GroupIndex& index = groupOf[static_cast<size_t>(part)];
    std::string combination;
    auto add = [&](QByteArrayView v) {
      combination.append(v.data(), static_cast<size_t>(v.size()));
    };
    for (qsizetype i = from; i < to; ++i) {
      const RecordFieldViews f = SplitRecordLineViews(recordLines[i]);
      if (f[RecordField::Stop].size() > 4) {
        mine.push_back({i, 1, nullptr});
        continue;
      }
      // School last, as the only field that may hold a character 15.
      combination.clear();  // keeps the buffer
      add(f[RecordField::DocType]);
      combination.push_back(kFieldSeparator);
      add(f[RecordField::Stop]);
      combination.push_back(kFieldSeparator);
      add(f[RecordField::Spec]);
      combination.push_back(kFieldSeparator);
      add(f[RecordField::School]);
      const auto [group, isNew] = index.FindOrAdd(combination, mine.size());
      if (isNew)
        mine.push_back({i, 1, index.Last()});
      else
        ++mine[group].count;
    }
  });
  // The shares' groups joined in share order: a group keeps the first record of its first share.
  std::vector<Group> all;
  {
    std::unordered_map<std::string_view, size_t> joined;
    for (const std::vector<Group>& share : groups)
      for (const Group& group : share) {
        if (!group.combination) {
          all.push_back(group);
          continue;
        }
        const auto [it, isNew] = joined.try_emplace(*group.combination, all.size());
        if (isNew)
          all.push_back(group);
        else
          all[it->second].count += group.count;
      }
  }

  // The shares' indexes are freed at once too.
  ParallelFor(parts, parts, [&](qsizetype, qsizetype, int part) {
    groupOf[static_cast<size_t>(part)] = {};
    groups[static_cast<size_t>(part)] = {};
  });

  StatisticsTree tree;
  QList<QPair<QByteArray, qsizetype>> typeOfDocType;  // DocType text -> entry of the tree
  int shown = -1;
  {
    for (const Group& group : all) {
      const RecordFieldViews f = SplitRecordLineViews(recordLines[group.firstRecord]);
      // The type entry of each distinct DocType text, found once.
      qsizetype typeAt = -1;
      for (const auto& [text, at] : typeOfDocType)
        if (text == f[RecordField::DocType]) {
          typeAt = at;
          break;
        }
      if (typeAt < 0) {
        const QByteArray name = TypeNameOf(ref, f[RecordField::DocType]);
        typeAt = 0;
        while (typeAt < tree.size() && tree[typeAt].Name != name) ++typeAt;
        if (typeAt == tree.size()) tree.append(DipTypesArray{0, name, {}});
        if (typeOfDocType.size() < 256)
          typeOfDocType.append({f[RecordField::DocType].toByteArray(), typeAt});
      }
      DipTypesArray& type = tree[typeAt];
      type.Count += group.count;
      StatArray& school = type.Institutions[FindOrAppend(
          type.Institutions,
          [&](const StatArray& s) { return s.SchoolCode == f[RecordField::School]; },
          [&] {
            return StatArray{0, f[RecordField::School].toByteArray(), {}};
          })];
      school.Count += group.count;
      YearArr& year = school.Years[FindOrAppend(
          school.Years, [&](const YearArr& y) { return y.Year == f[RecordField::Stop]; },
          [&] {
            return YearArr{0,
                           f[RecordField::Stop]
                               .first(std::min<qsizetype>(4, f[RecordField::Stop].size()))
                               .toByteArray(),
                           {}};
          })];
      year.Count += group.count;
      CodeNameRec& spec = year.Specialities[FindOrAppend(
          year.Specialities, [&](const CodeNameRec& c) { return c.Name == f[RecordField::Spec]; },
          [&] {
            return CodeNameRec{0, f[RecordField::Spec].toByteArray()};
          })];
      spec.Count += group.count;

      if (host) {
        const int position = static_cast<int>(group.firstRecord * 28 / n);
        if (position != shown) host->SetProgress(position);
        shown = position;
        host->ProcessEvents();
      }
    }
  }
  if (host && n > 0) host->SetProgress(28);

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
  const QByteArray schoolsText = Cp1251Text(" всего учебных заведений: ");
  const QByteArray documentsText = Cp1251Text(" всего документов - ");
  const QByteArray yearText = Cp1251Text(" год: всего документов - ");
  const QByteArray specText = Cp1251Text(", кол-во документов - ");
  QByteArray out;
  out += QByteArray(18, ' ') + Cp1251Text("КОРДАВЕЛЛИН") + crlf;
  out += Cp1251Text("БАНК ДАННЫХ ") + quoted(Cp1251Text("АРВЕНТИЛА")) + crlf;
  out += crlf;
  out += Cp1251Text("Количественные характеристики файла ") +
         quoted(ToCp1251ForDisplay(QDir::toNativeSeparators(currentFileName))) + crlf;
  out += crlf;
  out += Cp1251Text("Всего записей: ") + num(recordCount) + crlf;
  out += Cp1251Text("Всего типов документов: ") + num(tree.size()) + crlf;
  out += crlf;
  for (qsizetype t = 0; t < tree.size(); ++t) {
    const DipTypesArray& type = tree[t];
    out += "  #" + num(t + 1) + ' ' + quoted(type.Name) + schoolsText +
           num(type.Institutions.size()) + crlf;
    for (qsizetype s = 0; s < type.Institutions.size(); ++s) {
      const StatArray& school = type.Institutions[s];
      bool ok = false;
      const qint32 code = school.SchoolCode.toInt(&ok);
      out += QByteArray(5, ' ') + '#' + num(s + 1) + ' ' +
             quoted(ref.GetSchoolName(ok ? code : -1)) + documentsText + num(school.Count) + crlf;
      for (const YearArr& year : school.Years) {
        out += QByteArray(11, ' ') + year.Year + yearText + num(year.Count) + crlf;
        for (qsizetype p = 0; p < year.Specialities.size(); ++p) {
          const CodeNameRec& spec = year.Specialities[p];
          out += QByteArray(15, ' ') + num(p + 1) + ") " + quoted(spec.Name) + specText +
                 num(spec.Count) + crlf;
        }
      }
    }
  }
  out += crlf + crlf + crlf;
  out += Cp1251Text("Исполнитель") + QByteArray(16, ' ') + QByteArray(16, '_') +
         QByteArray(8, ' ') + QByteArray(24, '_') + crlf;
  out += crlf;
  out += Cp1251Text("Руководитель организации") + QByteArray(3, ' ') + QByteArray(16, '_') +
         QByteArray(8, ' ') + QByteArray(24, '_') + crlf;
  out += crlf;
  const QDate d = compiledAt.date();
  const QTime tm = compiledAt.time();
  out += Cp1251Text("Дата составления отчета: ") + num(d.day()) + '.' + num(d.month()) + '.' +
         QByteArray::number(d.year()).rightJustified(4, '0') + "  " + num(tm.hour()) + ':' +
         num(tm.minute()) + crlf;
  out += Cp1251Text("Контактный телефон исполнителя: ") + QByteArray(14, '_') + crlf;
  out += Cp1251Text("Электронная почта: ") + QByteArray(17, '_') + crlf;
  return out;
}

QString StatisticsReportFileName(const QString& currentFileName) {
  return QLatin1Char('_') + QFileInfo(currentFileName).fileName() + QStringLiteral(".txt");
}

Result<QString> WriteStatisticsReport(const ReferenceData& ref, const Register& reg, Host& host,
                                      const QDateTime& compiledAt) {
  const StatisticsTree tree = BuildStatistics(ref, reg.RecordLines, &host);
  const QString name = StatisticsReportFileName(reg.CurrentFileName);
  const QString path = reg.ReportPath(name);
  const QByteArray text =
      StatisticsReportText(ref, tree, reg.RecordLines.size(), reg.CurrentFileName, compiledAt);
  if (Status s = WriteFixedNameFile(reg.ReportFolder, name, text); !s) return s.error();
  return path;
}

Status FileStatisticCommand(const ReferenceData& ref, const Register& reg, Host& host,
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
