#include "shell/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace shell {

namespace {

// The mark on a 64 x 64 grid, scaled to the size asked for.
QPixmap paintProgramIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(40, 100, 170));
    tile.setColorAt(1, QColor(22, 64, 128));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 11, 11);

    // The open book: two pages meeting at the spine.
    QPainterPath left;
    left.moveTo(31, 18);
    left.cubicTo(24, 13, 15, 13, 8, 16);
    left.lineTo(8, 44);
    left.cubicTo(15, 41, 24, 41, 31, 46);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(33, 18);
    right.cubicTo(40, 13, 49, 13, 56, 16);
    right.lineTo(56, 44);
    right.cubicTo(49, 41, 40, 41, 33, 46);
    right.closeSubpath();
    p.setBrush(QColor(236, 243, 250));
    p.drawPath(left);
    p.drawPath(right);

    // The arrow beneath: the copy travels to another branch.
    p.setBrush(QColor(27, 164, 24));
    QPainterPath arrow;
    arrow.moveTo(12, 50);
    arrow.lineTo(42, 50);
    arrow.lineTo(42, 45);
    arrow.lineTo(54, 53);
    arrow.lineTo(42, 61);
    arrow.lineTo(42, 56);
    arrow.lineTo(12, 56);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pm;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(paintProgramIcon(size));
    return icon;
}

} // namespace shell
