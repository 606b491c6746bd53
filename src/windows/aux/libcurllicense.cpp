#include "windows/aux/libcurllicense.h"

#include "app/formfont.h"
#include "app/labels.h"
#include "app/menubars.h"
#include "windows/aux/auxform.h"

#include "curlcopyright.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The text area sets the width: 210 between margins of 20. The button ends at 446, 20 above the
// bottom.
constexpr QSize kContent(250, 466);

// A Debian copyright file: stanzas separated by blank lines; a field is
// "Name: value" and continues on lines that begin with a blank; a
// continuation line of a single "." is a paragraph break.
struct Field {
    QString name;
    QString firstLine;
    // Trimmed lines; a "." is kept here and only interpreted when the paragraphs are put together.
    QStringList continuation;
};
using Stanza = QList<Field>;

QList<Stanza> readStanzas(const QString &text)
{
    QList<Stanza> stanzas;
    Stanza current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Tested first, because front() below needs a line that is not empty. Several blank lines
        // in a row add no empty stanza.
        if (line.trimmed().isEmpty()) {
            if (!current.isEmpty())
                stanzas << current;
            current.clear();
        } else if (line.front().isSpace()) {
            // A continuation with no field before it is dropped.
            if (!current.isEmpty())
                current.last().continuation << line.trimmed();
        } else {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // Lines without a colon, or starting with one, are ignored. Only the first colon
            // splits: "A: b:c" gives the name "A" and the value "b:c".
            if (colon > 0)
                current << Field{line.left(colon).trimmed(), line.mid(colon + 1).trimmed(), {}};
        }
    }
    // The last stanza need not be followed by a blank line.
    if (!current.isEmpty())
        stanzas << current;
    return stanzas;
}

// Returns the first match as a pointer into the stanza, valid only while that stanza lives
// unchanged.
const Field *fieldOf(const Stanza &stanza, QStringView name)
{
    for (const Field &field : stanza)
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

} // namespace

libcurlLicense::libcurlLicense()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

QUrl libcurlLicense::curlWebSite() { return QUrl(QStringLiteral("https://curl.se/")); }

QString libcurlLicense::NoticeFromDebianCopyright(const QString &copyright)
{
    QString holder;
    QStringList paragraphs;
    for (const Stanza &stanza : readStanzas(copyright)) {
        const Field *files = fieldOf(stanza, u"Files");
        const Field *license = fieldOf(stanza, u"License");
        if (files && files->firstLine == u"*") {
            if (const Field *owner = fieldOf(stanza, u"Copyright"))
                holder = owner->firstLine;
        } else if (!files && license && license->firstLine == u"curl" && !license->continuation.isEmpty()) {
            // The lines "a", "b", ".", "c" become the paragraphs "a b" and "c".
            QStringList paragraph;
            for (const QString &line : license->continuation) {
                if (line == u".") {
                    paragraphs << paragraph.join(QLatin1Char(' '));
                    paragraph.clear();
                } else {
                    paragraph << line;
                }
            }
            // No "." follows the last paragraph, so it is added here.
            paragraphs << paragraph.join(QLatin1Char(' '));
        }
    }
    // Half a notice is not returned: an empty result is what makes Notice show the whole file.
    if (holder.isEmpty() || paragraphs.isEmpty())
        return QString();
    QStringList lines{QStringLiteral("COPYRIGHT AND PERMISSION NOTICE"), QStringLiteral("Copyright (c) ") + holder};
    lines << paragraphs;
    return lines.join(QLatin1Char('\n'));
}

QString libcurlLicense::Notice()
{
    const QString file = QString::fromUtf8(kCurlCopyrightFile);
    const QString notice = NoticeFromDebianCopyright(file);
    return notice.isEmpty() ? file.trimmed() : notice;
}

void libcurlLicense::Layout()
{
    setObjectName(QStringLiteral("libcurlLicense"));
    setWindowTitle(QStringLiteral("CURL License"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(false);
}

void libcurlLicense::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));

    m_text = new QPlainTextEdit(Notice(), this);
    m_text->setObjectName(QStringLiteral("TextArea1"));
    m_text->setFont(FormFont::system(9));
    // The notice is longer than the area at the desktop's font: it scrolls
    // rather than being cut off.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab into the editable text.
    m_text->setTabChangesFocus(true);
    form->place(m_text, QRect(20, 8, 210, 372), AuxForm::LockTopLeft);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PushButton1"));
    m_ok->setDefault(true);
    form->place(m_ok, QRect(85, 424, 80, 22), AuxForm::LockTopLeft);

    m_link = new URLClickableTextClass(QStringLiteral("curl Web Site"), this);
    m_link->setObjectName(QStringLiteral("URLClickableTextClass1"));
    m_link->setFont(FormFont::system(10));
    m_link->setAlignment(Qt::AlignCenter);
    form->place(m_link, QRect(72, 392, 105, 20), AuxForm::LockTopLeft);

    resize(form->totalSizeHint());
    connect(m_ok, &QPushButton::clicked, this, &libcurlLicense::PushButton1_Action);
    connect(m_link, &URLClickableTextClass::mouseDown, this, &libcurlLicense::URLClickableTextClass1_MouseDown);
}

void libcurlLicense::PushButton1_Action() { close(); }

void libcurlLicense::URLClickableTextClass1_MouseDown() { URLClickableTextClass::openUrl(curlWebSite()); }
