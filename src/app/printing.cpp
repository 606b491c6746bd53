/*
 * Prints text in two passes: measure everything, then draw. PrintText() lays each paragraph out
 * and collects its line heights, Paginate() turns these bare numbers into a page and a y for each
 * line, and the same layouts are then drawn at those places. The layouts must outlive the
 * pagination, as a Placement refers to them by index only.
 */
#include "app/printing.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <vector>

namespace Printing {

QList<Placement> Paginate(const QList<QList<double>> &paragraphLineHeights, double top, double bottom)
{
    QList<Placement> placements;
    int page = 0;
    double y = top;
    bool pageUsed = false;
    auto newPage = [&] {
        ++page;
        y = top;
        pageUsed = false;
    };
    for (int p = 0; p < paragraphLineHeights.size(); ++p) {
        const QList<double> &lines = paragraphLineHeights[p];
        double height = 0;
        for (double h : lines)
            height += h;
        // A paragraph that does not fit in what is left starts a new page,
        // unless the page is still empty (a new one would fit no more).
        if (pageUsed && y + height > bottom)
            newPage();
        // With top 0, bottom 100 and three lines of 40, the lines go to 0 and 40; the third would
        // end at 120, so it opens the next page at 0. A line taller than a page is still placed,
        // because an unused page is never left.
        for (int l = 0; l < lines.size(); ++l) {
            if (pageUsed && y + lines[l] > bottom)
                newPage();
            placements.append({page, p, l, y});
            y += lines[l];
            pageUsed = true;
        }
    }
    return placements;
}

QStringList Paragraphs(const QString &text)
{
    // CR LF comes first in the pattern, else it would count as two endings and add an empty
    // paragraph.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList paragraphs = text.split(lineEnd);
    for (QString &paragraph : paragraphs) {
        if (paragraph.isEmpty())
            paragraph = QStringLiteral(" ");
    }
    return paragraphs;
}

int PrintText(QPagedPaintDevice *device, const QString &text)
{
    if (text.isEmpty())
        return 0;
    const double marginX = device->logicalDpiX();
    const double marginY = device->logicalDpiY();
    const double width = device->width() - 2 * marginX;
    const double top = marginY;
    const double bottom = device->height() - marginY;

    QFont font;
    font.setPointSizeF(9);

    // Lay every paragraph out at the printable width, in the device's
    // resolution.
    const QStringList paragraphs = Paragraphs(text);
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<QList<double>> heights;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : paragraphs) {
        // Given the device, the layout measures the font at its resolution: 9 points at 1200 dpi
        // are 150 units.
        auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
        layout->setTextOption(option);
        QList<double> lineHeights;
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(qMax(1.0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
            lineHeights.append(line.height());
        }
        layout->endLayout();
        heights.append(lineHeights);
        layouts.push_back(std::move(layout));
    }

    const QList<Placement> placements = Paginate(heights, top, bottom);
    QPainter painter(device);
    int page = 0;
    for (const Placement &place : placements) {
        // The painter starts on page 0, and Paginate() puts at least one line on each page, so one
        // newPage() per change keeps the two in step.
        if (place.page != page) {
            device->newPage();
            page = place.page;
        }
        const QTextLine line = layouts[size_t(place.paragraph)]->lineAt(place.line);
        // draw() adds the line's own y within its paragraph, so that is taken off first: a line at
        // 80 in its layout, placed at 0, gets the offset -80.
        line.draw(&painter, QPointF(marginX, int(place.y) - line.y()));
    }
    painter.end();
    return placements.isEmpty() ? 0 : page + 1;
}

} // namespace Printing
