#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <functional>

#include "reference/SpecOptions.h"

class QComboBox;
class QPushButton;
class QToolButton;
class QTreeView;
class Host;
class ReferenceData;

// The rows of the speciality editor as a table: code and speciality read-only, specialisation
// and qualification editable. Owns the editor's SpecOptions, so that they live as long as any
// view that shows them.
class SpecRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum ColumnIndex { CodeColumn, SpecialityColumn, SpecialisationColumn, QualificationColumn };

  explicit SpecRowsModel(QObject* parent = nullptr);

  SpecOptions& Options() { return m_options; }
  const SpecOptions& Options() const { return m_options; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Row changes made through SpecOptions, announced to the views.
  void Open(const QString& specListPath, const QString& filesFolder, QStringList& problems);
  qsizetype AddSpeciality(QByteArrayView entry);
  Result<qsizetype> AddHandMadeSpeciality(QStringView name);
  void ApplySpecialisation(qsizetype row, QByteArrayView entry);
  void RemoveRow(qsizetype row);

 private:
  SpecOptions m_options;
};

// Sorts the rows by the locale's text comparison, ignoring case.
class SpecRowsSortModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The speciality editor: the installation's speciality list as a grid, filled by picking
// specialities and specialisations of the workbook or by adding specialities by hand, and
// written back on OK. Owns the rows and the workbook's cells while it is open; created for
// one modal showing.
class TSpecOptionsForm : public QDialog {
  Q_OBJECT

 public:
  TSpecOptionsForm(ReferenceData& ref, Host& host, QWidget* parent = nullptr);

  // Called after OK has written the list file (the record entry dialog reloads).
  void SetOnSaved(std::function<void()> onSaved) { m_onSaved = std::move(onSaved); }

  const SpecOptions& Options() const { return m_model->Options(); }
  // The row index in Options() of the grid's current row, or -1.
  qsizetype CurrentRow() const;

  QComboBox* ComboBox1 = nullptr;  // speciality picker
  QComboBox* ComboBox2 = nullptr;  // specialisation picker
  QTreeView* dxTreeList1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // "Добавить специальность"
  QToolButton* SpeedButton2 = nullptr;  // "Удалить специальность"
  QPushButton* Button2 = nullptr;       // "ОК"
  QPushButton* Button3 = nullptr;       // "Отмена"

 private:
  void LoadRows();
  void ComboBox1Select(int index);
  void dxTreeList1ChangeNode(qsizetype row);
  void ComboBox2Select(int index);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Button2Click();
  void Button3Click();
  void MakeCurrent(qsizetype row);

  ReferenceData& m_ref;
  Host& m_host;
  SpecRowsModel* m_model = nullptr;
  SpecRowsSortModel* m_sorted = nullptr;
  std::function<void()> m_onSaved;
};
