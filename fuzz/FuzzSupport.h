#pragma once

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "core/Cp1251.h"
#include "core/Host.h"
#include "reference/ReferenceData.h"

// A Host that shows nothing and answers No / cancel.
class SilentHost : public Host {
 public:
  void Message(const QString&) override {}
  bool Confirm(const QString&) override { return false; }
  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  void ShowProgress(const QString&) override {}
  void SetProgress(int) override {}
  void HideProgress() override {}
  void ProcessEvents() override {}
  std::optional<qint32> AskSchoolCorrection(const ReferenceData&, const SchoolQuestion&) override {
    return std::nullopt;
  }
  bool EditInstitutionAttributes(ReferenceData&) override { return false; }
  void OpenDocument(const QString&) override {}
  void OpenInTextEditor(const QString&) override {}
};

// The fuzz run's own folder: the program folder of its reference data and where its reports
// land.
inline const QString& FuzzFolder() {
  static QTemporaryDir folder;
  static const QString path = folder.path();
  return path;
}

// Small classifiers with a renamed institution, built once.
inline const ReferenceData& FuzzReference() {
  static const ReferenceData ref = [] {
    ReferenceData r(FuzzFolder());
    r.EducationLevels = {{1, Cp1251Text("Высшее")}, {2, Cp1251Text("Магистратура")}};
    r.DocumentTypes = {{1, Cp1251Text("Диплом")}, {2, Cp1251Text("Дубликат диплома")}};
    r.SetSchools({{1, 1, QDate(1995, 9, 1), Cp1251Text("Старый институт")},
                  {2, 1, QDate(2005, 9, 1), Cp1251Text("Новый университет")},
                  {3, 3, QDate(1990, 1, 1), Cp1251Text("Колледж")}});
    return r;
  }();
  return ref;
}
