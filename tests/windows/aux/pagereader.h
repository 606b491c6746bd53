// Reads a price page back into what the customer sees of it: its top-level
// tables (rows of columns), and per column its heading, header cells and
// item rows with their cells.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// Walks a price page as XML, token by token, and sorts what it finds into plain structs by where
// each element sits. A stack of the open elements' lower-case names decides what a tag means: the
// same td is a column of a top-level table or a cell of an item row, depending on its ancestors.
// Data is added to the last table, column or row, so document order carries the structure.
struct PageRow {
    QString cls;
    QStringList cells; // texts of the row's cells, in order
    QStringList kinds; // "td" or "th" per cell
    QString loose;     // text of the row outside any cell
};

struct PageColumn {
    QString heading;
    QStringList headers;
    QList<PageRow> rows;
    QString width;
};

struct Page {
    bool parsed = false;
    QString title;
    QList<int> tableColumns; // columns of each top-level table, in order
    QList<PageColumn> columns;
    QString firstTableWidth;
};

inline Page readPage(const QByteArray &html)
{
    Page page;
    QXmlStreamReader xml(html);
    // Names of the elements open around the current token, outermost first. An element is pushed
    // after it has been handled, so the checks see its ancestors and not itself.
    QStringList stack;
    auto endsWith = [&stack](std::initializer_list<const char *> tail) {
        if (stack.size() < qsizetype(tail.size()))
            return false;
        qsizetype i = stack.size() - qsizetype(tail.size());
        for (const char *name : tail)
            if (stack[i++] != QLatin1String(name))
                return false;
        return true;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString().toLower();
            if (name == u"title") {
                // readElementText consumes the end tag too, so the element must skip the push
                // below; otherwise its name would stay on the stack with no EndElement left to
                // remove it.
                page.title = xml.readElementText();
                continue;
            }
            if (name == u"table" && endsWith({"body"})) {
                if (page.tableColumns.isEmpty())
                    page.firstTableWidth = xml.attributes().value("width").toString();
                page.tableColumns << 0;
            } else if (name == u"td" && endsWith({"body", "table", "tr"})) {
                ++page.tableColumns.last();
                page.columns << PageColumn();
            } else if (name == u"h3" && endsWith({"body", "table", "tr", "td"})) {
                page.columns.last().heading = xml.readElementText();
                continue;
            } else if (name == u"table" && endsWith({"tr", "td"})) {
                page.columns.last().width = xml.attributes().value("width").toString();
            } else if (name == u"th" && endsWith({"td", "table", "thead", "tr"})) {
                page.columns.last().headers << xml.readElementText();
                continue;
            } else if (name == u"tr" && endsWith({"td", "table"})) {
                page.columns.last().rows << PageRow{xml.attributes().value("class").toString(), {}, {}, {}};
            } else if ((name == u"td" || name == u"th") && endsWith({"td", "table", "tr"}) && stack.size() >= 6) {
                // An outer td has body, table, tr above it and went to an earlier branch. An item
                // cell has at least body, table, tr, td, table, tr above it, which makes the six
                // names asked for.
                PageRow &row = page.columns.last().rows.last();
                row.kinds << name;
                row.cells << xml.readElementText(QXmlStreamReader::IncludeChildElements);
                continue;
            }
            stack << name;
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        } else if (token == QXmlStreamReader::Characters && endsWith({"td", "table", "tr"}) && stack.size() >= 6
                   && !page.columns.isEmpty() && !page.columns.last().rows.isEmpty()) {
            // Cell text was already consumed with its cell, so what arrives here stands directly
            // in the row.
            page.columns.last().rows.last().loose += xml.text();
        }
    }
    // A parse error also ends the loop, and what was gathered before it stays in the page, so
    // parsed is what tells a whole page from a cut-off one.
    page.parsed = !xml.hasError();
    return page;
}
