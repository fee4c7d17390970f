/*
 * Turns the add, edit and delete commands of the record list into steps on a QUndoStack, so that
 * doing, undoing and redoing a change take the same path. A command handler takes its input from
 * the dialog or the confirmation, wraps it in a core operation and calls Push. The stack then
 * calls the step's redo(), which leads to Apply; Apply changes the register first and brings the
 * model, the focus and the record count after it. Edit and delete operations carry line numbers,
 * so they rely on the stack's order.
 */
#include "ui/RecordUndo.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeySequence>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

#include "core/Host.h"
#include "core/Register.h"
#include "editing/RecordSteps.h"
#include "reference/ReferenceData.h"
#include "ui/EditDiplomUnit.h"
#include "ui/RecordModel.h"

namespace {

// One step of the history: a core operation, made and taken back through RecordUndo so that
// the list follows. A step the register no longer fits is dropped from the history.
class RecordStep : public QUndoCommand {
 public:
  RecordStep(RecordUndo& owner, std::unique_ptr<RecordOperation> operation, const QString& text)
      : QUndoCommand(text), m_owner(owner), m_operation(std::move(operation)) {}

  // QUndoStack::push() calls redo() itself, so this also makes the change the first time. After
  // setObsolete(true) the stack deletes the step once the call returns.
  void redo() override {
    if (!m_owner.Apply(*m_operation, false)) setObsolete(true);
  }
  void undo() override {
    if (!m_owner.Apply(*m_operation, true)) setObsolete(true);
  }

 private:
  RecordUndo& m_owner;
  std::unique_ptr<RecordOperation> m_operation;
};

}  // namespace

RecordUndo::RecordUndo(const ReferenceData& ref, Register& reg, Host& host, RecordModel& model,
                       QAbstractItemView& list)
    : QObject(&list),
      m_ref(ref),
      m_reg(reg),
      m_host(host),
      m_model(model),
      m_list(list),
      m_stack(new QUndoStack(this)) {
  BuildActions();
}

RecordUndo::~RecordUndo() {
  // The history is destroyed with this object; nothing may hear of its last changes.
  m_stack->disconnect();
}

void RecordUndo::BuildActions() {
  m_undoAction = new QAction(QStringLiteral("&Отменить"), this);
  m_undoAction->setObjectName(QStringLiteral("UndoIt"));
  m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  m_redoAction = new QAction(QStringLiteral("По&вторить"), this);
  m_redoAction->setObjectName(QStringLiteral("RedoIt"));
  m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  // An empty stack sends no canUndoChanged or canRedoChanged, so the starting state has to be set
  // by hand.
  m_undoAction->setEnabled(false);
  m_redoAction->setEnabled(false);
  connect(m_stack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
  connect(m_stack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
  // The hint names the step: "Отменить добавление записи".
  for (auto [signal, action] : {std::pair{&QUndoStack::undoTextChanged, m_undoAction},
                                std::pair{&QUndoStack::redoTextChanged, m_redoAction}}) {
    // iconText() is the caption without its "&": "&Отменить" and the step text "удаление записи"
    // give "Отменить удаление записи".
    connect(m_stack, signal, action, [action = action](const QString& text) {
      action->setStatusTip(text.isEmpty() ? QString() : action->iconText() + u' ' + text);
    });
  }
}

int RecordUndo::FocusedRow() const {
  const QModelIndex current = m_list.currentIndex();
  return current.isValid() ? current.row() : -1;
}

void RecordUndo::CreateEditForm() {
  if (!m_form) m_form = std::make_unique<TEditDiplomForm>(m_ref, m_reg, m_host, m_list.window());
}

TEditDiplomForm& RecordUndo::EditForm() {
  CreateEditForm();
  return *m_form;
}

// A dialog that does not exist yet needs nothing: it gets m_ref when it is created.
void RecordUndo::ReferenceDataChanged() {
  if (m_form) m_form->InitVariables();
}

void RecordUndo::Clear() { m_stack->clear(); }

void RecordUndo::Undo() {
  if (m_stack->canUndo()) m_stack->undo();
}

void RecordUndo::Redo() {
  if (m_stack->canRedo()) m_stack->redo();
}

// The stack owns the step and the step owns the operation. Pushing after an undo discards the
// steps that could still be redone.
void RecordUndo::Push(std::unique_ptr<RecordOperation> operation, const QString& text) {
  m_stack->push(new RecordStep(*this, std::move(operation), text));
}

bool RecordUndo::Apply(RecordOperation& operation, bool undo) {
  // Read before the model is told of the change, because inserting or removing rows can move the
  // current index.
  const int focusedBefore = FocusedRow();
  // Every step that changes the register also goes into its journal of unsaved work.
  const std::optional<LineChange> change = RunRecordStep(m_reg, operation, undo, m_host);
  // Nothing is reported to the model here; the focus is asked back to its old row, or to the last
  // row if that is past the end.
  if (!change) {
    m_host.Message(QStringLiteral(
        "Действие нельзя выполнить: записи файла изменились после него. Оно удалено из списка "
        "отмены."));
    Q_EMIT FocusRowRequested(std::min(focusedBefore, m_model.rowCount() - 1));
    return false;
  }
  // The list follows row by row, in its sort order; the other rows keep their places.
  switch (change->kind) {
    case LineChange::Inserted:
      m_model.LineInserted(change->line);
      Q_EMIT FocusRowRequested(m_model.RowOfLine(change->line));
      break;
    case LineChange::Replaced:
      m_model.LineReplaced(change->line);
      Q_EMIT FocusRowRequested(m_model.RowOfLine(change->line));
      break;
    // The next record moves up into the freed row. Deleting row 9 of 10 leaves 9 rows, so min(9,
    // 8) focuses row 8; an emptied list gives -1.
    case LineChange::Removed:
      m_model.LineRemoved(change->line);
      Q_EMIT FocusRowRequested(std::min(std::max(focusedBefore, 0), m_model.rowCount() - 1));
      break;
  }
  // Sent after edits too, though the count stays the same: TRegisterCheckUnit schedules its
  // recheck on this signal.
  Q_EMIT m_reg.StatusChanged(RecordCountText(m_reg.RecordLines.size()));
  return true;
}

// Each accepted record is pushed before the dialog opens again, so it is an undo step of its own
// and stays when the user cancels the next one.
void RecordUndo::AddRecordButtonClick() {
  TEditDiplomForm& form = EditForm();
  for (;;) {
    form.PrepareForNewRecord();
    if (form.exec() != QDialog::Accepted) return;
    const RecordLine line =
        BuildRecordLine(form.Values(), QByteArray::number(m_ref.InstitutionCode));
    Push(std::make_unique<AddRecordOperation>(line), QStringLiteral("добавление записи"));
    Q_EMIT RecordAdded();
  }
}

void RecordUndo::EditButtonClick(qsizetype line) {
  if (line < 0 || line >= m_reg.RecordLines.size()) return;
  // A copy, not a reference: the operation needs the old text after RecordLines has changed.
  const RecordLine oldLine = m_reg.RecordLines[line];
  const RecordFields fields = SplitRecordLine(oldLine);
  TEditDiplomForm& form = EditForm();
  form.PrepareForRecord(fields);
  if (form.exec() == QDialog::Accepted) {
    // The record keeps its own institution, whatever the installation's code is now.
    const RecordLine newLine = BuildRecordLine(form.Values(), fields[RecordField::School]);
    Push(std::make_unique<EditRecordOperation>(line, oldLine, newLine),
         QStringLiteral("исправление записи"));
  }
  m_reg.Modified = true;
}

void RecordUndo::DeleteRecordButtonClick(qsizetype line) {
  if (line < 0 || line >= m_reg.RecordLines.size()) return;
  if (!m_host.Confirm(DeleteConfirmationText())) return;
  // The operation takes the line's text along, since RecordLines no longer holds it once the step
  // has run.
  Push(std::make_unique<DeleteRecordOperation>(line, m_reg.RecordLines[line]),
       QStringLiteral("удаление записи"));
}
