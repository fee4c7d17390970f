#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include "core/RecordLine.h"
#include "editing/RecordValidation.h"
#include "editing/SpecialityChoices.h"

class Host;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
struct Register;
class ReferenceData;

// The record entry dialog "Поля документа". It owns its controls, the choice lists built from
// the reference data and the speciality file, the keyboard handling (Enter moves on, key
// filters), the capitalisation of the holder's names and the checks run on OK. It neither
// builds nor stores a record: the caller prepares it, shows it and reads Values() after OK.
class TEditDiplomForm : public QDialog {
  Q_OBJECT

 public:
  TEditDiplomForm(const ReferenceData& ref, const Register& reg, Host& host,
                  QWidget* parent = nullptr);
  ~TEditDiplomForm() override;

  // Rebuilds the type and level lists, the default years and date, the speciality lists and
  // the institution's name from the reference data.
  void InitVariables();
  // 0: fills all three speciality lists; 1: the specialisations and qualifications of the
  // speciality shown; 2: the qualifications of the speciality and specialisation shown.
  void SetComboBoxes(quint8 mode);

  // Prepares the dialog for a new record: empties the names, series, number and registration
  // number, resets the passport field and the edit state; everything else keeps its value.
  void PrepareForNewRecord();
  // Fills the dialog with a stored record for correction and sets the edit state. A date of
  // issue that is not a date leaves the picker at the default date and shows a note.
  void PrepareForRecord(const RecordFields& fields);
  // What the controls hold, as Windows-1251 texts.
  EntryValues Values() const;
  // The date the picker shows for a new entry: 1 March of the year of issue.
  QDate DefaultIssueDate() const;

  // The control that holds a field.
  QWidget* Control(EntryField field) const;

  // The record under correction (set by the Prepare functions); type -1 and empty texts for a
  // new record.
  const EditState& Edited() const { return m_edited; }

  QComboBox* DType_CB;
  QComboBox* EduLevel_CB;
  QLineEdit* RegNo_Edit;
  QLineEdit* F_Edit;
  QLineEdit* I_Edit;
  QLineEdit* O_Edit;
  QLineEdit* DSeria_Edit;
  QLineEdit* DNum_Edit;
  QDateEdit* IssDate_C;
  QLabel* IssDateNote;
  QComboBox* YearBegin_CB;
  QComboBox* YearEnd_CB;
  QLineEdit* PasportEdit;
  QComboBox* SName_CB;
  QComboBox* Specialization_CB;
  QComboBox* Kw_CB;
  QLabel* SchoolNameLabel;
  QPushButton* AddDiplomButton;
  QPushButton* CancelButton;

 public Q_SLOTS:
  void AddDiplomButtonClick();
  void CancelButtonClick();
  void SName_CBSelect();
  void Specialization_CBSelect();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void LoadSpecialityFile();
  void CapitaliseField(QLineEdit* edit);

  const ReferenceData& m_ref;
  const Register& m_reg;
  Host& m_host;
  EditState m_edited;
  QList<SpecialityLine> m_specLines;
  bool m_specFileReported = false;
  // The entry controls in Enter order, then the OK button.
  QList<QWidget*> m_chain;
};
