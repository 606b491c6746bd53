/*
 * Packs captions and values into text with one line per field, and unpacks the values by line
 * position. Build turns line breaks inside values into blanks, so Values can split on line feeds
 * and find each field at its index.
 */
#include "windows/profile/dropshipaddress.h"

namespace DropShipAddress {

namespace {

bool isLineBreak(QChar ch)
{
    return ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f' || ch == QChar(0x85)
           || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

QString oneLine(QString value)
{
    for (QChar &ch : value) {
        if (isLineBreak(ch))
            ch = u' ';
    }
    return value;
}

} // namespace

QString Build(const QStringList &captions, const QStringList &values)
{
    QString text;
    // A missing value reads as empty, so its line is still written and later fields keep their
    // positions.
    for (qsizetype i = 0; i < captions.size(); ++i)
        text += captions[i] + QLatin1String(kSeparator) + oneLine(values.value(i)) + u'\n';
    return text;
}

QStringList Values(const QString &text, int count)
{
    QStringList lines = text.split(u'\n');
    // The piece after the final line feed is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList values;
    for (int i = 0; i < count; ++i) {
        QString line = lines.value(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype at = line.indexOf(QLatin1String(kSeparator));
        // Only the first separator counts: "Company:  A:  B" has it at 7, so the value starts at
        // 10 and is "A:  B".
        values << (at < 0 ? QString() : line.mid(at + qsizetype(qstrlen(kSeparator))));
    }
    return values;
}

} // namespace DropShipAddress
