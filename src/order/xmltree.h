// A small element tree read with QXmlStreamReader, for the price list and
// saved orders. Only elements, their attributes and their own text are kept;
// whitespace-only text, comments and processing instructions are dropped.
// No external entity or DTD is ever loaded (QXmlStreamReader resolves none).
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <optional>
#include <vector>

class QIODevice;

struct XmlElement {
    QString name;
    QXmlStreamAttributes attributes;
    // The element's own text pieces (not its children's), whitespace-only
    // pieces left out, joined; empty when it holds none.
    QString text;
    bool hasText = false;
    std::vector<XmlElement> children;

    // The first child whose name equals the given one, ignoring case.
    const XmlElement *child(QStringView name) const;
    QString attribute(QStringView name) const { return attributes.value(name.toString()).toString(); }
};

namespace XmlTree {

// The document element of a well-formed document, or nothing with *error
// set to the parser's message (line and column included).
std::optional<XmlElement> parse(const QByteArray &data, QString *error = nullptr);
std::optional<XmlElement> parse(const QString &text, QString *error = nullptr);
std::optional<XmlElement> parse(QIODevice *device, QString *error = nullptr);

// Elements nested deeper than this are refused as malformed.
constexpr int kMaxDepth = 256;

} // namespace XmlTree
