// Text helpers shared by the settings store's reader, writer and typed
// values. Internal to src/settings.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace plisttext {

// The type words, shared so that stored entries share one copy.
struct TypeWords {
    QString string = QStringLiteral("string");
    QString integer = QStringLiteral("integer");
    QString real = QStringLiteral("real");
    QString date = QStringLiteral("date");
    QString data = QStringLiteral("data");
    QString boolean = QStringLiteral("boolean");
    QString dict = QStringLiteral("dict");
    QString array = QStringLiteral("array");
    QString trueText = QStringLiteral("true");
    QString falseText = QStringLiteral("false");
};
const TypeWords &typeWords();

bool isContainerType(QStringView type);

// Key equality and a hash that agrees with it: letter case folded per code
// point, as QString::compare(..., Qt::CaseInsensitive) folds it.
inline bool sameKey(const QString &a, const QString &b) noexcept
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
size_t foldedHash(QStringView s) noexcept;

// "12" -> 12, "-3" -> -3, "+4" -> 4; anything else sets *ok false.
qint64 parseIndex(QStringView text, bool *ok);

// Number reading of the getters: an optional sign, digits, a fraction after
// "." and an exponent, leading blanks skipped and trailing text ignored; no
// number reads as 0. Integers are truncated toward zero.
double textToDouble(QStringView text);
qint64 textToInteger(QStringView text);
// The shortest text that reads back as the same double.
QString doubleText(double value);

// yyyy-MM-ddTHH:mm:ssZ from the local fields (year unpadded).
QString dateText(const QDateTime &value);
// The reverse, fields read as local time; "2024-03-05" alone gives
// midnight. Invalid when the date part names no calendar day.
QDateTime parseDateText(QStringView text);

// The position of the first character in [from, to) that is one of the
// element-text specials: "&", "<", ">", CR or LF; to when there is none.
qsizetype findSpecial(const char16_t *d, qsizetype from, qsizetype to) noexcept;

void appendIndent(QString &out, qint64 depth);
// Appends text escaped for element content: "&", "<", ">" as entities, CR
// as "&#13;"; a key also escapes LF, a value only a final LF (which a line
// break before the closing tag could not carry).
void appendEscaped(QString &out, QStringView text, bool isKey);
// The same for the text of a data value, which the reader takes without
// its lines' indentation: every TAB, LF, CR and blank as a character
// reference too.
void appendEscapedData(QString &out, QStringView text);
// Decodes &lt; &gt; &amp; &quot; &apos; (any letter case) and &#N; / &#xH;;
// an "&" that begins no reference stays.
QString decodeEntities(QStringView text);

} // namespace plisttext
