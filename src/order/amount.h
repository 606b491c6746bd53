// Numbers read from order texts, and money amounts.
//
// Quantities and prices arrive as text (order records, the price list). A
// text's number is the decimal number it begins with: leading blanks and
// tabs skipped, an optional sign, digits, an optional decimal point and
// digits; a text that begins with no number reads 0 ("12b" is 12, "$3" is 0).
//
// Amounts are exact decimals (units of 10^-9), so line totals and the
// approximate total add up without binary rounding, and their text does not
// depend on the user's locale: "#,##0.00" always writes "," between groups
// of three digits and "." before exactly two decimals, rounded half away
// from zero. Sums and products saturate at +-10^27 (a quantity that large
// still shows as a huge amount, never as a wrapped-around one).
#pragma once

#include <QString>
#include <QStringView>

namespace OrderNumbers {

// The number the text begins with, 0 when none.
double leadingNumber(QStringView text);
// The whole part of that number (cut toward zero), limited to the range of
// qint64.
qint64 leadingWholeNumber(QStringView text);
// A double cut toward zero and limited to the range of qint64.
qint64 toWhole(double value);

} // namespace OrderNumbers

class Amount {
public:
    Amount() = default;

    // The decimal number the text begins with (digits past the ninth
    // decimal are dropped).
    static Amount fromText(QStringView text);
    static Amount fromWhole(qint64 value);

    Amount operator+(const Amount &other) const;
    Amount &operator+=(const Amount &other);
    Amount times(qint64 factor) const;
    bool operator==(const Amount &other) const { return m_nanos == other.m_nanos; }
    bool isZero() const { return m_nanos == 0; }
    // The amount rounded half away from zero to whole cents, as format()
    // writes it: amounts shown line by line add up to the total shown.
    Amount roundedToCents() const;
    double toDouble() const;

    // "#,##0.00": 1234.5 -> "1,234.50", -0.004 -> "0.00", -5 -> "-5.00".
    QString format() const;

private:
    __extension__ using Units = __int128;
    explicit Amount(Units nanos) : m_nanos(nanos) {}
    Units m_nanos = 0;
};
