// Printing of plain text (the server transcript, the run sheet): 9-point
// text, one-inch margins, paragraphs wrapped to the width between the
// margins. A paragraph that does not fit in what is left of a page moves to
// the next page whole; one taller than a whole page is broken across pages
// at line boundaries, so no text is lost and no page is left blank.
//
// The printer and the page-setup dialogs belong to App (DoPrinting,
// DoPageSetup); these functions only lay out and draw, so any paged paint
// device serves (a QPrinter, a QPdfWriter in tests).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace Printing {

// Where one wrapped line of a paragraph goes.
struct Placement {
    int page;      // 0-based
    int paragraph; // index into the paragraphs
    int line;      // index of the line within its paragraph
    double y;      // top of the line on its page
};

// Places the lines of the paragraphs (each given by the heights of its
// wrapped lines, in order) on pages whose text runs from top to bottom.
// A line that ends exactly at bottom stays on its page.
QList<Placement> Paginate(const QList<QList<double>> &paragraphLineHeights, double top,
                          double bottom);

// The text's paragraphs: split at every line ending (CR, LF or CR LF); an
// empty paragraph holds a blank so that it keeps the height of a line.
QStringList Paragraphs(const QString &text);

// Lays the text out on the device and draws it: margins of one inch (the
// device's resolution) on every side, 9-point text. Returns the number of
// pages drawn (0 for an empty text, which draws nothing).
int PrintText(QPagedPaintDevice *device, const QString &text);

} // namespace Printing
