// The price list as a web page: "Prices.html" in the program's folder, made
// from the price-list XML through an XSLT style sheet assembled for that
// list, and kept as a cache that the price window shows. Writing a new price
// list removes the page (labdata/pricecache.h), so it is made anew from the
// next list.
//
// The page: the title " Price List"; the services of the list's category
// "Printing" (found ignoring case; without one, the document element's last
// child), except those whose name holds "canvas" in any case, as columns,
// two to a row; each column the service's name (blanks for "_") as a
// heading above a table 475 wide, whose head row holds one header cell per
// "PRESKOVALHEADER" child of the document element and whose rows are the
// service's items, shaded alternately (class "alt", then "normal"), with a
// centred cell for each "size", "price", "Mounting" and "surfaces" and a
// header cell for each "INKJETHEADER" and "CANVASHEADER". Element names are
// compared ignoring case, as the price list's own format does (the lab
// writes "Item", "Size", "Surfaces"), and the document element may have any
// name. The page is XHTML (well-formed XML), UTF-8.
//
// The price list is read without network access and without loading any
// external entity or DTD, and the transformation may read or write no file
// and open no connection.
//
// No widgets; any thread (the XML libraries' handlers are set for the time
// of a read or a build, one at a time; pages are obtained one at a time).
#pragma once

#include <QByteArray>
#include <QString>

namespace PricePage {

// "<program folder>/Prices.html".
QString pageFile();

// Whether the file holds a page: a well-formed document whose root element
// is HTML. A missing, empty, cut-off or foreign file is no page.
bool isUsablePage(const QString &path);

// The page made from the price list's text; empty, with *error saying why,
// when the text is not well-formed XML, its document element has no child,
// or the transformation fails.
QByteArray Build(const QString &priceListXml, QString *error = nullptr);

// The page file for the price list: an existing usable page is kept as it
// is (the list is not read); otherwise the page is made (Build) and written
// whole or not at all (SaveFile::WriteWhole). Returns false with *error
// when there is no usable page afterwards.
struct Outcome {
    bool ok = false;
    bool built = false; // made from the list in this call
    QString error;
};
Outcome Obtain(const QString &path, const QString &priceListXml);

} // namespace PricePage
