// The About window: the lab's logo, name, address and telephone number, the
// program's version, and four links: a mail to the program's developer, the
// lab's home page, Return (closes the window) and the libcurl licence
// window ("uses libCurl under license", a new licence window per press).
//
// A plain box without title bar or border, centred on the main screen,
// deleted when closed (Return or Escape). Only GlobalMethods::ShowAboutWindow opens it, so at
// most one is open. Links act on the press, not on the release; Tab goes
// round them, and Space or Return on one is its press (the window opens on
// Return).
#pragma once

#include "app/core/localized.h"
#include "app/windowhooks.h"

#include <QUrl>
#include <QWidget>

class AddressLabel;
class BackdropCanvas;
class LabWebSiteLink;
class URLClickableTextClass;
class VersionReporter;

class About : public QWidget, public AboutWindowKind {
    Q_OBJECT
public:
    About();

    VersionReporter *VersionBox() const { return m_versionBox; }
    URLClickableTextClass *DeveloperLink() const { return m_developerLink; }
    LabWebSiteLink *LabLink() const { return m_labLink; }
    URLClickableTextClass *CloseWindow() const { return m_closeWindow; }
    AddressLabel *AddressLabel1() const { return m_address; }
    BackdropCanvas *Canvas1() const { return m_logo; }
    URLClickableTextClass *URLClickableTextClass1() const { return m_licenceLink; }

    // The developer's address, set when the program is built.
    static QString developerAddress();

    K_TEXT(About, kTitle, "About Lumbrel")
    K_TEXT(About, kContactDeveloper, "Contact Developer")
    K_TEXT(About, kContactLab, " Home Page")
    K_TEXT(About, kReturn, "Return")

protected:
    // Escape closes the window too: it has no title bar to close it with.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void DeveloperLink_MouseDown();
    void CloseWindow_MouseDown();
    void URLClickableTextClass1_MouseDown();

    VersionReporter *m_versionBox = nullptr;
    URLClickableTextClass *m_developerLink = nullptr;
    LabWebSiteLink *m_labLink = nullptr;
    URLClickableTextClass *m_closeWindow = nullptr;
    AddressLabel *m_address = nullptr;
    BackdropCanvas *m_logo = nullptr;
    URLClickableTextClass *m_licenceLink = nullptr;
};
