// The reader of the property-list text dialect. Internal to src/settings;
// plist uses it to fill a document.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class plistDict;

class PlistReader {
public:
    enum class Text {
        Dialect,  // the program's own files and other tools' layouts (below)
        Exact,    // libplist's text of a binary list: a key's or value's text
                  // is exactly what stands between its tags (data without
                  // its white space)
    };
    explicit PlistReader(QStringView text, Text form = Text::Dialect) : m_s(text), m_exact(form == Text::Exact) {}

    // Reads lines up to and including the first line that is exactly
    // "<dict>" (letter case ignored) into headers. A line "<dict/>" (an empty
    // root, as other tools write it) also ends the scan and is kept as
    // "<dict>". False when no such line exists.
    bool scanHeader(QStringList &headers);

    // Reads the root's entries into root. True when the root's "</dict>"
    // and then "</plist>" were found; false for a file that ends early or
    // nests beyond reason (the tree holds what was read).
    bool readBody(plistDict *root);
    // After readBody: whether it stopped at a container deeper than kMaxDepth.
    bool tooDeep() const { return m_tooDeep; }

    // Containers deeper than this end the reading as a damaged file.
    static constexpr int kMaxDepth = 512;

private:
    qsizetype lineEnd(qsizetype from) const;
    qsizetype afterLineEnd(qsizetype eol) const;
    void skipBlanks();
    bool skipMarkup();
    qsizetype findClosing(QStringView name, qsizetype from, qsizetype to) const;
    bool closingAt(QStringView name, qsizetype at) const;
    static QString joinLines(QStringView text, bool isData);
    QString readScalar(QStringView name, bool isData);
    bool readTrailer();

    QStringView m_s;
    bool m_exact = false;
    qsizetype m_p = 0;
    bool m_emptyRoot = false;
    bool m_tooDeep = false;
};
