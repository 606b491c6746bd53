// The reader works through the text once, element by element. The dialect
// puts one element on a line, and a value whose closing tag is not on its
// opening line spans lines: its lines are joined with "\n" (data lines
// without a separator, their indentation dropped). Between elements, blanks,
// control characters, comments and processing instructions are skipped, so
// the layouts other property-list tools write read as well.
#include "settings/plistreader.h"

#include "settings/plistdict.h"
#include "settings/plisttext.h"

#include <memory>
#include <vector>

using namespace plisttext;

namespace {

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

QString typeWordFor(QStringView name)
{
    const TypeWords &w = typeWords();
    for (const QString *known : {&w.string, &w.integer, &w.real, &w.date, &w.data, &w.dict,
                                 &w.array}) {
        if (name == QStringView(*known))
            return *known;
    }
    return name.toString();
}

QStringView stripLeadingBlanks(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= ' ')
        ++i;
    return s.mid(i);
}

// A data line without its indentation: XML white space only, so that a
// control character the value holds stays.
QStringView stripIndentation(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
        ++i;
    return s.mid(i);
}

} // namespace

qsizetype PlistReader::lineEnd(qsizetype from) const
{
    const qsizetype n = m_s.size();
    const QChar *d = m_s.data();
    while (from < n && !isLineBreak(d[from]))
        ++from;
    return from;
}

qsizetype PlistReader::afterLineEnd(qsizetype eol) const
{
    if (eol < m_s.size() && m_s[eol] == u'\r' && eol + 1 < m_s.size() && m_s[eol + 1] == u'\n')
        return eol + 2;
    return eol < m_s.size() ? eol + 1 : eol;
}

bool PlistReader::scanHeader(QStringList &headers)
{
    while (m_p < m_s.size()) {
        const qsizetype eol = lineEnd(m_p);
        const QStringView line = m_s.mid(m_p, eol - m_p);
        m_p = afterLineEnd(eol);
        if (line.compare(u"<dict>", Qt::CaseInsensitive) == 0) {
            headers << line.toString();
            return true;
        }
        if (line.compare(u"<dict/>", Qt::CaseInsensitive) == 0) {
            headers << QStringLiteral("<dict>");
            m_emptyRoot = true;
            return true;
        }
        headers << line.toString();
    }
    return false;
}

void PlistReader::skipBlanks()
{
    const qsizetype n = m_s.size();
    const QChar *d = m_s.data();
    while (m_p < n && d[m_p].unicode() <= ' ')
        ++m_p;
}

// Skips a comment, processing instruction or declaration at the position.
bool PlistReader::skipMarkup()
{
    const QStringView rest = m_s.mid(m_p);
    QStringView end;
    if (rest.startsWith(u"<!--"))
        end = u"-->";
    else if (rest.startsWith(u"<?"))
        end = u"?>";
    else if (rest.startsWith(u"<!"))
        end = u">";
    else
        return false;
    const qsizetype at = m_s.indexOf(end, m_p + 2);
    m_p = at < 0 ? m_s.size() : at + end.size();
    return true;
}

// The position of "</name>" (letter case ignored) in [from, to), or -1.
qsizetype PlistReader::findClosing(QStringView name, qsizetype from, qsizetype to) const
{
    const QStringView line = m_s.mid(from, to - from);
    qsizetype at = line.indexOf(u"</");
    while (at >= 0) {
        const qsizetype nameEnd = at + 2 + name.size();
        if (nameEnd < line.size() && line[nameEnd] == u'>'
            && line.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
            return from + at;
        }
        at = line.indexOf(u"</", at + 2);
    }
    return -1;
}

// Whether s[at..] is "</name>" (letter case ignored).
bool PlistReader::closingAt(QStringView name, qsizetype at) const
{
    const qsizetype nameEnd = at + 2 + name.size();
    return nameEnd < m_s.size() && m_s[at + 1] == u'/' && m_s[nameEnd] == u'>'
           && m_s.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// Joins the lines of a value that spans lines: "\n" between them (nothing
// for data, whose lines also lose their indentation); a line break right
// before the closing tag ends the last line and adds nothing.
QString PlistReader::joinLines(QStringView text, bool isData)
{
    QString collected;
    collected.reserve(text.size());
    qsizetype start = 0;
    bool first = true;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && !isLineBreak(text[end]))
            ++end;
        const QStringView part = text.mid(start, end - start);
        const bool last = end >= n;
        if (!(last && part.isEmpty() && !first)) {
            if (isData) {
                collected += stripIndentation(part);
            } else {
                if (!first)
                    collected += u'\n';
                collected += part;
            }
        }
        first = false;
        if (last)
            break;
        start = end + ((text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1);
    }
    return decodeEntities(collected);
}

// Reads a scalar's text after its opening tag, through its closing tag.
QString PlistReader::readScalar(QStringView name, bool isData)
{
    const qsizetype closingSize = name.size() + 3;
    if (m_exact) {
        const qsizetype lt = m_s.indexOf(u'<', m_p);
        if (lt >= 0 && closingAt(name, lt)) {
            const QStringView text = m_s.mid(m_p, lt - m_p);
            m_p = lt + closingSize;
            if (!isData)
                return decodeEntities(text);
            QString packed;
            for (const QChar c : text)
                if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                    packed += c;
            return decodeEntities(packed);
        }
    }
    // The usual case: the next "<" starts the closing tag.
    const char16_t *d = reinterpret_cast<const char16_t *>(m_s.data());
    const qsizetype n = m_s.size();
    bool breaks = false;
    bool references = false;
    qsizetype lt = findSpecial(d, m_p, n);
    while (lt < n && d[lt] != u'<') {
        if (d[lt] == u'&')
            references = true;
        else if (d[lt] != u'>')
            breaks = true;
        lt = findSpecial(d, lt + 1, n);
    }
    if (lt < n && closingAt(name, lt)) {
        QStringView text = m_s.mid(m_p, lt - m_p);
        m_p = lt + closingSize;
        if (breaks)
            return joinLines(text, isData);
        if (isData)
            text = stripIndentation(text);
        return references ? decodeEntities(text) : text.toString();
    }

    // Anything else goes line by line: the closing tag ends the value on
    // the first line that holds it.
    qsizetype eol = lineEnd(m_p);
    qsizetype close = findClosing(name, m_p, eol);
    if (close >= 0) {
        QStringView text = m_s.mid(m_p, close - m_p);
        m_p = close + closingSize;
        return decodeEntities(isData ? stripIndentation(text) : text);
    }

    QString collected;
    bool first = true;
    auto addPart = [&](QStringView part) {
        if (isData) {
            collected += stripIndentation(part);
            return;
        }
        if (!first)
            collected += u'\n';
        collected += part;
        first = false;
    };
    addPart(m_s.mid(m_p, eol - m_p));
    m_p = afterLineEnd(eol);
    while (m_p < m_s.size()) {
        eol = lineEnd(m_p);
        close = findClosing(name, m_p, eol);
        if (close >= 0) {
            if (close > m_p)
                addPart(m_s.mid(m_p, close - m_p));
            m_p = close + closingSize;
            return decodeEntities(collected);
        }
        addPart(m_s.mid(m_p, eol - m_p));
        m_p = afterLineEnd(eol);
    }
    return decodeEntities(collected); // the file ended inside the value
}

bool PlistReader::readTrailer()
{
    for (;;) {
        skipBlanks();
        if (m_p >= m_s.size())
            return false;
        if (skipMarkup())
            continue;
        const QStringView rest = m_s.mid(m_p);
        if (!rest.startsWith(u"</plist", Qt::CaseInsensitive))
            return false;
        const QStringView tail = stripLeadingBlanks(rest.mid(7));
        return tail.startsWith(u'>');
    }
}

bool PlistReader::readBody(plistDict *root)
{
    if (m_emptyRoot)
        return readTrailer();

    struct Frame {
        plistDict *node;
        QString key;
        bool hasKey = false;
    };
    std::vector<Frame> stack;
    stack.push_back({root, QString(), false});
    // Values that have no key in a dict are read into nodes of their own and
    // dropped with them at the end.
    std::vector<std::unique_ptr<plistDict>> dropped;
    const TypeWords &w = typeWords();
    const qsizetype n = m_s.size();

    while (!stack.empty()) {
        skipBlanks();
        if (m_p >= n)
            return false;
        if (m_s[m_p] != u'<') {
            // Stray text between elements.
            const qsizetype next = m_s.indexOf(u'<', m_p);
            m_p = next < 0 ? n : next;
            continue;
        }
        if (skipMarkup())
            continue;

        qsizetype gt = m_s.indexOf(u'>', m_p);
        if (gt < 0)
            gt = n;
        qsizetype brk = m_p;
        while (brk < gt && !isLineBreak(m_s[brk]))
            ++brk;
        if (brk < gt) {
            m_p = afterLineEnd(brk); // a tag without its ">" on its line is ignored
            continue;
        }
        QStringView tag = m_s.mid(m_p + 1, gt - m_p - 1);
        m_p = gt + 1;
        const bool closing = tag.startsWith(u'/');
        if (closing)
            tag = tag.mid(1);
        bool selfClosed = tag.endsWith(u'/');
        if (selfClosed)
            tag.chop(1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && tag[nameEnd].unicode() > ' ')
            ++nameEnd;
        QStringView name = tag.left(nameEnd);
        // "<name/ attr>" closes itself too: a "/" is never part of the name
        // that becomes a type word (it would not read back the same).
        while (name.endsWith(u'/')) {
            name.chop(1);
            selfClosed = true;
        }

        Frame &frame = stack.back();
        plistDict *node = frame.node;

        if (closing) {
            const QStringView own = node->m_isArray ? QStringView(u"array") : QStringView(u"dict");
            if (name.compare(own, Qt::CaseInsensitive) == 0)
                stack.pop_back();
            continue; // other end tags out of place are ignored
        }

        if (name.compare(u"key", Qt::CaseInsensitive) == 0) {
            QString key;
            if (!selfClosed) {
                const qsizetype lt = m_s.indexOf(u'<', m_p);
                qsizetype brk = m_p;
                while (lt >= 0 && brk < lt && (m_exact || !isLineBreak(m_s[brk])))
                    ++brk;
                if (lt >= 0 && brk == lt && closingAt(u"key", lt)) {
                    key = decodeEntities(m_s.mid(m_p, lt - m_p));
                    m_p = lt + 6;
                } else {
                    // No closing tag on the line: the rest of the line is the key.
                    const qsizetype keyEol = lineEnd(m_p);
                    const qsizetype close = findClosing(u"key", m_p, keyEol);
                    const qsizetype end = close >= 0 ? close : keyEol;
                    key = decodeEntities(m_s.mid(m_p, end - m_p));
                    m_p = close >= 0 ? close + 6 : keyEol;
                }
            }
            if (!node->m_isArray) {
                frame.key = std::move(key);
                frame.hasKey = true;
            }
            continue;
        }
        if (name.isEmpty() || name.compare(u"plist", Qt::CaseInsensitive) == 0)
            continue;

        // A value element starts: it takes the pending key, or the next
        // position in an array.
        QString key;
        plistDict *target = node;
        if (node->m_isArray) {
            key = QString::number(++node->m_indexOf);
        } else if (frame.hasKey) {
            key = std::move(frame.key);
            frame.hasKey = false;
        } else {
            dropped.push_back(std::make_unique<plistDict>());
            target = dropped.back().get();
            key = QStringLiteral("0");
        }

        const bool isTrue = name.compare(u"true", Qt::CaseInsensitive) == 0;
        if (isTrue || name.compare(u"false", Qt::CaseInsensitive) == 0) {
            if (!selfClosed) {
                const qsizetype close = findClosing(name, m_p, lineEnd(m_p));
                if (close >= 0 && stripLeadingBlanks(m_s.mid(m_p, close - m_p)).isEmpty())
                    m_p = close + name.size() + 3;
            }
            target->storeLeaf(key, w.boolean, isTrue ? w.trueText : w.falseText, false);
            continue;
        }

        const bool isArray = name.compare(u"array", Qt::CaseInsensitive) == 0;
        if (isArray || name.compare(u"dict", Qt::CaseInsensitive) == 0) {
            const QString type = typeWordFor(name);
            const qsizetype pos = target->find(key);
            plistDict::Entry &entry =
                pos < 0 ? target->append(key, type) : target->m_entries[size_t(pos)];
            entry.type = type;
            entry.value.clear();
            plistDict *child = target->newChild(entry, key, isArray);
            if (!selfClosed) {
                if (stack.size() >= size_t(kMaxDepth)) {
                    m_tooDeep = true;
                    return false;
                }
                stack.push_back({child, QString(), false});
            }
            continue;
        }

        const QString text = selfClosed ? QString() : readScalar(name, name.compare(u"data", Qt::CaseInsensitive) == 0);
        target->storeLeaf(key, typeWordFor(name), text, false);
    }
    return readTrailer();
}
