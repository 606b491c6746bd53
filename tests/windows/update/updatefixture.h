// Shared set-up of the new-version window's suites: a desktop folder of the
// test's own, answered questions, no browser, and finished checks made by
// hand.
#pragma once

#include "app/core/notifications.h"
#include "app/labels.h"
#include "labdata/configfetch.h"
#include "labdata/startuphooks.h"
#include "notices.h"
#include "order/labmodule.h"
#include "windows/update/newversiondownload.h"
#include "windows/update/updatealertwindow.h"
#include "windows/update/updatehooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <ostream>

// GoogleTest finds this overload through the global namespace, where QString lives, so a failed
// comparison prints readable text in quotes.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a half-done set-up.
        ASSERT_TRUE(home.isValid());
        // Only the path is set; the folder itself is not created here.
        desktop = QDir(home.path()).filePath(QStringLiteral("Desktop"));
        // The hooks capture this fixture and read its fields at each call, so a test may change
        // desktop or replace after SetUp. They must not outlive the fixture, hence the resets in
        // TearDown.
        UpdateHooks::desktopFolder = [this] { return desktop; };
        UpdateHooks::askReplaceFile = [this](QWidget *, const QString &path) {
            asked << path;
            return replace;
        };
        URLClickableTextClass::setUrlOpenerForTesting([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // The history belongs to a process-wide instance and would otherwise carry over notices
        // from an earlier test.
        Notifications::instance()->clearHistory();
        LabModule::setNewVersionAvailable(QStringLiteral("3.9"));
    }
    void TearDown() override
    {
        // A window already destroyed has left a null QPointer, and deleting null does nothing. The
        // windows go first, while the hooks are still the test's own.
        for (const QPointer<UpdateAlertWindow> &window : windows)
            delete window.data();
        UpdateHooks::resetToDefaults();
        URLClickableTextClass::setUrlOpenerForTesting(nullptr);
        StartupHooks::resetToDefaults();
        LabModule::setNewVersionAvailable(QString());
    }

    // A finished check that announces a later version.
    static ConfigFetch *check(const QString &productPage, const QStringList &downloads,
                              const QString &releaseNotes = QString())
    {
        auto *fetch = new ConfigFetch;
        fetch->pError = 5;
        fetch->pNewVersion = QStringLiteral("3.9");
        fetch->ProductPageURL = productPage;
        fetch->pDownloadURLs = downloads;
        fetch->pReleaseNotes = releaseNotes;
        return fetch;
    }
    UpdateAlertWindow *open(ConfigFetch *fetch)
    {
        auto *window = new UpdateAlertWindow(fetch);
        windows << window;
        window->show();
        return window;
    }
    // The files in the desktop folder, hidden ones included.
    QStringList desktopFiles() const
    {
        // Subfolders are listed too, and a desktop folder that does not exist gives an empty list.
        return QDir(desktop).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static QStringList errors() { return testsupport::noticeMessages(); }

    QTemporaryDir home;
    QString desktop;
    bool replace = false;
    QStringList asked;
    QList<QUrl> opened;
    QList<QPointer<UpdateAlertWindow>> windows;
};
