// Helpers for the settings store's tests.
#pragma once

#include "settings/plist.h"

#include <QString>

#include <ostream>

// Readable QStrings in GoogleTest messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace plisttest {

// A compact image of a level, for table-driven expectations:
//   key:type=value;key:dict{...};key:array[...]
// Elements of an array show no key. Line breaks in values show as "\n",
// CRs as "\r".
inline QString describe(plistDict *node)
{
    QString out;
    for (qint64 i = 0; i < node->count(); ++i) {
        const QString key = node->keyAt(i);
        const QString type = node->GetType(key);
        if (!out.isEmpty())
            out += u';';
        if (!node->isArray())
            out += key + u':';
        if (type == QLatin1String("dict") || type == QLatin1String("array")) {
            const bool isArray = type == QLatin1String("array");
            out += type + (isArray ? u'[' : u'{') + describe(node->child(key))
                   + (isArray ? u']' : u'}');
            continue;
        }
        QString value = node->GetValue(key);
        value.replace(u'\n', QLatin1String("\\n")).replace(u'\r', QLatin1String("\\r"));
        out += type + u'=' + value;
    }
    return out;
}

// A document from body lines (the root's entries), with the default header
// and closing lines around them.
inline QByteArray document(const QString &body)
{
    return plist::defaultHeaders().join(u'\n').toUtf8() + '\n' + body.toUtf8()
           + "</dict>\n</plist>\n";
}

// The root's entries of a document in file form, without header and closing.
inline QString body(const plist &doc)
{
    QString out;
    doc.root()->Write(out, 1);
    return out;
}

} // namespace plisttest
