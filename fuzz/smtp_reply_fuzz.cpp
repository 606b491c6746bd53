// The mail server's replies as the SMTP client reads them: bytes in pieces
// of any size, whole replies taken after each piece, and the keywords of an
// EHLO reply. Whatever the input: nothing crashes or throws; every reply
// handed out is framed as the reader promises (one code, every line but the
// last continued, no line or reply beyond the limits, its text exactly its
// lines); how the bytes are cut into pieces changes no reply; a reader that
// failed says why and hands out nothing more; and the keywords offered are
// upper case, each once.
#include "fuzzcheck.h"

#include "mail/smtpreply.h"

#include <QStringDecoder>

#include <cstdint>

namespace {

struct Reading {
    QList<SmtpReply> replies;
    bool failed = false;
};

// Feeds the bytes in pieces of the given sizes (cycling), taking every
// whole reply after each piece, as the client does.
Reading read(const QByteArray &bytes, std::initializer_list<qsizetype> pieces)
{
    SmtpReplyReader reader;
    Reading reading;
    qsizetype at = 0;
    for (auto size = pieces.begin(); at < bytes.size(); ++size) {
        if (size == pieces.end())
            size = pieces.begin();
        reader.append(bytes.mid(at, *size));
        at += *size;
        while (std::optional<SmtpReply> reply = reader.take())
            reading.replies << *reply;
    }
    reading.failed = reader.failed();
    FUZZ_CHECK(reading.failed == !reader.error().isEmpty());
    if (reading.failed) {
        reader.append("250 OK\r\n");
        FUZZ_CHECK(!reader.take().has_value());
    }
    return reading;
}

bool sameReply(const SmtpReply &a, const SmtpReply &b)
{
    return a.code == b.code && a.lines == b.lines && a.raw == b.raw;
}

void checkFraming(const SmtpReply &reply)
{
    FUZZ_CHECK(reply.code >= 200 && reply.code <= 599);
    FUZZ_CHECK(!reply.lines.isEmpty() && reply.lines.size() <= SmtpReplyReader::kMaxLines);
    FUZZ_CHECK(reply.raw.endsWith(u'\n'));
    const QStringList raw = reply.raw.chopped(1).split(u'\n');
    FUZZ_CHECK(raw.size() == reply.lines.size());
    const QString code = QString::number(reply.code);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString line = raw[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        FUZZ_CHECK(line.size() < SmtpReplyReader::kMaxLineLength);  // a byte is a character at most
        FUZZ_CHECK(line.startsWith(code));
        const bool last = i + 1 == raw.size();
        if (last)
            FUZZ_CHECK(line.size() == 3 || line[3] == u' ');
        else
            FUZZ_CHECK(line.size() > 3 && line[3] == u'-');
        FUZZ_CHECK(reply.lines[i] == line.mid(4));
        if (i == 0)
            FUZZ_CHECK(reply.firstLine() == line);
    }

    const EhloExtensions offered = EhloExtensions::parse(reply);
    for (const QString &mechanism : offered.authMechanisms) {
        FUZZ_CHECK(!mechanism.isEmpty() && mechanism == mechanism.toUpper());
        FUZZ_CHECK(!mechanism.contains(u' ') && !mechanism.contains(u'='));
        FUZZ_CHECK(offered.authMechanisms.count(mechanism) == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Reading whole = read(bytes, {bytes.size() + 1});
    for (const SmtpReply &reply : whole.replies)
        checkFraming(reply);

    // The same bytes as a network might cut them: the same replies. Read
    // whole, the reader may fail sooner (it holds all of them at once), but
    // never hands out a reply that the pieces did not.
    const Reading cut = read(bytes, {1, 2, 7, 3, 64, 1, 255});
    FUZZ_CHECK(cut.replies.size() >= whole.replies.size());
    for (qsizetype i = 0; i < whole.replies.size(); ++i)
        FUZZ_CHECK(sameReply(cut.replies[i], whole.replies[i]));
    if (!whole.failed) {
        FUZZ_CHECK(!cut.failed);
        FUZZ_CHECK(cut.replies.size() == whole.replies.size());
    }
    for (qsizetype i = whole.replies.size(); i < cut.replies.size(); ++i)
        checkFraming(cut.replies[i]);

    // Nothing is lost or added: the replies and what is still pending are
    // the text received.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);  // only to learn whether it is UTF-8
    Q_UNUSED(decoded);
    if (!whole.failed && !utf8.hasError()) {
        const QString text = QString::fromUtf8(bytes);
        SmtpReplyReader reader;
        reader.append(bytes);
        QString seen;
        while (std::optional<SmtpReply> reply = reader.take())
            seen += reply->raw;
        FUZZ_CHECK(seen + reader.pendingText() == text);
        FUZZ_CHECK(reader.hasPendingBytes() == !reader.pendingText().isEmpty());
    }
    return 0;
}
