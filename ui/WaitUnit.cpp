/*
 * Shows a frameless progress window over its anchor and keeps it clear of modal windows.
 * ShowProgress fills the labels, resets the bar, sizes the window to the text and centres it,
 * after which SetPosition only moves the bar. Meanwhile an application-wide event filter,
 * installed for the object's whole life, watches for modal windows being shown and queues a move
 * aside. The window keeps that new place until the next ShowProgress centres it again.
 */
#include "ui/WaitUnit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kWidth = 344;  // the design size; a longer text widens the window
constexpr int kMaxWidth = 640;
constexpr int kHeight = 83;
constexpr int kGap = 8;  // between a question and the progress window moved aside
}  // namespace

TWaitForm::TWaitForm(QWidget* anchor)
    : QFrame(anchor, Qt::Tool | Qt::FramelessWindowHint),
      m_anchor(anchor),
      m_label1(new QLabel(this)),
      m_label2(new QLabel(this)),
      m_progressBar1(new QProgressBar(this)) {
  setObjectName(QStringLiteral("WaitForm"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setFixedSize(kWidth, kHeight);
  m_label1->setObjectName(QStringLiteral("Label1"));
  m_label1->setWordWrap(true);
  m_label2->setObjectName(QStringLiteral("Label2"));
  m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  m_progressBar1->setRange(0, 28);
  m_progressBar1->setTextVisible(false);
  QFont bold = m_label1->font();
  bold.setBold(true);
  m_label1->setFont(bold);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(m_label1);
  layout->addWidget(m_label2);
  layout->addWidget(m_progressBar1);
  // A question asked during a long command must not sit under this window.
  qApp->installEventFilter(this);
}

TWaitForm::~TWaitForm() { qApp->removeEventFilter(this); }

void TWaitForm::ShowProgress(const QString& text) {
  m_label1->setText(text);
  m_label2->setText(QStringLiteral("Это может занять несколько секунд..."));
  m_progressBar1->setValue(0);
  // Sizing comes before centring, because Centre works from the current width() and height().
  FitText();
  Centre();
  show();
  raise();
}

void TWaitForm::FitText() {
  const QMargins margins = layout()->contentsMargins() + contentsMargins();
  const int textWidth = std::max(m_label1->fontMetrics().horizontalAdvance(m_label1->text()),
                                 m_label2->fontMetrics().horizontalAdvance(m_label2->text()));
  // With margins of 28 in all, a text 400 wide gives 400 + 28 + 4 = 432; one 700 wide gives 732,
  // is held at 640 and wraps, so the height is then asked for that width.
  const int width = std::clamp(textWidth + margins.left() + margins.right() + 4, kWidth, kMaxWidth);
  const int height = std::max(kHeight, layout()->totalHeightForWidth(width));
  setFixedSize(width, height);
}

void TWaitForm::Centre() {
  QRect area;
  if (m_anchor && m_anchor->isVisible())
    area = m_anchor->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // With neither a visible anchor nor a screen the rectangle stays invalid and the window keeps
  // its place.
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

// QProgressBar ignores a value outside its range, so without the clamp an overshoot would leave
// the bar short of its end.
void TWaitForm::SetPosition(int position) { m_progressBar1->setValue(std::clamp(position, 0, 28)); }

void TWaitForm::HideProgress() { hide(); }

QString TWaitForm::Text() const { return m_label1->text(); }
QString TWaitForm::Hint() const { return m_label2->text(); }
int TWaitForm::Position() const { return m_progressBar1->value(); }

bool TWaitForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && isVisible() && watched != this) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isWindow() &&
        (window->windowModality() != Qt::NonModal || window->testAttribute(Qt::WA_ShowModal))) {
      // The window is placed once its showing is done.
      QMetaObject::invokeMethod(
          this,
          [this, modal = QPointer<QWidget>(window)] {
            // By the time the queued call runs, the modal window may be destroyed or either window
            // hidden, so all of it is tested again.
            if (modal && modal->isVisible() && isVisible()) StepAside(*modal);
          },
          Qt::QueuedConnection);
    }
  }
  return QFrame::eventFilter(watched, event);
}

// Moves this window out of the way of a modal window: below it, else above it, else to the
// screen's corner; the modal window is raised over it in any case.
void TWaitForm::StepAside(QWidget& modal) {
  const QRect question = modal.frameGeometry();
  QRect screen;
  if (const QScreen* s = modal.screen() ? modal.screen() : QGuiApplication::primaryScreen())
    screen = s->availableGeometry();
  if (question.intersects(frameGeometry())) {
    // The inner max keeps the upper bound from falling below the lower one on a screen narrower
    // than this window, which std::clamp does not allow.
    const int x = std::clamp(question.center().x() - width() / 2, screen.left(),
                             std::max(screen.left(), screen.right() - width()));
    // For a question ending at 600 and a height of 83, the screen must reach 600 + 8 + 83 = 691.
    if (question.bottom() + kGap + height() <= screen.bottom())
      move(x, question.bottom() + kGap);
    else if (question.top() - kGap - height() >= screen.top())
      move(x, question.top() - kGap - height());
    else
      move(screen.left(), screen.top());
  }
  modal.raise();
}
