#pragma once

#include <QDialog>
#include <QPixmap>

class Host;
class ReferenceData;

// The about box: the picture (the installation's logo file when present, else the built-in
// one), the issuing organisation, the program's purpose, its version and OK. A click
// anywhere on it closes it.
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  // Looks for the logo file through the settings locator, which tells the user when the
  // file is missing.
  TAboutForm(const ReferenceData& ref, Host& host, QWidget* parent = nullptr);

  // True when the picture came from the logo file.
  bool ShowsLogoFile() const { return m_logoFromFile; }

  // The picture drawn when no logo file is found.
  static QPixmap BuiltInPicture();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_logoFromFile = false;
};
