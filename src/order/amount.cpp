/*
 * Reads numbers from the start of a text and does decimal arithmetic without binary rounding. The
 * text readers share scan(), which stops at the first character that does not fit, so trailing
 * text is ignored. Amount counts billionths in a 128-bit integer, and sums and products stop at a
 * limit instead of wrapping round. Rounding to cents happens only in roundedToCents() and
 * format().
 */
#include "order/amount.h"

#include <cmath>
#include <limits>

namespace {

struct Leading {
    bool negative = false;
    QStringView whole;    // the digits before the point
    QStringView fraction; // the digits after it
    bool found = false;
};

// Splits "-12.5kg" into negative, whole "12" and fraction "5". The parts are views into the
// caller's text, which must outlive them.
Leading scan(QStringView text)
{
    Leading r;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        r.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    r.whole = text.mid(wholeStart, i - wholeStart);
    if (i < n && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        r.fraction = text.mid(fracStart, i - fracStart);
    }
    // One side of the point is enough: ".5" and "5." count as numbers, while "-" or "." alone do
    // not.
    r.found = !r.whole.isEmpty() || !r.fraction.isEmpty();
    return r;
}

} // namespace

namespace OrderNumbers {

double leadingNumber(QStringView text)
{
    const Leading r = scan(text);
    if (!r.found)
        return 0;
    QString digits = r.whole.isEmpty() ? QStringLiteral("0") : r.whole.toString();
    if (!r.fraction.isEmpty())
        digits += u'.' + r.fraction.toString();
    const double value = digits.toDouble();
    return r.negative ? -value : value;
}

qint64 toWhole(double value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    // Casting a double outside the 64-bit range is undefined, so values from 9.2e18 up, just below
    // 2^63, go straight to the limit.
    if (cut >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (cut <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(cut);
}

qint64 leadingWholeNumber(QStringView text)
{
    const Leading r = scan(text);
    qint64 value = 0;
    for (QChar c : r.whole) {
        // Tested before each digit is added: up to this bound, value * 10 + 9 still fits. Beyond
        // it, a further digit gives the limit on the number's side.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return r.negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (c.unicode() - u'0');
    }
    return r.negative ? -value : value;
}

} // namespace OrderNumbers

namespace {
constexpr int kScale = 9;
constexpr long long kUnit = 1000000000LL; // 10^kScale
// Whole parts beyond 10^20 are cut to it; no price or quantity comes near.
constexpr int kMaxWholeDigits = 20;
// Sums and products stop at +-10^27 (10^36 units): far beyond any order, and
// far enough inside the range of the units that rounding and negation cannot
// overflow.
__extension__ using Units = __int128;
// Written as a product because C++ has no 128-bit integer literals.
constexpr Units kLimit = Units(1000000000000000000LL) * Units(1000000000000000000LL);

Units saturated(Units value) { return value > kLimit ? kLimit : value < -kLimit ? -kLimit : value; }
} // namespace

Amount Amount::fromText(QStringView text)
{
    const Leading r = scan(text);
    Units whole = 0;
    int digits = 0;
    for (QChar c : r.whole) {
        // Leading zeros do not use up the digit allowance. With at most 20 digits counted, the
        // result stays below 10^29 units, well inside kLimit.
        if (digits == 0 && c == u'0')
            continue;
        if (++digits > kMaxWholeDigits)
            break;
        whole = whole * 10 + (c.unicode() - u'0');
    }
    Units fraction = 0;
    // Takes exactly nine places, filling up with zeros and dropping the rest: "1.5" gives
    // 500000000, and "0.0000000019" gives 1.
    for (int i = 0; i < kScale; ++i)
        fraction = fraction * 10 + (i < r.fraction.size() ? r.fraction[i].unicode() - u'0' : 0);
    const Units nanos = whole * kUnit + fraction;
    return Amount(r.negative ? -nanos : nanos);
}

// Widened before the multiplication, which would overflow 64 bits for large values.
Amount Amount::fromWhole(qint64 value) { return Amount(Units(value) * kUnit); }

// Both sides are within +-kLimit (fromText, fromWhole and every result), so
// a sum cannot overflow the units before it is saturated.
Amount Amount::operator+(const Amount &other) const { return Amount(saturated(m_nanos + other.m_nanos)); }

Amount &Amount::operator+=(const Amount &other)
{
    m_nanos = saturated(m_nanos + other.m_nanos);
    return *this;
}

Amount Amount::times(qint64 factor) const
{
    Units product = 0;
    // An amount at the limit times a large factor can exceed even 128 bits. The wrapped product
    // then says nothing about the sign, so it is taken from the operands.
    if (__builtin_mul_overflow(m_nanos, Units(factor), &product))
        product = (m_nanos < 0) != (factor < 0) ? -kLimit : kLimit;
    return Amount(saturated(product));
}

Amount Amount::roundedToCents() const
{
    constexpr long long kPerCent = kUnit / 100;
    const bool negative = m_nanos < 0;
    const Units magnitude = negative ? -m_nanos : m_nanos;
    // Half a cent is added to the magnitude, so halves go away from zero on both sides: 1.005
    // becomes 1.01 and -1.005 becomes -1.01.
    const Units cents = (magnitude + kPerCent / 2) / kPerCent;
    return Amount(negative ? -cents * kPerCent : cents * kPerCent);
}

double Amount::toDouble() const { return double(m_nanos) / double(kUnit); }

QString Amount::format() const
{
    const bool negative = m_nanos < 0;
    Units magnitude = negative ? -m_nanos : m_nanos;
    // Round half away from zero to cents.
    constexpr long long kPerCent = kUnit / 100;
    Units cents = (magnitude + kPerCent / 2) / kPerCent;
    const int fraction = int(cents % 100);
    Units whole = cents / 100;

    QString digits;
    // The loop runs at least once, so a whole part of zero still yields "0".
    do {
        digits.prepend(QChar(u'0' + int(whole % 10)));
        whole /= 10;
    } while (whole > 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: in "1234567" before
        // the 2 and the 5, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits[i];
    }
    QString text = grouped + u'.' + QChar(u'0' + fraction / 10) + QChar(u'0' + fraction % 10);
    // The sign depends on the rounded cents, so -0.004 shows as "0.00" and not "-0.00".
    if (negative && cents != 0)
        text.prepend(u'-');
    return text;
}
