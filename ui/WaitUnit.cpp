#include "ui/WaitUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

TWaitForm::TWaitForm(QWidget* anchor)
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_anchor(anchor),
      m_label1(new QLabel(this)),
      m_label2(new QLabel(this)),
      m_progressBar1(new QProgressBar(this)) {
  setObjectName(QStringLiteral("WaitForm"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setFixedSize(344, 83);
  m_label1->setObjectName(QStringLiteral("Label1"));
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
}

void TWaitForm::ShowProgress(const QString& text) {
  m_label1->setText(text);
  m_label2->setText(QStringLiteral("Это может занять несколько секунд..."));
  m_progressBar1->setValue(0);
  QRect area;
  if (m_anchor && m_anchor->isVisible())
    area = m_anchor->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
}

void TWaitForm::SetPosition(int position) { m_progressBar1->setValue(std::clamp(position, 0, 28)); }

void TWaitForm::HideProgress() { hide(); }

QString TWaitForm::Text() const { return m_label1->text(); }
QString TWaitForm::Hint() const { return m_label2->text(); }
int TWaitForm::Position() const { return m_progressBar1->value(); }
