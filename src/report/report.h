// The printed settings report: one page with the title and one line per memory control, taken
// from the controls in their creation order. Everything here paints on a QPainter, so the print
// dialog's printer and a PDF writer produce the same page. No widgets here.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace ktxqz {

class BoundControl;
class BoundControls;

// "QZ keypad Settings": the report's first line and the print job's title.
QString reportTitle();

// The font the report starts with: Arial, regular, 12 points.
QFont defaultReportFont();

// A memory control's line: "Memory 006 = 10", "Memory 020-023 = 1", with an edit's text as it
// stands or a list's selected item index (-1 when nothing is selected).
QString reportEntry(const BoundControl& control);

// The report's lines: the title, an empty line, then the entry of every enabled memory control
// in creation order.
QStringList reportLines(BoundControls& controls);

// Where the page lies on its device, in device units.
struct PageGeometry {
    int dotsPerInchX = 0;
    int dotsPerInchY = 0;
    QPoint physicalOffset; // from the paper's top-left corner to the printable area's
    QRect printableArea;   // in painter coordinates, whose origin is the printable area's corner
};

// The geometry of a printer's or PDF writer's page as it is set up now.
PageGeometry pageGeometryOf(const QPagedPaintDevice& device);

// What a report printout came to.
struct ReportPrint {
    QPoint origin;        // the title's top-left corner in painter coordinates: (L, T)
    int lineHeight = 0;   // H
    int linesPrinted = 0; // lines (the empty one counted) that fit the page
};

// Paints `lines` on one page with `painter`, which is active on the device `page` describes:
// line i with its top-left corner at (L, T + H × i), where L and T are the margins in
// millimetres converted to device units and H is the height of a line in `font` on the device.
// A line that does not fit whole above the printable area's bottom is not printed, nor is any
// after it; nothing starts a second page. Nothing is painted when a margin is not a number.
std::optional<ReportPrint> paintReport(QPainter& painter, const PageGeometry& page,
                                       const QString& leftMargin, const QString& topMargin,
                                       const QFont& font, const QStringList& lines);

} // namespace ktxqz
