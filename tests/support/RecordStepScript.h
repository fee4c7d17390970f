#pragma once

#include <memory>
#include <vector>

#include "core/Host.h"
#include "core/Register.h"
#include "editing/RecordCommands.h"
#include "editing/RecordSteps.h"
#include "tests/files/FilesTestSupport.h"

// A fixed script of record steps run the way the window runs them (through RunRecordStep,
// with an undo history): step k adds, corrects, undoes, redoes or deletes, so that a few
// steps cover every kind the journal holds. The crash test runs it in a child process that
// is killed, and again in the test to know what the recovered register must hold.
class RecordStepScript {
 public:
  void Step(Register& reg, Host& host, int k) {
    const QByteArray number = QByteArray::number(1000 + k);
    switch (k % 6) {
      case 1:
      case 2:
        Push(reg, host,
             std::make_unique<AddRecordOperation>(Doc("0", "АБ", number.constData(), "2")));
        break;
      case 3:
        if (!reg.RecordLines.isEmpty())
          Push(reg, host,
               std::make_unique<EditRecordOperation>(0, reg.RecordLines[0],
                                                     Doc("1", "ВГ", number.constData(), "2")));
        break;
      case 4:
        if (m_done > 0) (void)RunRecordStep(reg, *m_history[--m_done], true, host);
        break;
      case 5:
        if (m_done < m_history.size()) (void)RunRecordStep(reg, *m_history[m_done++], false, host);
        break;
      default:
        if (!reg.RecordLines.isEmpty()) {
          const qsizetype last = reg.RecordLines.size() - 1;
          Push(reg, host, std::make_unique<DeleteRecordOperation>(last, reg.RecordLines[last]));
        }
    }
  }

 private:
  void Push(Register& reg, Host& host, std::unique_ptr<RecordOperation> operation) {
    m_history.resize(m_done);
    (void)RunRecordStep(reg, *operation, false, host);
    m_history.push_back(std::move(operation));
    m_done = m_history.size();
  }

  std::vector<std::unique_ptr<RecordOperation>> m_history;
  size_t m_done = 0;
};
