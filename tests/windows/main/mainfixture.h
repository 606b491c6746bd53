// Shared set-up of the main-window suites: a run-wide state with fresh
// preferences, an empty working folder, the file types, answered dialogs,
// and helpers that make image files and wait for the window to be idle.
#pragma once

#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "testsupport.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(images.isValid());
        static const bool typesRegistered = [] {
            FileTypes::InitializeAll();
            ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
            return true;
        }();
        (void)typesRegistered;
        ASSERT_EQ(Main::existing(), nullptr);
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        Notifications::instance()->clearHistory();
        state = std::make_unique<AppState>();
        ASSERT_EQ(AppState::instance(), state.get());
        auto preferences = std::make_unique<plist>();
        Prefs::setFirstRunDefaults(preferences->root());
        state->setLumbrelPreferences(std::move(preferences));
        Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        GlobalMethods::EraseScratchFiles(GlobalMethods::WorkingFolder());

        MainHooks::chooseFile = [this](QWidget *) { ++dialogs; return chosen; };
        MainHooks::chooseFolder = [this](QWidget *) { ++dialogs; return chosen; };
        MainHooks::askResumePartial = [this](QWidget *) { ++resumePrompts; return false; };
        MainHooks::askGlobalOrderAddition = [this](QWidget *) { ++additionQuestions; };
        MainHooks::quit = [this] { ++quits; };
    }

    void TearDown() override
    {
        delete Main::existing();
        MainHooks::resetToDefaults();
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        state.reset();
    }

    QString path(const QString &relative) const { return QDir(images.path()).filePath(relative); }

    // A JPEG of that size and colour at path(relative).
    QString jpeg(const QString &relative, QSize size = QSize(80, 60), QColor colour = Qt::darkCyan)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path(relative), "JPEG", 90)) << relative.toStdString();
        return path(relative);
    }

    // Lists the item the way a choice does and waits until the thumbnail
    // pass has ended.
    bool listAndWait(Main *window, const QString &item, int timeoutMs = 20000)
    {
        window->SortFilesAndDrawThumbs(item);
        return waitIdle(window, timeoutMs);
    }
    static bool waitIdle(Main *window, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([window] { return !window->busy(); }, timeoutMs);
    }

    static QStringList rows(Main *window)
    {
        QStringList texts;
        for (int i = 0; i < window->FileList()->count(); ++i)
            texts << window->FileList()->item(i)->text();
        return texts;
    }

    QTemporaryDir images;
    std::unique_ptr<AppState> state;
    QString chosen;
    int dialogs = 0;
    int resumePrompts = 0;
    int additionQuestions = 0;
    int quits = 0;
};
