/*
 * Turns a price list in XML into an HTML page by writing an XSLT style sheet to suit that list and
 * applying it. Obtain keeps a usable page that is already on disk; otherwise Build parses the
 * list, assembleStyleSheet writes the sheet from the elements it finds, transform applies it, and
 * Obtain saves the bytes. Along this path an empty string or byte array means failure, and the
 * reason travels back through the error pointer. The libxml2 and libxslt calls run while Build
 * holds an XmlGuard, whose lock is separate from the one Obtain holds around check, build and
 * save.
 */
#include "windows/aux/pricepage.h"

#include "app/core/programinfo.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <memory>

Q_LOGGING_CATEGORY(lcPricePage, "lumbrel.aux.pricepage")

namespace PricePage {

namespace {

// ---- the XML libraries, kept from the network and the file system ----------------

// Collects the libraries' messages instead of printing them, and refuses
// every external entity, DTD or style sheet that a document asks for, for
// as long as it lives.
// libxml2's error handler is the calling thread's, but its entity loader
// and libxslt's error handler are the process's: one guard at a time.
QMutex &xmlLibraries()
{
    // Made on first use, which the language keeps free of races between threads.
    static QMutex mutex;
    return mutex;
}

class XmlGuard {
public:
    // The lock is taken in the initialiser list, before any handler is replaced, so the loader
    // saved here is never another guard's.
    XmlGuard()
        : m_hold(&xmlLibraries())
    {
        m_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(refuse);
        xmlSetGenericErrorFunc(this, collect);
        xsltSetGenericErrorFunc(this, collect);
    }
    // The body runs before m_hold is destroyed, so the handlers are put back while the lock is
    // still held. A null function restores a library's default handler.
    ~XmlGuard()
    {
        xmlSetExternalEntityLoader(m_previousLoader);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    XmlGuard(const XmlGuard &) = delete;
    // The mutex is not recursive: a second guard on the same thread would wait for itself for
    // ever.
    QMutexLocker<QMutex> m_hold;
    XmlGuard &operator=(const XmlGuard &) = delete;

    // The collected messages, one line each.
    QString messages() const { return m_messages.trimmed(); }

private:
    static xmlParserInputPtr refuse(const char *url, const char *, xmlParserCtxtPtr)
    {
        qCDebug(lcPricePage) << "refused to load" << (url ? url : "an entity");
        // A null input tells libxml2 that there is nothing to load.
        return nullptr;
    }
    // Static because the libraries call it as a plain C function; context is the guard that the
    // constructor registered. A message may come in several pieces, so they are appended as they
    // are.
    static void collect(void *context, const char *format, ...)
    {
        char line[1024];
        va_list args;
        va_start(args, format);
        // Cuts a piece off at 1023 bytes and the closing zero rather than running past the buffer.
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        static_cast<XmlGuard *>(context)->m_messages += QString::fromUtf8(line);
    }

    xmlExternalEntityLoader m_previousLoader;
    QString m_messages;
};

// This and the next three let unique_ptr release library objects with the matching free function,
// on early returns as well.
struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
// Frees the document the sheet was made from too, which is why transform gives up its own hold on
// it.
struct StylesheetFree {
    void operator()(xsltStylesheet *sheet) const { xsltFreeStylesheet(sheet); }
};
struct ContextFree {
    void operator()(xsltTransformContext *context) const { xsltFreeTransformContext(context); }
};
struct SecurityFree {
    void operator()(xsltSecurityPrefs *prefs) const { xsltFreeSecurityPrefs(prefs); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parsing: no network, no DTD loaded, entities left unexpanded, and
// whitespace-only text dropped.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

Doc parse(const QByteArray &utf8, const char *name)
{
    // The encoding given here overrides the one the text declares. Callers pass text converted to
    // UTF-8, so a declaration naming something else no longer fits. Malformed input gives null.
    return Doc(xmlReadMemory(utf8.constData(), int(utf8.size()), name, "UTF-8", kParseOptions));
}

QString nameOf(const xmlNode *node) { return QString::fromUtf8(reinterpret_cast<const char *>(node->name)); }

// Skips text and comments, so that a position in this list, plus one, is the position XPath counts
// with "*". MakeApplyTemplates relies on that.
QList<xmlNode *> elementChildren(xmlNode *node)
{
    QList<xmlNode *> children;
    for (xmlNode *child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children << child;
    return children;
}

// ---- the style sheet ---------------------------------------------------------------

// An XPath step that matches an element by its name ignoring case.
QString named(const char *lowerName)
{
    // The argument must be lower case, as only the document's name is folded: "size" matches Size
    // and SIZE. Folding covers A to Z alone. The expression uses single quotes because it is
    // placed inside double-quoted attributes.
    return QStringLiteral("*[translate(local-name(),'ABCDEFGHIJKLMNOPQRSTUVWXYZ',"
                          "'abcdefghijklmnopqrstuvwxyz')='%1']")
        .arg(QLatin1String(lowerName));
}

QString head()
{
    // The text ends inside an open table row, which tail() closes. The output method is xml
    // although the page is HTML: every tag is then closed, and isUsablePage can read the page with
    // an XML reader.
    return QStringLiteral(R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>
<xsl:strip-space elements="*"/>
<xsl:template match="/">
<HTML>
<HEAD>
<META http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
<TITLE> Price List</TITLE>
<style type="text/css">
body { color: #000000; font-style: normal; font-size: 12px; font-family: Georgia, Times New Roman, Times, serif; }
tr.alt { background: #F5FAFA; color: #797268; }
a { color: #c75f3e; }
table { padding: 0; margin: 0; border-collapse: collapse; }
th { color: #FFFFFF; font-style: normal; font-size: 12px; font-family: Georgia, Times New Roman, Times, serif; border-left: 1px solid #C1DAD7; border-right: 1px solid #C1DAD7; border-bottom: 1px solid #C1DAD7; border-top: 1px solid #C1DAD7; letter-spacing: 2px; text-align: left; padding: 6px 6px 6px 12px; background: #000000; }
td { border-right: 1px solid #C1DAD7; border-bottom: 1px solid #C1DAD7; padding: 6px 6px 6px 12px; color: #000000; font-style: normal; font-size: 12px; font-family: Georgia, Times New Roman, Times, serif; }
td.center { text-align: center; }
td.right { text-align: right; }
td.alt { background: #F5FAFA; color: #000000; }
tr.alt th { border-left: 1px solid #C1DAD7; border-top: 0; color: #000000; font-style: normal; font-size: 12px; font-family: Georgia, Times New Roman, Times, serif; }
tbody th { font: bold 12px Arial, Helvetica, sans-serif; border-left: 1px solid #C1DAD7; border-top: 0; }
thead th { text-align: center; }
thead th:first-child { text-align: left; }
</style>
</HEAD>
<BODY>
<table width="500"><tr>)");
}

QString tail()
{
    QString text = QStringLiteral("</tr></table>\n</BODY>\n</HTML>\n</xsl:template>\n");
    // Adds a template that turns one kind of element into a centred cell; a "th" also gets
    // scope="col". An element without a template falls to XSLT's built-in rule, which passes on
    // its text without a cell.
    auto cell = [&text](const char *name, const char *element) {
        text += QStringLiteral("<xsl:template match=\"%1\"><%2 valign=\"top\" class=\"center\"%3>"
                               "<xsl:apply-templates/></%2></xsl:template>\n")
                    .arg(named(name), QLatin1String(element),
                         QLatin1String(qstrcmp(element, "th") == 0 ? " scope=\"col\"" : ""));
    };
    cell("size", "td");
    cell("preskovalheader", "th");
    cell("inkjetheader", "th");
    cell("price", "td");
    cell("canvasheader", "th");
    cell("mounting", "td");
    cell("surfaces", "td");
    // Every child of a service is one of its items: a row, shaded on the
    // odd ones.
    text += QStringLiteral(
        "<xsl:template match=\"*\" mode=\"item\"><tr><xsl:attribute name=\"class\"><xsl:choose>"
        "<xsl:when test=\"position() mod 2 = 1\">alt</xsl:when><xsl:otherwise>normal</xsl:otherwise>"
        "</xsl:choose></xsl:attribute><xsl:apply-templates/></tr></xsl:template>\n");
    text += QStringLiteral("<xsl:template match=\"text()\"><xsl:value-of select=\".\"/></xsl:template>\n");
    text += QStringLiteral("</xsl:stylesheet>");
    return text;
}

// A column's heading: opens its cell of the current row.
QString MakeStyleSheetHeader(const QString &service)
{
    // An element name cannot hold a space, so "Fine_Art" is shown as "Fine Art". The cell opened
    // here is closed by MakeApplyTemplates, which must follow.
    QString shown = service;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return QStringLiteral("<td valign=\"top\"><h3>%1</h3>\n").arg(shown.toHtmlEscaped());
}

// A column's table: the header cells, then the service's items. The
// category and the service are addressed by their places among the
// elements, so that no name of the list becomes part of an expression.
QString MakeApplyTemplates(qsizetype category, qsizetype service, const char *header, const char *width)
{
    return QStringLiteral("<table id=\"table\" width=\"%1\" class=\"sample\"><thead><tr>"
                          "<xsl:apply-templates select=\"/*/%2\"/></tr></thead>"
                          "<xsl:apply-templates select=\"/*/*[%3]/*[%4]/*\" mode=\"item\"/></table></td>\n")
        .arg(QLatin1String(width), named(header))
        .arg(category + 1)
        .arg(service + 1);
}

// Closes the current row with its table and opens new ones, so the tags opened by head() and
// closed by tail() stay balanced.
QString MakeRowSeparator() { return QStringLiteral("</tr></table><table><tr>"); }

// The category: the document element's child named "Printing" (ignoring
// case), else its last child; null when it has none.
xmlNode *FindCategoryNode(const QList<xmlNode *> &rootChildren, const QString &name, qsizetype *index)
{
    // The first match wins, and its index is handed back because the style sheet addresses the
    // category by position.
    for (qsizetype i = 0; i < rootChildren.size(); ++i) {
        if (nameOf(rootChildren[i]).compare(name, Qt::CaseInsensitive) == 0) {
            *index = i;
            return rootChildren[i];
        }
    }
    *index = rootChildren.size() - 1;
    // Without children the index is -1 and must not be used.
    return rootChildren.isEmpty() ? nullptr : rootChildren.last();
}

QString assembleStyleSheet(xmlNode *root, QString *error)
{
    const QList<xmlNode *> rootChildren = elementChildren(root);
    qsizetype categoryIndex = -1;
    xmlNode *category = FindCategoryNode(rootChildren, QStringLiteral("Printing"), &categoryIndex);
    if (!category) {
        *error = QStringLiteral("the price list holds no services");
        return QString();
    }
    QString sheet = head();
    int columns = 0;
    const QList<xmlNode *> services = elementChildren(category);
    for (qsizetype i = 0; i < services.size(); ++i) {
        const QString service = nameOf(services[i]);
        // A skipped service still counts in i, as it does in the document. With A, CanvasB and C,
        // the last is addressed as *[3] although it is the second column.
        if (service.contains(QLatin1String("canvas"), Qt::CaseInsensitive))
            continue;
        sheet += MakeStyleSheetHeader(service);
        sheet += MakeApplyTemplates(categoryIndex, i, "preskovalheader", "475");
        // Two columns make a row: three services give a row of two and then a row of one.
        if (++columns == 2) {
            sheet += MakeRowSeparator();
            columns = 0;
        }
    }
    sheet += MakeRowSeparator();
    sheet += tail();
    return sheet;
}

QByteArray transform(xmlDoc *prices, const QString &styleSheet, QString *error)
{
    Doc sheetDoc = parse(styleSheet.toUtf8(), "prices.xsl");
    if (!sheetDoc) {
        *error = QStringLiteral("the page's style sheet does not parse");
        return QByteArray();
    }
    // Takes over the document only on success. Releasing sheetDoc before the test would leak it on
    // failure; not releasing it after success would free it twice.
    std::unique_ptr<xsltStylesheet, StylesheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
    if (!sheet) {
        *error = QStringLiteral("the page's style sheet is not usable");
        return QByteArray();
    }
    sheetDoc.release(); // the style sheet owns it now

    // Declared before the context, which refers to it and to the sheet. Destruction runs in
    // reverse, so the context goes first.
    std::unique_ptr<xsltSecurityPrefs, SecurityFree> security(xsltNewSecurityPrefs());
    // Forbids the sheet to read or write files, create directories or use the network while it
    // runs.
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(security.get(), option, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, ContextFree> context(xsltNewTransformContext(sheet.get(), prices));
    if (!context || xsltSetCtxtSecurityPrefs(security.get(), context.get()) != 0) {
        *error = QStringLiteral("the transformation could not be prepared");
        return QByteArray();
    }
    Doc result(xsltApplyStylesheetUser(sheet.get(), prices, nullptr, nullptr, nullptr, context.get()));
    // A tree can come back even though the run was stopped or hit an error, so the state is tested
    // as well.
    if (!result || context->state != XSLT_STATE_OK) {
        *error = QStringLiteral("the transformation failed");
        return QByteArray();
    }
    xmlChar *bytes = nullptr;
    int length = 0;
    // An empty result counts as success for the library but leaves bytes null, hence the second
    // test.
    if (xsltSaveResultToString(&bytes, &length, result.get(), sheet.get()) != 0 || !bytes) {
        *error = QStringLiteral("the page could not be written out");
        return QByteArray();
    }
    // Copies the text, so the library's buffer can be freed with xmlFree, the counterpart of its
    // allocator.
    QByteArray page(reinterpret_cast<const char *>(bytes), length);
    xmlFree(bytes);
    return page;
}

} // namespace

QString pageFile() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("Prices.html")); }

// Accepts a file only if it is well-formed to the end and its root is html in any case. A page cut
// off half-way fails and is built again.
bool isUsablePage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    bool rootIsHtml = false;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        // readNext comes first in the condition because it must run on every pass; with the
        // operands swapped the loop would stop advancing after the root.
        if (xml.readNext() == QXmlStreamReader::StartElement && !sawRoot) {
            sawRoot = true;
            rootIsHtml = xml.name().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
        }
    }
    return rootIsHtml && !xml.hasError();
}

QByteArray Build(const QString &priceListXml, QString *error)
{
    QString why;
    QByteArray page;
    {
        // Declared before the document, so the tree is freed while the guard still holds the
        // libraries.
        XmlGuard guard;
        Doc prices = parse(priceListXml.toUtf8(), "prices.xml");
        xmlNode *root = prices ? xmlDocGetRootElement(prices.get()) : nullptr;
        if (!root) {
            why = QStringLiteral("the price list is not well-formed XML");
        } else {
            const QString sheet = assembleStyleSheet(root, &why);
            if (!sheet.isEmpty())
                page = transform(prices.get(), sheet, &why);
        }
        // Read inside the block, since the messages go with the guard.
        if (page.isEmpty() && !guard.messages().isEmpty())
            qCDebug(lcPricePage) << guard.messages();
    }
    // The caller may pass no error pointer; the helpers write to the local string instead, so they
    // need no test. On success *error is left alone.
    if (page.isEmpty() && error)
        *error = why;
    return page;
}

Outcome Obtain(const QString &path, const QString &priceListXml)
{
    // One writer: two windows opening at once make the page once, the later
    // finding it made.
    static QMutex writer;
    // Build takes the libraries' lock while this one is held. Code taking the two in the opposite
    // order could deadlock.
    const QMutexLocker hold(&writer);
    Outcome outcome;
    // A usable page is returned as it stands, without looking at priceListXml.
    if (isUsablePage(path)) {
        outcome.ok = true;
        return outcome;
    }
    const QByteArray page = Build(priceListXml, &outcome.error);
    if (page.isEmpty())
        return outcome;
    const SaveFile::Outcome saved = SaveFile::WriteWhole(path, page);
    if (!saved.ok) {
        // Both values go in with one arg call, so a "%2" within the path is not taken for a place
        // marker.
        outcome.error = QStringLiteral("\"%1\" could not be written (%2)").arg(QDir::toNativeSeparators(path), saved.reason);
        return outcome;
    }
    outcome.ok = true;
    // Set only here, which tells a page made by this call from one found on disk.
    outcome.built = true;
    return outcome;
}

} // namespace PricePage
