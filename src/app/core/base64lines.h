// Base64 in lines of 76 characters: the text form of binary values in order
// forms, stored settings and saved orders.
//
// Reading needs no helper: QByteArray::fromBase64() with its default options
// skips every character outside the Base64 alphabet, so line breaks (LF,
// CRLF, CR), tabs and blanks between the characters read as if absent.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Base64Lines {

inline constexpr int kLineLength = 76;

// The bytes as Base64 with padding, in lines of kLineLength characters
// joined by the separator (none after the last line). No bytes, no text.
QByteArray encode(const QByteArray &bytes, QByteArrayView separator = "\n");

} // namespace Base64Lines
