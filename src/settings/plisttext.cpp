/*
 * Turns the text between property-list tags into values and back: numbers, dates, escaped
 * characters, plus key hashing and indentation. On reading, findSpecial locates the characters
 * that need care and decodeEntities resolves references once lines and indentation are dealt with;
 * appendEscaped and appendEscapedData write text so that this path restores it. The integer and
 * real readers share one prefix scanner, and parseDateText builds on them. Apart from constant
 * tables the functions keep no state, so they can be called in any order.
 */
#include "settings/plisttext.h"

#include <QDate>
#include <QTime>

#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>
#include <string>

namespace plisttext {

const TypeWords &typeWords()
{
    // Built on the first call and alive until the program ends, so callers may hold the reference
    // or pointers to its members.
    static const TypeWords words;
    return words;
}

bool isContainerType(QStringView type)
{
    return type.compare(u"dict", Qt::CaseInsensitive) == 0
           || type.compare(u"array", Qt::CaseInsensitive) == 0;
}

// Strings that differ only in letter case, such as "Key" and "KEY", hash alike. An equality test
// paired with this hash has to fold case the same way, or keys it calls equal could land in
// different buckets.
size_t foldedHash(QStringView s) noexcept
{
    size_t h = 1469598103934665603ull;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            // A surrogate pair is joined before folding, because case folding works on the whole
            // character; a lone surrogate is hashed as it stands.
            if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
                ++i;
            }
            c = QChar::toCaseFolded(c);
        }
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Strict: the whole text must be an optional sign and digits, without blanks. Failure returns 0,
// so only ok tells it from a real "0"; ok must not be null.
qint64 parseIndex(QStringView text, bool *ok)
{
    *ok = false;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return 0;
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 passes and 8 fails. The sign is applied last, so the
        // lowest qint64 is refused too.
        if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return 0;
        value = value * 10 + (c - '0');
    }
    *ok = true;
    return negative ? -value : value;
}

namespace {

// The numeric prefix of text as Latin-1 (digits, sign, ".", exponent).
std::string numberPrefix(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= ' ')
        ++i;
    std::string s;
    // Reads 0 past the end, which matches no digit, sign or letter, so the loops below need no
    // bounds checks.
    auto at = [&](qsizetype k) { return k < text.size() ? text[k].unicode() : char16_t(0); };
    auto digit = [](char16_t c) { return c >= '0' && c <= '9'; };
    if (at(i) == '+' || at(i) == '-')
        s += char(at(i++));
    bool any = false;
    while (digit(at(i))) {
        s += char(at(i++));
        any = true;
    }
    if (at(i) == '.') {
        s += '.';
        ++i;
        while (digit(at(i))) {
            s += char(at(i++));
            any = true;
        }
    }
    // A sign or "." alone is no number, while "5." and ".5" are.
    if (!any)
        return std::string();
    // The exponent counts only if a digit follows: "2e+5" is taken whole, "3em" gives "3".
    if (at(i) == 'e' || at(i) == 'E') {
        qsizetype k = i + 1;
        std::string exponent = "e";
        if (at(k) == '+' || at(k) == '-')
            exponent += char(at(k++));
        if (digit(at(k))) {
            while (digit(at(k)))
                exponent += char(at(k++));
            s += exponent;
        }
    }
    return s;
}

} // namespace

double textToDouble(QStringView text)
{
    std::string s = numberPrefix(text);
    if (s.empty())
        return 0.0;
    const char *begin = s.data();
    // std::from_chars accepts a leading "-" but not a "+".
    if (*begin == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

qint64 textToInteger(QStringView text)
{
    std::string s = numberPrefix(text);
    if (s.empty())
        return 0;
    const char *begin = s.data();
    if (*begin == '+')
        ++begin;
    // Plain digits are parsed as an integer to stay exact: 9007199254740993 would become
    // 9007199254740992 as a double. Numbers too large for qint64 fall through to the clamping
    // below; "-3.9" gives -3.
    if (s.find_first_of(".eE") == std::string::npos) {
        qint64 value = 0;
        const auto result = std::from_chars(begin, s.data() + s.size(), value);
        if (result.ec == std::errc())
            return value;
    }
    const double d = std::trunc(textToDouble(text));
    if (std::isnan(d))
        return 0;
    // The literal rounds to 2^63 as a double, one above the largest qint64, so ">=" is needed:
    // casting that value would be undefined.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

QString doubleText(double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 stays "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

QString two(int n) { return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n); }

} // namespace

QString dateText(const QDateTime &value)
{
    // The text carries local clock time, and parseDateText drops the "Z" and reads local time
    // again. The two must change together. Milliseconds are not written.
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-')
           + two(d.day()) + QLatin1Char('T') + two(t.hour()) + QLatin1Char(':') + two(t.minute())
           + QLatin1Char(':') + two(t.second()) + QLatin1Char('Z');
}

QDateTime parseDateText(QStringView text)
{
    QStringView datePart = text;
    QStringView timePart;
    const qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (t >= 0) {
        datePart = text.left(t);
        timePart = text.mid(t + 1);
        if (timePart.endsWith(u'Z', Qt::CaseInsensitive))
            timePart.chop(1);
    }
    const auto fields = datePart.split(u'-');
    auto field = [&fields](qsizetype i) {
        // A missing field becomes an empty view, which parseIndex refuses, so "2024-05" gives an
        // invalid date. Trimming is needed because parseIndex takes no blanks.
        return i < fields.size() ? fields.at(i).trimmed() : QStringView();
    };
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const qint64 year = parseIndex(field(0), &okYear);
    const qint64 month = parseIndex(field(1), &okMonth);
    const qint64 day = parseIndex(field(2), &okDay);
    if (!okYear || !okMonth || !okDay || year < -99999 || year > 99999)
        return QDateTime();
    const QDate date{int(year), int(month), int(day)};
    if (!date.isValid())
        return QDateTime();
    if (timePart.isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    const auto parts = timePart.split(u':');
    auto number = [&parts](qsizetype i) {
        // Missing parts count as 0 and only the leading number matters: "T8" is 08:00:00, and
        // seconds "07.5" are 7.
        return i < parts.size() ? textToInteger(parts.at(i)) : 0;
    };
    // The fields are the wall-clock time of that day. Fields out of range
    // carry over ("T25:00" is 01:00 of the next day, "T-1:00" 23:00 of the
    // day before), counted on the clock, not in elapsed seconds, so a day
    // with a daylight-saving change reads its times as written.
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 total = 0;
    // The builtins return true on overflow. textToInteger clamps huge numbers to the qint64
    // limits, so such an hour field ends here as an invalid date.
    if (__builtin_mul_overflow(number(0), qint64(3600), &hours)
        || __builtin_mul_overflow(number(1), qint64(60), &minutes)
        || __builtin_add_overflow(hours, minutes, &total)
        || __builtin_add_overflow(total, number(2), &total))
        return QDateTime();
    constexpr qint64 secondsPerDay = 86400;
    qint64 days = total / secondsPerDay;
    qint64 seconds = total % secondsPerDay;
    // Division truncates toward zero, so a negative remainder borrows a day: "-1:00" is -3600
    // seconds, giving 0 days and -3600, then -1 day and 82800, which is 23:00.
    if (seconds < 0) {
        seconds += secondsPerDay;
        --days;
    }
    return QDateTime(date.addDays(days), QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)), Qt::LocalTime);
}

namespace {

inline bool isSpecial(char16_t c) noexcept
{
    constexpr quint64 special = (quint64(1) << '&') | (quint64(1) << '<') | (quint64(1) << '>')
                                | (quint64(1) << '\r') | (quint64(1) << '\n');
    // The range test must come first, as shifting a 64-bit value by 64 or more is undefined.
    return c < 64 && ((special >> c) & 1);
}

} // namespace

// Returns the first position in [from, to) holding "&", "<", ">", CR or LF, or to if there is
// none. The vector loop and isSpecial must look for the same five characters.
qsizetype findSpecial(const char16_t *d, qsizetype from, qsizetype to) noexcept
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi16('&');
    const __m128i lt = _mm_set1_epi16('<');
    const __m128i gt = _mm_set1_epi16('>');
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    // Runs only while eight whole units remain, so nothing past to is read; the plain loop below
    // takes the rest.
    for (; i + 8 <= to; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, cr))),
            _mm_cmpeq_epi16(v, lf));
        const int mask = _mm_movemask_epi8(hit);
        // The mask has two bits per UTF-16 unit, hence the halving: a hit in unit 3 sets bits 6
        // and 7, and 6 / 2 is 3.
        if (mask)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < to; ++i) {
        if (isSpecial(d[i]))
            return i;
    }
    return to;
}

void appendIndent(QString &out, qint64 depth)
{
    static const QString tabs(64, QLatin1Char('\t'));
    while (depth > 0) {
        // Depth 150 is appended as 64, 64 and 22 tabs; zero or less adds nothing.
        const qint64 n = std::min<qint64>(depth, tabs.size());
        out += QStringView(tabs).left(n);
        depth -= n;
    }
}

void appendEscaped(QString &out, QStringView text, bool isKey)
{
    const qsizetype n = text.size();
    const char16_t *d = reinterpret_cast<const char16_t *>(text.data());
    qsizetype start = 0;
    for (qsizetype i = findSpecial(d, 0, n); i < n; i = findSpecial(d, i + 1, n)) {
        QStringView replacement;
        switch (d[i]) {
        case u'&': replacement = u"&amp;"; break;
        case u'<': replacement = u"&lt;"; break;
        case u'>': replacement = u"&gt;"; break;
        // A raw CR would be taken for a line break and come back as LF.
        case u'\r': replacement = u"&#13;"; break;
        default: // LF
            // An LF inside a value can stay raw, as the reader joins lines with one. A last LF is
            // escaped because the reader drops a break right before the closing tag, and in a key
            // because the dialect ends a key at its line.
            if (isKey || i == n - 1)
                replacement = u"&#10;";
            break;
        }
        // An LF kept raw leaves start alone, so it is copied with the run around it.
        if (replacement.isEmpty())
            continue;
        out += text.mid(start, i - start);
        out += replacement;
        start = i + 1;
    }
    out += text.mid(start);
}

// White space is escaped as well, since the reader strips it from data before it decodes
// references; written raw, it could be lost.
void appendEscapedData(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\t': out += u"&#9;"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\r': out += u"&#13;"; break;
        case u' ': out += u"&#32;"; break;
        default: out += c; break;
        }
    }
}

QString decodeEntities(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (amp >= 0) {
        out += text.mid(start, amp - start);
        const qsizetype semi = text.indexOf(u';', amp + 1);
        // If nothing decodes, the "&" is kept and scanning resumes right after it, so "a & b" is
        // unchanged. Decoded output is not scanned again: "&amp;lt;" yields "&lt;".
        qsizetype next = amp + 1;
        bool decoded = false;
        // Also covers a missing ";" (-1) and an empty name. At most 11 characters may stand
        // between "&" and ";".
        if (semi > amp + 1 && semi - amp <= 12) {
            const QStringView name = text.mid(amp + 1, semi - amp - 1);
            static const struct { const char16_t *name; char16_t ch; } named[] = {
                {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
            for (const auto &e : named) {
                if (name.compare(QStringView(e.name), Qt::CaseInsensitive) == 0) {
                    out += QChar(e.ch);
                    decoded = true;
                    break;
                }
            }
            if (!decoded && name.size() >= 2 && name[0] == u'#') {
                const bool hex = name[1] == u'x' || name[1] == u'X';
                const QStringView digits = name.mid(hex ? 2 : 1);
                bool ok = !digits.isEmpty();
                char32_t code = 0;
                for (QChar d : digits) {
                    const char16_t u = d.unicode();
                    int v = -1;
                    if (u >= '0' && u <= '9')
                        v = u - '0';
                    else if (hex && u >= 'a' && u <= 'f')
                        v = u - 'a' + 10;
                    else if (hex && u >= 'A' && u <= 'F')
                        v = u - 'A' + 10;
                    if (v < 0) {
                        ok = false;
                        break;
                    }
                    code = code * (hex ? 16 : 10) + char32_t(v);
                    // Checked after each digit, so code cannot wrap around however many digits
                    // follow.
                    if (code > 0x10FFFF) {
                        ok = false;
                        break;
                    }
                }
                // Zero and surrogate codes are not decoded; the reference stays as written.
                if (ok && code != 0 && !QChar::isSurrogate(code)) {
                    out += QStringView(QChar::fromUcs4(code));
                    decoded = true;
                }
            }
        }
        if (decoded) {
            next = semi + 1;
        } else {
            out += u'&';
        }
        start = next;
        amp = text.indexOf(u'&', next);
    }
    out += text.mid(start);
    return out;
}

} // namespace plisttext
