/*
 * Builds a small fixed-size dialog that closes on a mouse release anywhere inside it. The
 * constructor does nearly all the work: it picks the picture, stacks the labels, then makes the
 * dialog an event filter on its child widgets. A release over a child reaches eventFilter, one
 * over bare background reaches mouseReleaseEvent, and both end in accept().
 */
#include "ui/AboutUnit.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Host.h"
#include "reference/ReferenceData.h"
#include "reference/SettingsLocation.h"

TAboutForm::TAboutForm(const ReferenceData& ref, Host& host, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("О программе \"Тиравен\""));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  QFont small = font();  // the window's size is laid out for an 8 pt font
  small.setPointSize(8);
  setFont(small);

  QPixmap picture;
  // A file that is found but cannot be decoded leaves the pixmap null, so it ends in the built-in
  // picture just as a file that was not found does.
  if (const auto logo = ref.FindSettingsFile(QStringLiteral("logo.bmp"), host)) {
    picture.load(*logo);
    m_logoFromFile = !picture.isNull();
  }
  if (picture.isNull()) picture = BuiltInPicture();

  auto* image1 = new QLabel(this);
  image1->setObjectName(QStringLiteral("Image1"));
  image1->setPixmap(picture);
  // Each side is capped on its own: a 400x100 picture gets a 312x100 label and is scaled into it,
  // while the 96x96 built-in one is shown at its own size.
  image1->setFixedSize(picture.size().boundedTo(QSize(312, 120)));
  image1->setScaledContents(picture.width() > 312 || picture.height() > 120);

  auto* organisation = new QLabel(
      QStringLiteral("Центр информационных систем образования\nОтдел прикладных программ"), this);
  organisation->setWordWrap(true);
  // Starting from the label's own font keeps the 8 pt size inherited from the dialog and changes
  // only the weight.
  QFont bold = organisation->font();
  bold.setBold(true);
  organisation->setFont(bold);

  auto* purpose = new QLabel(QStringLiteral("Программа формирования банка данных документов \n"
                                            "об образовании, выданных учреждениями образования,\n"
                                            "обеспечивающих получение высшего образования."),
                             this);
  auto* bevel1 = new QFrame(this);
  bevel1->setObjectName(QStringLiteral("Bevel1"));
  bevel1->setFrameShape(QFrame::HLine);
  bevel1->setFrameShadow(QFrame::Sunken);
  auto* label4 = new QLabel(QStringLiteral("версия от 01.10.2009"), this);
  label4->setObjectName(QStringLiteral("Label4"));
  // Which Files folder this run reads and writes (beside the program, or the user's own).
  // Zero-width spaces after the separators let a long path wrap.
  QString folderText = SettingsFolderText(ref.FilesFolder());
  folderText.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  folderText.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
  auto* settingsFolder = new QLabel(folderText, this);
  settingsFolder->setObjectName(QStringLiteral("SettingsFolder"));
  settingsFolder->setWordWrap(true);
  // The tooltip takes the folder path afresh, so it carries none of the zero-width spaces put into
  // the label text.
  settingsFolder->setToolTip(QDir::toNativeSeparators(ref.FilesFolder()));
  auto* button1 = new QPushButton(QStringLiteral("OK"), this);
  button1->setObjectName(QStringLiteral("Button1"));
  button1->setDefault(true);
  // This serves the keyboard; a mouse release over the button is consumed by eventFilter before
  // the button can turn it into a click.
  connect(button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(image1, 0, Qt::AlignLeft);
  layout->addWidget(organisation);
  layout->addWidget(purpose);
  layout->addStretch(1);
  layout->addWidget(bevel1);
  layout->addWidget(label4);
  layout->addWidget(settingsFolder);
  layout->addWidget(button1, 0, Qt::AlignHCenter);

  // The search is recursive but sees only widgets that exist now, so a child added after this loop
  // would not close the window when clicked.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // The design size, widened where this platform's font needs more room.
  const QSize hint = sizeHint();
  // Each side takes the larger value, so a hint of 350x300 gives 350x322.
  setFixedSize(std::max(336, hint.width()), std::max(322, hint.height()));
}

// Returning true stops the release from reaching the child; other events go on to the base class
// and behave as usual.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The filter is not installed on the dialog itself, so a release on its own surface is handled
// here.
void TAboutForm::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  accept();
}

// Paints back to front, since later shapes cover earlier ones: sheet, text lines, ribbon, seal,
// letter.
QPixmap TAboutForm::BuiltInPicture() {
  QPixmap pixmap(96, 96);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A rolled certificate with a seal: the program's own emblem.
  QLinearGradient paper(0, 20, 0, 70);
  paper.setColorAt(0, QColor(0xfb, 0xf6, 0xe4));
  paper.setColorAt(1, QColor(0xe8, 0xdc, 0xb5));
  p.setPen(QPen(QColor(0x7a, 0x5c, 0x2e), 2));
  p.setBrush(paper);
  p.drawRoundedRect(QRectF(10, 18, 76, 54), 6, 6);
  p.setPen(QPen(QColor(0x9c, 0x84, 0x5a), 2));
  for (int y = 32; y <= 56; y += 8) p.drawLine(22, y, 62, y);
  QPainterPath ribbon;
  ribbon.moveTo(64, 66);
  ribbon.lineTo(60, 88);
  ribbon.lineTo(68, 82);
  ribbon.lineTo(76, 88);
  ribbon.lineTo(72, 66);
  // Without a pen the ribbon and the seal are filled shapes with no outline.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x5d, 0xa8));
  p.drawPath(ribbon);
  p.setBrush(QColor(0xc0, 0x39, 0x2b));
  p.drawEllipse(QPointF(68, 62), 11, 11);
  p.setPen(QPen(Qt::white, 2));
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(13);
  p.setFont(font);
  // The box matches the bounds of the seal, centre (68, 62) less and plus radius 11, which puts
  // the letter in its middle.
  p.drawText(QRectF(57, 51, 22, 22), Qt::AlignCenter, QStringLiteral("Т"));
  return pixmap;
}
