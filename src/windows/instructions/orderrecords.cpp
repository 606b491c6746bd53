/*
 * Converts order texts to list rows and back, and merges or strips greetings and instructions. The
 * functions keep no state and return new strings. OrderText() undoes Rows() for a text whose last
 * record is closed.
 */
#include "windows/instructions/orderrecords.h"

namespace OrderRecords {

QStringList Rows(const QString &orderText)
{
    // split() yields at least one piece even for an empty text, so removeLast() is valid;
    // "A\n---\nB" gives the single row "A\n".
    QStringList rows = orderText.split(kSeparator);
    // The piece after the last separator is not a record.
    rows.removeLast();
    return rows;
}

QString Record(const QString &row) { return row + kSeparator; }

QString OrderText(const QStringList &rows)
{
    QString text;
    for (const QString &row : rows)
        text += Record(row);
    return text;
}

bool HasTypesetting(const QString &record)
{
    const QStringList lines = record.split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(u"Typesetting:", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString FieldText(const QString &details, const QString &typesetting)
{
    if (typesetting.isEmpty())
        return details;
    if (details.endsWith(u'\n'))
        return details + typesetting;
    return details + u'\n' + typesetting;
}

QString DetailsFromField(const QString &fieldText, const QString &typesetting)
{
    QString text = fieldText;
    if (typesetting.isEmpty())
        return text;
    qsizetype found = text.indexOf(typesetting, 0, Qt::CaseInsensitive);
    while (found >= 0) {
        // With "Crop\nHi" and greeting "Hi", found is 5 and start 4, so three characters go and
        // "Crop" remains.
        const qsizetype start = found > 0 && text.at(found - 1) == u'\n' ? found - 1 : found;
        text.remove(start, found + typesetting.size() - start);
        found = text.indexOf(typesetting, start, Qt::CaseInsensitive);
    }
    return text;
}

QString WithInstructions(const QString &details, const QString &instructions)
{
    QString block = instructions;
    // Chopped before the check below, so a block already at the end of details without its line
    // end is still recognised and not added twice.
    while (block.endsWith(u'\n'))
        block.chop(1);
    if (block.isEmpty() || details.contains(block))
        return details;
    if (details.isEmpty() || details.endsWith(u'\n'))
        return details + block;
    return details + u'\n' + block;
}

} // namespace OrderRecords
