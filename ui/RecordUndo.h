#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "editing/RecordCommands.h"

class Host;
class QAbstractItemView;
class QAction;
class QUndoStack;
class RecordModel;
class ReferenceData;
class TEditDiplomForm;
struct Register;

// The add, edit and delete commands of the record list as undoable steps. It owns the record
// entry dialog (created once, at start-up or on first use), the undo history of the open
// register and the actions "Отменить" and "Повторить" (the window puts them in its menu).
// Every step goes through a core RecordOperation, so undoing it restores RecordLines,
// DuplicateKeys and Modified exactly; the list model follows row by row, and the row the
// changed record moved to is asked to get the focus.
class RecordUndo : public QObject {
  Q_OBJECT

 public:
  // `list` shows `model`; its window is the dialog's parent.
  RecordUndo(const ReferenceData& ref, Register& reg, Host& host, RecordModel& model,
             QAbstractItemView& list);
  ~RecordUndo() override;

  // Creates the record entry dialog now (at start-up, after the reference data is loaded).
  void CreateEditForm();
  TEditDiplomForm& EditForm();
  // The reference data changed (attributes, speciality file): the dialog rebuilds its lists.
  void ReferenceDataChanged();

  // The add loop: one record per accepted dialog, until the user cancels.
  void AddRecordButtonClick();
  // Corrects the record at line `line` of RecordLines.
  void EditButtonClick(qsizetype line);
  // Deletes the record at line `line` of RecordLines after the confirmation.
  void DeleteRecordButtonClick(qsizetype line);

  void Undo();
  void Redo();
  // Forgets the history: the register was rebuilt, saved or closed.
  void Clear();

  QUndoStack* UndoStack() const { return m_stack; }
  QAction* UndoAction() const { return m_undoAction; }
  QAction* RedoAction() const { return m_redoAction; }

  // Runs one operation on the register and brings the list, the focus and the record count
  // in step; false when the register was not in the state the operation expects.
  bool Apply(RecordOperation& operation, bool undo);

 Q_SIGNALS:
  // The list should focus the row at this display position.
  void FocusRowRequested(int row);
  // A record was added (the add loop goes on): the window applies its enabling rules.
  void RecordAdded();

 private:
  void Push(std::unique_ptr<RecordOperation> operation, const QString& text);
  void BuildActions();
  int FocusedRow() const;

  const ReferenceData& m_ref;
  Register& m_reg;
  Host& m_host;
  RecordModel& m_model;
  QAbstractItemView& m_list;
  std::unique_ptr<TEditDiplomForm> m_form;
  QUndoStack* m_stack;
  QAction* m_undoAction = nullptr;
  QAction* m_redoAction = nullptr;
};
