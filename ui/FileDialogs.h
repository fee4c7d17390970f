#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The file-open dialogs of the main window, behind an interface so that tests answer them
// without a modal loop. Filters use the Qt form "Name (*.ext);;Name (*.ext)"; a dialog starts
// in `folder` (empty: the dialog's own choice).
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // One existing file, or std::nullopt when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                              const QString& folder, const QString& filter) = 0;
  // Several existing files (empty when cancelled), in the order the dialog reports them.
  virtual QStringList OpenFileNames(QWidget* parent, const QString& caption,
                                    const QString& folder, const QString& filter) = 0;
};
