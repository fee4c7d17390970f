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

inline QByteArray FuzzCp(const char* utf8) {
  return ToCp1251(QString::fromUtf8(utf8)).value_or(QByteArray());
}

// Small classifiers with a renamed institution, built once; reports land in a temporary
// current folder.
inline const ReferenceData& FuzzReference() {
  static QTemporaryDir folder;
  static const bool moved = QDir::setCurrent(folder.path());
  static const ReferenceData ref = [] {
    ReferenceData r(folder.path());
    r.EducationLevels = {{1, FuzzCp("Высшее")}, {2, FuzzCp("Магистратура")}};
    r.DocumentTypes = {{1, FuzzCp("Диплом")}, {2, FuzzCp("Дубликат диплома")}};
    r.Schools = {{1, 1, QDate(1995, 9, 1), FuzzCp("Старый институт")},
                 {2, 1, QDate(2005, 9, 1), FuzzCp("Новый университет")},
                 {3, 3, QDate(1990, 1, 1), FuzzCp("Колледж")}};
    r.BuildIndex();
    return r;
  }();
  (void)moved;
  return ref;
}
