/*
 * Renders SVG drawings from the resources into transparent pixmaps, the logos at their own size
 * for the caller's pixel ratio and the icon once per fixed side length at ratio 1.
 */
#include "about/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ktxqz::about {

namespace {

// Renders a drawing at its own size in device-independent pixels.
QPixmap render(const QString& resource, qreal devicePixelRatio, QSize size = {})
{
    QSvgRenderer renderer(resource);
    if (size.isEmpty())
        size = renderer.defaultSize();
    QPixmap pixmap(size * devicePixelRatio);
    // Set before the painter opens, so drawing uses logical units: a 100 by 30 drawing at ratio 2
    // fills 200 by 60 pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

QPixmap vantrelLogo(qreal devicePixelRatio)
{
    return render(QStringLiteral(":/ktxqz/vantrel-logo.svg"), devicePixelRatio);
}

QPixmap delvoLogo(qreal devicePixelRatio)
{
    return render(QStringLiteral(":/ktxqz/delvo-logo.svg"), devicePixelRatio);
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(QStringLiteral(":/ktxqz/ktx-qz.svg"), 1.0, QSize(side, side)));
    return icon;
}

} // namespace ktxqz::about
