// The new-version window: opened for a finished version check (ConfigFetch)
// that found a later version on the lab's server. It names this program and
// the new version, shows the release notes behind a disclosure triangle,
// downloads the Linux build into the desktop folder ("Download Now"), opens
// the product page in the browser ("Show Download Page"), or just closes
// ("Later", or the close box; nothing is recorded, so the next check
// announces the same version again).
//
// A new window, not modal, for every check that reports a later version
// (RegisterHooks sets StartupHooks::showNewVersionWindow); the window owns
// the check it is given and reads its results: release notes, product page
// address (without a scheme), download entries.
//
// The download (DirectDownloadSecureSocket, a NewVersionDownload):
//   - the file is the first download entry that contains "Linux64" (letter
//     case ignored); the address is the product page address followed
//     directly by the entry, always over HTTPS with verification;
//   - the file is saved under the entry's last "/"-part, a plain name, in the
//     desktop folder (UpdateHooks::desktopFolder); an existing file is
//     replaced only when the customer agrees (UpdateHooks::askReplaceFile),
//     and a folder or a link of that name is never replaced;
//   - ProgressLabel says what is downloaded, then how it ended; the bar
//     follows the bytes (an indeterminate bar when the server gives no
//     size); every failure is reported by a notification naming the file;
//   - a click while a download runs is ignored; a later click downloads
//     again; closing the window ends a running download and leaves no file.
// The product page opens only as an http or https address.
//
// The window is 477 wide and not resizable; it opens 260 high (release
// notes hidden) and the triangle switches between 260 and 495.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class BackdropCanvas;
class ConfigFetch;
class NewVersionDownload;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class URLClickableTextClass;

class UpdateAlertWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the finished check (becomes its parent) and builds the window,
    // hidden. It deletes itself when closed.
    explicit UpdateAlertWindow(ConfigFetch *check);
    ~UpdateAlertWindow() override;

    // Sets StartupHooks::showNewVersionWindow: a new window for the check,
    // shown, not modal.
    static void RegisterHooks();

    static constexpr int kWidth = 477;
    static constexpr int kDesignHeight = 552;
    static constexpr int kCollapsedHeight = 260;
    static constexpr int kExpandedHeight = 495;

    // Controls
    QLabel *StaticText1() const { return m_staticText1; }
    QProgressBar *DownloadProgress() const { return m_downloadProgress; }
    QToolButton *DisclosureTriangle1() const { return m_disclosureTriangle1; }
    QPlainTextEdit *TextArea1() const { return m_textArea1; }
    URLClickableTextClass *DownloadNow() const { return m_downloadNow; }
    URLClickableTextClass *GotoWebSite() const { return m_gotoWebSite; }
    NewVersionDownload *DirectDownloadSecureSocket() const { return m_directDownloadSecureSocket; }
    QLabel *TriangleLabel() const { return m_triangleLabel; }
    URLClickableTextClass *Skip() const { return m_skip; }
    QLabel *ProgressLabel() const { return m_progressLabel; }
    BackdropCanvas *CalvarineLogoCanvas1() const { return m_calvarineLogoCanvas1; }

    // Event handlers
    void StaticText1_Open();
    void DisclosureTriangle1_Action();
    void TextArea1_Open();
    bool DownloadNow_MouseDown(int x, int y);
    bool GotoWebSite_MouseDown(int x, int y);
    void DirectDownloadSecureSocket_DownloadComplete(bool ok, const QString &reason);
    void DirectDownloadSecureSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    bool Skip_MouseDown(int x, int y);
    // Chooses the download file, prepares ProgressLabel and sets the
    // window's first height.
    void Event_Open();

    // The finished check the window shows.
    ConfigFetch *mySocket() const { return m_socket; }
    // The chosen download entry ("" when none contains "Linux64").
    QString myFileToDownload() const { return m_fileToDownload; }
    // The download's target in the desktop folder; set by each download.
    QString myFileToUnZip() const { return m_fileToUnZip; }

    // "<program> is now at Version <version>.  It is recommended ...".
    static QString Announcement(const QString &version);
    // The release notes with every line feed doubled.
    static QString ReleaseNotesText(const QString &notes);
    // The first entry that contains "Linux64", letter case ignored; "".
    static QString ChooseDownloadFile(const QStringList &entries);
    // The file name for an entry: the entry itself, when it is a plain name
    // (not empty, ".", "..", no "/", no "\" and no control character); "".
    static QString PlainFileName(const QString &entry);
    // The download address: https, the product page address (any scheme
    // of its own dropped) followed directly by the entry, percent-encoded
    // as one path segment, so that "#", "?" or "%" in it name that one file;
    // invalid when the page address has no host or the entry is empty.
    static QUrl DownloadAddress(const QString &productPage, const QString &entry);

    K_TEXT(UpdateAlertWindow, KupdateAlert1, "is now at Version")
    K_TEXT(UpdateAlertWindow, KupdateAlert2, ".  It is recommended that you update your copy at your earliest opportunity.")
    K_TEXT(UpdateAlertWindow, kTitle, "New Version Available")
    K_TEXT(UpdateAlertWindow, kShowReleaseNotes, "Show Release Notes")
    K_TEXT(UpdateAlertWindow, kHideReleaseNotes, "Hide Release Notes")
    K_TEXT(UpdateAlertWindow, kDownloadNow, "Download Now")
    K_TEXT(UpdateAlertWindow, kShowDownloadPage, "Show Download Page")
    K_TEXT(UpdateAlertWindow, kSkip, "Later")
    K_TEXT(UpdateAlertWindow, kDownloading, "Downloading")
    K_TEXT(UpdateAlertWindow, kToDesktop, "to desktop.")
    K_TEXT(UpdateAlertWindow, kDirectDownloadProblem, "A problem occurred doing the direct download.  Please select 'Show Download Page' instead.")
    K_TEXT(UpdateAlertWindow, kDownloaded, "Downloaded %1 to desktop.")
    K_TEXT(UpdateAlertWindow, kDownloadFailed, "The new version could not be downloaded to \"%1\": %2")
    K_TEXT(UpdateAlertWindow, kNotAFile, "a folder or a link of that name is in the way")
    K_TEXT(UpdateAlertWindow, kNoDesktop, "the desktop folder could not be made")
    K_TEXT(UpdateAlertWindow, kReplaceFile, "A file named \"%1\" is already on your desktop. Do you want to replace it?")
    K_TEXT(UpdateAlertWindow, kNotAWebAddress, "The product page address \"%1\" is not a web address.")

private:
    void Layout();
    void CreateControls();
    void setHeight(int height);
    void GetSecurely(const QUrl &address);
    void reportFailure(const QString &reason);

    ConfigFetch *m_socket;
    QString m_fileToDownload;
    QString m_fileToUnZip;

    QLabel *m_staticText1 = nullptr;
    QProgressBar *m_downloadProgress = nullptr;
    QToolButton *m_disclosureTriangle1 = nullptr;
    QPlainTextEdit *m_textArea1 = nullptr;
    URLClickableTextClass *m_downloadNow = nullptr;
    URLClickableTextClass *m_gotoWebSite = nullptr;
    NewVersionDownload *m_directDownloadSecureSocket = nullptr;
    QLabel *m_triangleLabel = nullptr;
    URLClickableTextClass *m_skip = nullptr;
    QLabel *m_progressLabel = nullptr;
    BackdropCanvas *m_calvarineLogoCanvas1 = nullptr;
};
