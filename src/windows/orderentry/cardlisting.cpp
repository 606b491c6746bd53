/*
 * Cuts the listing page into names by plain text search and judges the names one by one, with no
 * HTML parser and no shared state. ListingNames narrows the page to its list, each entry to its
 * link and each link to its target through the two marker helpers. It filters nothing by kind or
 * file name: Classify and IsPlainFileName are separate questions for the caller to ask.
 */
#include "windows/orderentry/cardlisting.h"

namespace CardListing {

namespace {

// The text between the first marker and the next one (or the end); empty
// when the text holds no marker.
QString afterFirst(const QString &text, QStringView marker)
{
    const qsizetype start = text.indexOf(marker, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype next = text.indexOf(marker, from, Qt::CaseInsensitive);
    return next < 0 ? text.mid(from) : text.mid(from, next - from);
}

// The text before the first marker, or all of it.
QString beforeFirst(const QString &text, QStringView marker)
{
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive);
    // A missing end marker keeps everything, so a list without "</ul>" still gives its names.
    return at < 0 ? text : text.left(at);
}

} // namespace

QString BaseURL(const QString &website)
{
    const QString site = website.contains(u"http://", Qt::CaseInsensitive) ? afterFirst(website, u"http://")
                                                                          : website;
    return site + QStringLiteral("/Images/GreetingCards/");
}

QStringList ListingNames(const QString &html)
{
    const QString list = beforeFirst(afterFirst(html, u"<ul>"), u"</ul>");
    QStringList names;
    if (list.isEmpty())
        return names;
    qsizetype from = 0;
    while (from <= list.size()) {
        // The piece before the first "<li>" is examined too; it is normally blank and gives no
        // name. The last piece, with no marker after it, runs to the end and leaves the loop.
        qsizetype next = list.indexOf(u"<li>", from, Qt::CaseInsensitive);
        const QString entry = next < 0 ? list.mid(from) : list.mid(from, next - from);
        const QString name = beforeFirst(afterFirst(entry, u"<a href=\""), u"\">");
        if (!name.isEmpty())
            names << name;
        if (next < 0)
            break;
        from = next + 4;
    }
    return names;
}

Kind Classify(const QString &name)
{
    const bool picture = name.contains(u".jpg", Qt::CaseInsensitive) || name.contains(u".png", Qt::CaseInsensitive);
    if (!picture)
        return Kind::Ignored;
    // The picture test comes first: "a.bg.jpg" is a background, but "a.bg.gif" is ignored.
    return name.contains(u".bg.", Qt::CaseInsensitive) ? Kind::Background : Kind::Card;
}

bool IsJpeg(const QString &name) { return name.contains(u".jpg", Qt::CaseInsensitive); }

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace CardListing
