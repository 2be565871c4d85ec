#include "report/report.h"

#include "model/bound_controls.h"
#include "model/tables.h"
#include "report/margins.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace ktxqz {

namespace {

// A line the size of any report line; only its height is used.
constexpr char kSampleLine[] = "Memory 000 = Wg";

// The report font with its size in points, so that it prints as large as it reads on screen:
// a font given in pixels counts them at 96 per inch.
QFont printableFont(const QFont& font)
{
    QFont printable = font;
    if (printable.pointSizeF() <= 0 && printable.pixelSize() > 0)
        printable.setPointSizeF(printable.pixelSize() * 72.0 / 96.0);
    return printable;
}

} // namespace

QString reportTitle()
{
    return QString::fromLatin1(DeviceName) + QStringLiteral(" Settings");
}

QFont defaultReportFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(12);
    return font;
}

QString reportEntry(const BoundControl& control)
{
    const ControlRecord& record = control.record();
    QString entry = QStringLiteral("Memory ") + record.key + QStringLiteral(" = ");
    entry += record.isEdit() ? control.text() : QString::number(control.itemIndex());
    return entry;
}

QStringList reportLines(BoundControls& controls)
{
    QStringList lines{reportTitle(), QString()};
    for (int i = 0; i < controls.count(); ++i) {
        const BoundControl& control = controls.at(i);
        if (control.isEnabled())
            lines << reportEntry(control);
    }
    return lines;
}

PageGeometry pageGeometryOf(const QPagedPaintDevice& device)
{
    PageGeometry page;
    page.dotsPerInchX = device.logicalDpiX();
    page.dotsPerInchY = device.logicalDpiY();
    // The page layout's resolution is the device's own (a printer's or a PDF writer's).
    page.physicalOffset = device.pageLayout().paintRectPixels(device.logicalDpiX()).topLeft();
    page.printableArea = QRect(0, 0, device.width(), device.height());
    return page;
}

std::optional<ReportPrint> paintReport(QPainter& painter, const PageGeometry& page,
                                       const QString& leftMargin, const QString& topMargin,
                                       const QFont& font, const QStringList& lines)
{
    const auto top = marginDeviceUnits(topMargin, page.dotsPerInchY, page.physicalOffset.y());
    const auto left = marginDeviceUnits(leftMargin, page.dotsPerInchX, page.physicalOffset.x());
    if (!top || !left)
        return std::nullopt;

    painter.save();
    painter.setFont(printableFont(font));
    painter.setPen(Qt::black);
    painter.setClipRect(page.printableArea);
    const QFontMetrics metrics = painter.fontMetrics();

    ReportPrint print;
    print.origin = QPoint(*left, *top);
    print.lineHeight = metrics.size(Qt::TextSingleLine, QString::fromLatin1(kSampleLine)).height();
    for (const QString& line : lines) {
        const qint64 y = qint64(*top) + qint64(print.lineHeight) * print.linesPrinted;
        if (y + print.lineHeight > page.printableArea.bottom() + 1)
            break;
        if (!line.isEmpty())
            painter.drawText(QPoint(*left, int(y) + metrics.ascent()), line);
        ++print.linesPrinted;
    }
    painter.restore();
    return print;
}

} // namespace ktxqz
