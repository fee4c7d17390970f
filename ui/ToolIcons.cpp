/*
 * Supplies tool bar icons either from the desktop theme or painted at run time. ToolIcon finds out
 * once whether the theme has an icon for each name from ThemeName; if not, the pictures come from
 * Draw, which paints on a 32 x 32 pixmap with the shared shapes Sheet, Lines, Badge and Magnifier.
 * These helpers leave their own pen and brush on the painter, so code that draws after them must
 * set what it needs. A new ToolPicture needs a case in both Draw and ThemeName.
 */
#include "ui/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// QColor values can be built before the application object exists. QPixmap cannot, so pixmaps are
// made only inside Draw.
const QColor kInk(0x33, 0x3a, 0x44);
const QColor kPaper(0xfd, 0xfd, 0xf8);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kGreen(0x2e, 0x8b, 0x3e);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kYellow(0xe8, 0xb9, 0x3a);

// A page whose top right corner is cut by 7 units, with two lines for the folded flap. For
// QRectF(6, 3, 19, 25) the right edge is 25, so the cut runs from (18, 3) to (25, 10) and the
// flap's lines meet at (18, 10).
void Sheet(QPainter& p, const QRectF& r) {
  QPainterPath path;
  const qreal fold = 7;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Draws `count` lines downwards from `top`: a top of 12, a count of 3 and the default step give
// lines at 12, 17 and 22.
void Lines(QPainter& p, qreal left, qreal top, qreal right, int count, qreal step = 5) {
  p.setPen(QPen(QColor(0x8a, 0x94, 0xa0), 1.5));
  for (int i = 0; i < count; ++i)
    p.drawLine(QPointF(left, top + i * step), QPointF(right, top + i * step));
}

// A disc of radius 8 with a white sign. Centred on (23, 23) it reaches 31, and its outline still
// fits the 32-unit picture. A sign other than "+", "x" or "-" leaves the disc plain.
void Badge(QPainter& p, const QPointF& centre, const QColor& colour, const QString& sign) {
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(colour);
  p.drawEllipse(centre, 8, 8);
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  if (sign == QLatin1String("+")) {
    p.drawLine(centre + QPointF(-4, 0), centre + QPointF(4, 0));
    p.drawLine(centre + QPointF(0, -4), centre + QPointF(0, 4));
  } else if (sign == QLatin1String("x")) {
    p.drawLine(centre + QPointF(-3.5, -3.5), centre + QPointF(3.5, 3.5));
    p.drawLine(centre + QPointF(-3.5, 3.5), centre + QPointF(3.5, -3.5));
  } else if (sign == QLatin1String("-")) {
    p.drawLine(centre + QPointF(-4, 0), centre + QPointF(4, 0));
  }
}

void Magnifier(QPainter& p, const QPointF& centre, qreal radius) {
  // The handle is drawn first, so that the lens covers its inner end. It starts 0.7 of the radius
  // away on both axes, which is about 0.99 of the radius from the centre: just at the rim.
  p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7),
             centre + QPointF(radius * 1.7, radius * 1.7));
  p.setPen(QPen(kInk, 2));
  p.setBrush(QColor(0xcf, 0xe6, 0xfa));
  p.drawEllipse(centre, radius, radius);
}

QPixmap Draw(ToolPicture picture) {
  QPixmap pixmap(32, 32);
  // A new pixmap's contents are undefined, so it is cleared before painting; unpainted parts stay
  // transparent.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // There is no default case: a value without a case of its own gives a blank picture.
  switch (picture) {
    case ToolPicture::NewFile:
      Sheet(p, QRectF(6, 3, 19, 25));
      Lines(p, 10, 12, 21, 3);
      Badge(p, QPointF(23, 23), kGreen, QStringLiteral("+"));
      break;
    case ToolPicture::OpenFile: {
      p.setPen(QPen(kInk, 1.5));
      // The back of the folder is darker than the front, which is painted over it and would
      // otherwise blend in.
      p.setBrush(kYellow.darker(115));
      p.drawRect(QRectF(3, 8, 24, 18));
      p.drawRect(QRectF(3, 5, 10, 4));
      QPainterPath front;
      front.moveTo(7, 13);
      front.lineTo(30, 13);
      front.lineTo(26, 26);
      front.lineTo(3, 26);
      front.closeSubpath();
      p.setBrush(kYellow);
      p.drawPath(front);
      break;
    }
    case ToolPicture::SaveFile:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(9, 4, 14, 9));
      p.setBrush(QColor(0xdd, 0xdd, 0xdd));
      p.drawRect(QRectF(8, 17, 16, 11));
      p.setBrush(kInk);
      p.drawRect(QRectF(18, 6, 3, 5));
      break;
    case ToolPicture::CloseFile:
      Sheet(p, QRectF(6, 3, 19, 25));
      Lines(p, 10, 12, 21, 3);
      Badge(p, QPointF(23, 23), kRed, QStringLiteral("x"));
      break;
    case ToolPicture::AddRecord:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      // Three rows at 5, 12 and 19, each 6 high, which leaves a gap of 1 between them. The badge
      // goes on afterwards and covers their lower right end.
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(3, 5 + i * 7, 22, 6));
      Badge(p, QPointF(23, 23), kGreen, QStringLiteral("+"));
      break;
    case ToolPicture::DeleteRecord:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(3, 5 + i * 7, 22, 6));
      Badge(p, QPointF(23, 23), kRed, QStringLiteral("-"));
      break;
    case ToolPicture::EditRecord: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(3, 5 + i * 7, 22, 6));
      QPainterPath pencil;
      pencil.moveTo(14, 28);
      pencil.lineTo(16, 22);
      pencil.lineTo(27, 11);
      pencil.lineTo(31, 15);
      pencil.lineTo(20, 26);
      pencil.closeSubpath();
      p.setBrush(kYellow);
      p.drawPath(pencil);
      break;
    }
    case ToolPicture::MergeFiles:
      Sheet(p, QRectF(2, 3, 13, 17));
      Sheet(p, QRectF(17, 3, 13, 17));
      p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // One line from under each sheet; they meet at (16, 28) and go on down as one.
      p.drawLine(QPointF(8, 21), QPointF(16, 28));
      p.drawLine(QPointF(24, 21), QPointF(16, 28));
      p.drawLine(QPointF(16, 28), QPointF(16, 31));
      break;
    case ToolPicture::Statistics:
      p.setPen(QPen(kInk, 1.5));
      p.drawLine(QPointF(3, 29), QPointF(29, 29));
      p.drawLine(QPointF(3, 29), QPointF(3, 3));
      p.setBrush(kBlue);
      // The bars stand on the axis at 29, so top plus height must stay 29: 17 + 12, 9 + 20 and 13
      // + 16.
      p.drawRect(QRectF(7, 17, 5, 12));
      p.setBrush(kGreen);
      p.drawRect(QRectF(14, 9, 5, 20));
      p.setBrush(kRed);
      p.drawRect(QRectF(21, 13, 5, 16));
      break;
    case ToolPicture::Search:
      Magnifier(p, QPointF(13, 13), 8);
      break;
    case ToolPicture::Preview:
      Sheet(p, QRectF(4, 3, 19, 25));
      Lines(p, 8, 9, 19, 4);
      Magnifier(p, QPointF(20, 19), 5.5);
      break;
    case ToolPicture::Print:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      p.drawRect(QRectF(9, 3, 14, 9));
      p.setBrush(QColor(0x9a, 0xa3, 0xad));
      p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(8, 19, 16, 10));
      // The step of 3 puts the lines at 23 and 26, inside the paper that spans 19 to 29.
      Lines(p, 11, 23, 21, 2, 3);
      p.setBrush(kGreen);
      // Lines has left its grey pen set; without this the small dot would get an outline.
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(25, 15), 1.5, 1.5);
      break;
    case ToolPicture::Exit: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(QColor(0xb5, 0x8a, 0x5a));
      p.drawRect(QRectF(5, 3, 15, 26));
      p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(14, 16), QPointF(29, 16));
      p.drawLine(QPointF(24, 11), QPointF(29, 16));
      p.drawLine(QPointF(24, 21), QPointF(29, 16));
      break;
    }
    case ToolPicture::ColumnOptions:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      p.drawRect(QRectF(3, 5, 26, 22));
      p.setBrush(kBlue);
      p.drawRect(QRectF(3, 5, 26, 5));
      // The dividers start at 10, the lower edge of the blue heading band (5 + 5), and end at the
      // table's lower edge, 27.
      p.drawLine(QPointF(12, 10), QPointF(12, 27));
      p.drawLine(QPointF(21, 10), QPointF(21, 27));
      break;
  }
  return pixmap;
}

// These are icon names for the desktop theme. One name that the theme lacks is enough to make
// ToolIcon use the drawn pictures throughout.
const char* ThemeName(ToolPicture picture) {
  switch (picture) {
    case ToolPicture::NewFile:
      return "document-new";
    case ToolPicture::OpenFile:
      return "document-open";
    case ToolPicture::SaveFile:
      return "document-save";
    case ToolPicture::CloseFile:
      return "document-close";
    case ToolPicture::AddRecord:
      return "list-add";
    case ToolPicture::DeleteRecord:
      return "list-remove";
    case ToolPicture::EditRecord:
      return "document-edit";
    case ToolPicture::MergeFiles:
      return "merge";
    case ToolPicture::Statistics:
      return "office-chart-bar";
    case ToolPicture::Search:
      return "edit-find";
    case ToolPicture::Preview:
      return "document-print-preview";
    case ToolPicture::Print:
      return "document-print";
    case ToolPicture::Exit:
      return "application-exit";
    case ToolPicture::ColumnOptions:
      return "view-file-columns";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

}  // namespace

// Paints the picture anew on each call; no copy is kept here.
QIcon DrawnToolIcon(ToolPicture picture) { return QIcon(Draw(picture)); }

// The theme's pictures are used only when the theme has all of them, so the tool bar never
// mixes two styles.
QIcon ToolIcon(ToolPicture picture) {
  // Decided on the first call and kept while the program runs, so a later change of theme does not
  // switch between the two sets. The loop needs the enumerators to run from 0 without gaps and
  // ColumnOptions to stay last; one added after it would go untested.
  static const bool themeComplete = [] {
    for (int i = 0; i <= static_cast<int>(ToolPicture::ColumnOptions); ++i)
      if (!QIcon::hasThemeIcon(QString::fromLatin1(ThemeName(static_cast<ToolPicture>(i)))))
        return false;
    return true;
  }();
  if (themeComplete) return QIcon::fromTheme(QString::fromLatin1(ThemeName(picture)));
  return DrawnToolIcon(picture);
}
