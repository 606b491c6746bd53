/*
 * Encodes the bytes as one Base64 run, then cuts it into lines: 100 bytes give 136 characters, in
 * a line of 76 and one of 60.
 */
#include "app/core/base64lines.h"

namespace Base64Lines {

QByteArray encode(const QByteArray &bytes, QByteArrayView separator)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArray lines;
    lines.reserve(base64.size() + (base64.size() / kLineLength + 1) * separator.size());
    for (qsizetype i = 0; i < base64.size(); i += kLineLength) {
        if (i > 0)
            lines.append(separator);
        lines.append(base64.constData() + i, qMin<qsizetype>(kLineLength, base64.size() - i));
    }
    return lines;
}

} // namespace Base64Lines
