#include "support/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // A dark rounded tile.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 42, 86));
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
    // The deposited layers at the bottom, in the readings display's row colours.
    const QColor layers[] = {QColor(0, 200, 0), QColor(230, 230, 0), QColor(128, 128, 255)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(layers[i]);
        p.drawRect(QRectF(10, 48 - i * 7, 44, 6));
    }
    // The quartz crystal: a gold disc with its electrode.
    p.setBrush(QColor(235, 190, 60));
    p.drawEllipse(QPointF(32, 22), 15, 15);
    p.setBrush(QColor(250, 240, 200));
    p.drawEllipse(QPointF(32, 22), 7, 7);
    return pm;
}

}  // namespace

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int s : {16, 24, 32, 48, 64, 128}) i.addPixmap(drawIcon(s));
        return i;
    }();
    return icon;
}
