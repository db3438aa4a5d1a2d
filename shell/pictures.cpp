// The tool bar's pictures, the zoom button's and the program's icon, drawn at the screen's scale.
#include "shell/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "grid/command_ids.h"

namespace {
// Logical units, in which drawTool places its shapes whatever the scale.
constexpr int kWidth = 16;
constexpr int kHeight = 15;

// Takes a logical size and makes a pixmap with scale times as many pixels each way: 16 by 15 at
// 2.0 gives 32 by 30. The device pixel ratio lets the painter go on using logical coordinates. The
// fill is needed because a new pixmap's contents are undefined.
QPixmap blank(int w, int h, qreal scale) {
    QPixmap p(static_cast<int>(w * scale), static_cast<int>(h * scale));
    p.setDevicePixelRatio(scale);
    p.fill(Qt::transparent);
    return p;
}

// Draws a page whose top right corner is cut off by 3 units. Callers pass edges at half units, so
// that at scale 1 the outline covers whole pixels: a line of width 1 centred on 3.5 runs from 3 to
// 4. The pen and brush set here stay on the painter afterwards.
void sheet(QPainter& g, QRectF r) {
    g.setPen(QPen(QColor(60, 60, 60), 1));
    g.setBrush(Qt::white);
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    g.drawPath(path);
}

// Shapes are painted back to front, so the order of the calls within a case decides what covers
// what. An id without a case draws nothing and leaves the picture transparent.
void drawTool(QPainter& g, int id) {
    g.setRenderHint(QPainter::Antialiasing, true);
    switch (id) {
    case cmd::FileNew: sheet(g, QRectF(3.5, 1.5, 9, 12)); break;
    case cmd::FileOpen: {
        g.setPen(QPen(QColor(120, 90, 20), 1));
        g.setBrush(QColor(240, 200, 80));
        g.drawRect(QRectF(1.5, 4.5, 11, 8));
        g.setBrush(QColor(250, 220, 120));
        QPolygonF flap{QPointF(3.5, 7.5), QPointF(14.5, 7.5), QPointF(12.5, 12.5), QPointF(1.5, 12.5)};
        g.drawPolygon(flap);
        g.setPen(QPen(QColor(30, 90, 200), 1.2));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the circle.
        g.drawArc(QRectF(8, 1, 6, 6), 0, 180 * 16);
        break;
    }
    case cmd::FileSave:
        g.setPen(QPen(QColor(20, 20, 60), 1));
        g.setBrush(QColor(50, 70, 160));
        g.drawRect(QRectF(1.5, 1.5, 12, 12));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(4.5, 1.5, 6, 5));
        g.setBrush(QColor(200, 200, 200));
        g.drawRect(QRectF(4.5, 9.5, 6, 4));
        break;
    case cmd::Cut:
        g.setPen(QPen(QColor(40, 40, 40), 1.2));
        g.drawLine(QPointF(5, 1.5), QPointF(10, 9));
        g.drawLine(QPointF(11, 1.5), QPointF(6, 9));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(2.5, 9, 4, 4));
        g.drawEllipse(QRectF(9.5, 9, 4, 4));
        break;
    case cmd::EditCopy:
        sheet(g, QRectF(1.5, 1.5, 8, 9));
        // The second page must come after the first: its white fill hides the corner where they
        // overlap, from (6.5, 4.5) to (9.5, 10.5).
        sheet(g, QRectF(6.5, 4.5, 8, 9));
        break;
    case cmd::EditPaste:
        g.setPen(QPen(QColor(90, 60, 20), 1));
        g.setBrush(QColor(190, 140, 70));
        g.drawRect(QRectF(1.5, 2.5, 10, 11));
        g.setBrush(QColor(200, 200, 200));
        g.drawRect(QRectF(4.5, 1.5, 4, 2));
        sheet(g, QRectF(7.5, 5.5, 7, 8));
        break;
    case cmd::FilePrint:
        g.setPen(QPen(QColor(50, 50, 50), 1));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(4.5, 1.5, 7, 5));
        g.setBrush(QColor(190, 190, 190));
        g.drawRect(QRectF(1.5, 6.5, 13, 5));
        g.setBrush(Qt::white);
        // Drawn last, so that the paper covers the lower edge of the body, which ends at 11.5.
        g.drawRect(QRectF(4.5, 10.5, 7, 3));
        break;
    case cmd::AppAbout: {
        QFont f(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the text in proportion to the picture, where a size in points
        // would change with the screen's resolution.
        f.setPixelSize(13);
        f.setBold(true);
        g.setFont(f);
        g.setPen(QColor(30, 60, 170));
        g.drawText(QRectF(0, 0, kWidth, kHeight), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case cmd::FunctionHelp: {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(8);
        f.setItalic(true);
        f.setBold(true);
        g.setFont(f);
        g.setPen(QColor(20, 110, 40));
        g.drawText(QRectF(0, 1, 11, 9), Qt::AlignCenter, QStringLiteral("fx"));
        f.setItalic(false);
        f.setPixelSize(9);
        // The painter keeps its own copy of the font, so changes to f take effect only when it is
        // set again.
        g.setFont(f);
        g.setPen(QColor(30, 60, 170));
        g.drawText(QRectF(8, 5, 8, 10), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case cmd::GoToPageOne: {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(6);
        f.setBold(true);
        g.setFont(f);
        g.setPen(QColor(150, 30, 30));
        // The two words share the height of 15, with 7.5 for each line.
        g.drawText(QRectF(0, 0, kWidth, 7.5), Qt::AlignCenter, QStringLiteral("Go"));
        g.drawText(QRectF(0, 7.5, kWidth, 7.5), Qt::AlignCenter, QStringLiteral("Top"));
        break;
    }
    case cmd::Magnifier:
        g.setPen(QPen(QColor(60, 60, 60), 1.5));
        g.setBrush(QColor(210, 235, 255));
        g.drawEllipse(QRectF(2, 2, 8, 8));
        g.setPen(QPen(QColor(60, 60, 60), 2.2));
        // The lens has its centre at (6, 6) and a radius of 4, so its rim crosses the diagonal at
        // about 8.8 and the handle starts just there.
        g.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    default: break;
    }
}
}  // namespace

// Draws the picture afresh for each scale instead of enlarging one, so that QIcon has a sharp
// pixmap for both normal and double density screens.
QIcon toolPicture(int commandId) {
    QIcon icon;
    for (qreal scale : {1.0, 2.0}) {
        QPixmap p = blank(kWidth, kHeight, scale);
        QPainter g(&p);
        drawTool(g, commandId);
        // Painting has to end before the icon takes its copy of the pixmap.
        g.end();
        icon.addPixmap(p);
    }
    return icon;
}

QPixmap zoomPicture(int percent) {
    QPixmap p = blank(31, 28, 1.0);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(QPen(QColor(90, 90, 90), 1));
    g.setBrush(QColor(250, 250, 235));
    g.drawRoundedRect(QRectF(0.5, 0.5, 30, 27), 3, 3);
    QFont f(QStringLiteral("DejaVu Sans"));
    // From 100 on the text has three digits or more and gets the smaller size to fit the width of
    // 31.
    f.setPixelSize(percent >= 100 ? 10 : 11);
    f.setBold(true);
    g.setFont(f);
    // Above 120 the number is red, below 100 blue, and from 100 to 120 nearly black: 121 is red,
    // 120 is not.
    g.setPen(percent > 120 ? QColor(170, 40, 30) : percent < 100 ? QColor(30, 90, 170) : QColor(30, 30, 30));
    // Only %1 is a place marker; the last percent sign is kept, so 75 gives "75%".
    g.drawText(QRectF(0, 0, 31, 28), Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
    g.end();
    return p;
}

QIcon applicationIcon() {
    // The pictures are compiled into the library that holds this function.
    static const bool loaded = [] {
        // Runs once, at the first call, and must come before the ":/icons" paths below are used.
        // Qt's macro does not work inside a namespace, so this function has to stay outside one.
        Q_INIT_RESOURCE(velmor);
        return true;
    }();
    (void)loaded;
    // A size added to the list needs a picture of that name in the resources.
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/icons/velmor-%1.png").arg(size), QSize(size, size));
    return icon;
}
