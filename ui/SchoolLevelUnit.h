#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Host;
class ReferenceData;

// The institution attributes dialog: picks the installation's institution and year of issue
// and, on OK, writes the attributes file and sets both values in the reference data. Owns
// only its controls; created for one modal showing.
class TSchoolLevelForm : public QDialog {
  Q_OBJECT

 public:
  // `today` is the clock's date, from which the year list is built.
  TSchoolLevelForm(ReferenceData& ref, Host& host, QDate today, QWidget* parent = nullptr);

  // Called after OK has written the attributes file (the record entry dialog refreshes).
  void SetOnApplied(std::function<void()> onApplied) { m_onApplied = std::move(onApplied); }

  // Rebuilds the institution list for the year in Year_CB and selects its first entry.
  void SelectSchools();

  QComboBox* Year_CB = nullptr;
  QLineEdit* FilterEdit = nullptr;
  QPushButton* FilterButton = nullptr;
  QComboBox* SchoolName_CB = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // "OK"
  QPushButton* SpeedButton2 = nullptr;  // "Отмена"

 private:
  void FormCreate(QDate today);
  void Year_CBChange();
  void SchoolName_CBChange();
  void FilterButtonClick();
  void OkButtonClick();
  void SpeedButton2Click();
  void FillSchools(const QList<QByteArray>& names);

  ReferenceData& m_ref;
  Host& m_host;
  std::function<void()> m_onApplied;
};
