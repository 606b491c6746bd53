/*
 * Builds an XmlElement tree from XML held in bytes, text or a device. The parse overloads differ
 * only in how they set up the stream reader; one shared loop then keeps the open elements on a
 * stack and moves each finished one into its parent. A caller gets the whole tree or nothing, and
 * can search it by child name.
 */
#include "order/xmltree.h"

#include <QXmlStreamReader>

const XmlElement *XmlElement::child(QStringView wanted) const
{
    for (const XmlElement &c : children) {
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

namespace {

std::optional<XmlElement> read(QXmlStreamReader &reader, QString *error)
{
    std::vector<XmlElement> open;
    std::optional<XmlElement> root;
    auto fail = [&](const QString &message) -> std::optional<XmlElement> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Tested before the push, so 256 open elements are accepted and the 257th start tag
            // fails.
            if (open.size() >= size_t(XmlTree::kMaxDepth))
                return fail(QStringLiteral("elements nested too deeply at line %1")
                                .arg(reader.lineNumber()));
            XmlElement e;
            e.name = reader.name().toString();
            e.attributes = reader.attributes();
            open.push_back(std::move(e));
            break;
        }
        case QXmlStreamReader::Characters:
            // Each piece is tested by itself, and text after a child joins the earlier text: "a",
            // a child, then "b" gives "ab".
            if (!open.empty() && !reader.isWhitespace()) {
                open.back().text += reader.text();
                open.back().hasText = true;
            }
            break;
        case QXmlStreamReader::EndElement: {
            // The reader reports an end only for a start it has reported, so the stack is not
            // empty here.
            XmlElement done = std::move(open.back());
            open.pop_back();
            if (open.empty())
                root = std::move(done);
            else
                open.back().children.push_back(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    // The loop also ends on a parse error, so this test must come before root is trusted: an error
    // after the closing root tag still yields nothing.
    if (reader.hasError()) {
        // The reader's own sentence ends in a full stop; the place follows it.
        QString why = reader.errorString();
        while (why.endsWith(u'.'))
            why.chop(1);
        return fail(QStringLiteral("%1 (line %2, column %3)")
                        .arg(why)
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber()));
    }
    if (!root)
        return fail(QStringLiteral("no document element"));
    return root;
}

} // namespace

namespace XmlTree {

std::optional<XmlElement> parse(const QByteArray &data, QString *error)
{
    QXmlStreamReader reader(data);
    return read(reader, error);
}

std::optional<XmlElement> parse(const QString &text, QString *error)
{
    QXmlStreamReader reader(text);
    return read(reader, error);
}

std::optional<XmlElement> parse(QIODevice *device, QString *error)
{
    QXmlStreamReader reader(device);
    return read(reader, error);
}

} // namespace XmlTree
