// Labels that the windows place: links, the lab's address and the version.
//
// A link label (URLClickableTextClass and its two subclasses) is link blue
// from its first show, hover green while the pointer is over it, and link
// blue again when the pointer leaves; a press leaves the colour as it is.
// Like every label, a link takes no keyboard focus unless its window gives
// it a focus policy; one that has the focus shows it with the buttons'
// focus frame round its text, and Space or Enter on it is a press in its
// middle.
// A plain URLClickableTextClass emits mouseDown for its window to handle;
// LabEmail and LabWebSiteLink handle their press themselves (the window
// gets no mouseDown) by opening the lab's address from the preferences
// ("Email", "Website"; copied there from the lab's server configuration).
//
// Only safe addresses are opened: a web site must be an http or https
// address (one without a scheme gets "http://"); a mail address is put into
// a mailto URL by QUrl (percent-encoded) and refused when it holds "?", "&",
// "/", a blank or a line break.
#pragma once

#include "app/core/localized.h"

#include <QLabel>
#include <QUrl>

#include <functional>
#include <optional>

class URLClickableTextClass : public QLabel {
    Q_OBJECT
public:
    explicit URLClickableTextClass(QWidget *parent = nullptr);
    explicit URLClickableTextClass(const QString &text, QWidget *parent = nullptr);

    static QColor linkBlue() { return QColor(0, 0, 255); }
    static QColor hoverGreen() { return QColor(0, 255, 0); }
    QColor textColor() const;

    // Runs once, on the first show: the colour becomes link blue.
    void Event_Open();
    void Event_MouseEnter();
    void Event_MouseExit();
    // A press at (x, y) of the label; answers whether the press is claimed.
    // This class offers it to its window (mouseDown) and answers false.
    virtual bool Event_MouseDown(int x, int y);

    // The program's way to open a URL or a local file (QDesktopServices::
    // openUrl), for every window. Where the desktop cannot open it (no
    // browser, mail program or viewer is set up) the customer gets a notice
    // naming what could not be opened, and the answer is false. Tests put
    // their own opener here so that no browser starts; nullptr restores it.
    static void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener);
    static bool openUrl(const QUrl &url);
    // What the notice names: a file's path, a mail's address, else the URL.
    static QString shownName(const QUrl &url);

    K_TEXT(URLClickableTextClass, kNotOpened,
           "The desktop could not open %1: no program to open it is set up on this computer.")

signals:
    void mouseDown(const QPoint &position);

protected:
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTextColor(const QColor &color);
    bool m_opened = false;
};

// Opens a new mail to the lab's "Email" with the subject "Inquiry regarding
// Lumbrel".
class LabEmail : public URLClickableTextClass {
    Q_OBJECT
public:
    using URLClickableTextClass::URLClickableTextClass;
    bool Event_MouseDown(int x, int y) override;

    // The mailto URL for an address; none for an address that could add
    // headers, recipients or a path to the mail ("?", "&", "/", blanks,
    // line breaks).
    static std::optional<QUrl> mailUrl(const QString &address);
};

// Opens the lab's "Website".
class LabWebSiteLink : public URLClickableTextClass {
    Q_OBJECT
public:
    using URLClickableTextClass::URLClickableTextClass;
    bool Event_MouseDown(int x, int y) override;

    // The http(s) URL for the preference's value; none for an empty value,
    // another scheme or a value that is no valid address.
    static std::optional<QUrl> webSiteUrl(const QString &website);
};

// Lays the layout's text out in lines of that width, broken between words
// where a word fits a line, else within the word, its line breaks kept;
// answers its height. WrapAnywhereLabel and the wrapped rows of lists both
// wrap this way.
qreal layOutWrappedAnywhere(class QTextLayout &layout, int width, Qt::Alignment alignment = Qt::AlignLeft);

// A label of plain text wrapped at word boundaries, or inside a word that is
// wider than a line (a file name, a folder's path), which QLabel's own
// wrapping leaves cut off. Its height for a width is that of its lines.
class WrapAnywhereLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The height the text takes at that width.
    int heightAt(int width) const;
    // The height another text would take at that width in this label.
    int heightOf(const QString &text, int width) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lay(class QTextLayout &layout, const QString &text, int width) const;
};

// The lab's name, postal address and telephone number
// (AppState::PopulateAddressLabel), taken once when the label is first shown.
class AddressLabel : public QLabel {
    Q_OBJECT
public:
    explicit AddressLabel(QWidget *parent = nullptr);
    void Event_Open();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};

// The program's version, "3.8.5", set when the label is created.
class VersionReporter : public QLabel {
    Q_OBJECT
public:
    explicit VersionReporter(QWidget *parent = nullptr);
    void Event_Open();
};
