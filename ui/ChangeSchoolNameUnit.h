#pragma once

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <optional>

#include "reference/SchoolCorrection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ReferenceData;

// The institution-name correction window: shows a name found in a file that the classifier
// does not hold and lets the user pick the right classifier name ("Заменить") or abort
// ("Прервать"). Owns the list logic for one question; created for one modal showing.
class TChangeSchoolForm : public QDialog {
  Q_OBJECT

 public:
  // The two ways the window ends.
  enum ResultCode { Abort = QDialog::Rejected, Replace = QDialog::Accepted };

  explicit TChangeSchoolForm(const ReferenceData& ref, QWidget* parent = nullptr);

  // Lists the names in force on `date`; without it the list stays empty until the filter.
  void InitSchoolsList(const QDate& date);
  // The questioned name (Windows-1251) and the document's date of issue as text.
  void SetOldSchoolName(const QByteArray& name);
  void SetYearText(const QString& text);

  QDate SchoolListDate() const { return m_logic.SchoolListDate(); }
  // The code chosen with "Заменить"; -1 until a choice was made.
  qint32 NewSchoolCode() const { return m_newSchoolCode; }

  QLabel* Label1 = nullptr;
  QLabel* OldSchoolNameLabel = nullptr;
  QLabel* YearLabel = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BreakOperationButton = nullptr;
  QComboBox* SchoolCB = nullptr;
  QLineEdit* FilterEdit = nullptr;
  QPushButton* Button1 = nullptr;  // "Применить фильтр"
  QPushButton* ChangeSchoolNameButton = nullptr;

 private:
  void FillList();
  void ApplyFilterClick();
  void ChangeSchoolNameButtonClick();
  void BreakOperationButtonClick();

  SchoolCorrection m_logic;
  qint32 m_newSchoolCode = -1;
};
