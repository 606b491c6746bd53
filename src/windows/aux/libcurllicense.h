// The libcurl licence window: libcurl's copyright and permission notice as
// the system's libcurl package installs it, an OK button that closes the
// window and a link to the curl project's web site.
//
// The About window opens a new one for every press of its libcurl link;
// several may be open, each deleted when closed. The notice may be edited
// in the window; nothing is kept.
#pragma once

#include <QDialog>
#include <QUrl>

class QPlainTextEdit;
class QPushButton;
class URLClickableTextClass;

class libcurlLicense : public QDialog {
    Q_OBJECT
public:
    libcurlLicense();

    QPlainTextEdit *TextArea1() const { return m_text; }
    QPushButton *PushButton1() const { return m_ok; }
    URLClickableTextClass *URLClickableTextClass1() const { return m_link; }

    // The notice in six lines (heading, copyright holder, reserved rights,
    // permission, disclaimer, use of the holder's name), from libcurl's
    // Debian copyright file compiled into the program. When that file
    // cannot be read so, the whole file.
    static QString Notice();
    // The six lines from the text of a Debian copyright file: the "Files: *"
    // stanza's copyright and the paragraphs of the "License: curl" stanza.
    // Empty when the text has neither.
    static QString NoticeFromDebianCopyright(const QString &copyright);
    // The address the link opens.
    static QUrl curlWebSite();

private:
    void Layout();
    void CreateControls();
    void PushButton1_Action();
    void URLClickableTextClass1_MouseDown();

    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_ok = nullptr;
    URLClickableTextClass *m_link = nullptr;
};
