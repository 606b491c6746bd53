// The window walk's set-up: the lab's sample price list, catalogue and
// installation (from the local lab), a customer profile, the program's own
// windows behind the panel's buttons, and an upload server that takes the
// connection and never answers, so that an order stays under way.
// LUMBREL_WALK_SCREENSHOTS=DIR keeps pictures of the windows there.
#pragma once

#include "mainfixture.h"
#include "handover.h"
#include "loopbackservers.h"
#include "loopbackupload.h"
#include "mappedframes.h"
#include "textcheck.h"

#include "app/core/bletchleypark.h"
#include "app/core/installconfig.h"
#include "app/core/paymentchoice.h"
#include "app/dialogwindow.h"
#include "app/labels.h"
#include "app/onscreen.h"
#include "app/orderentrycontrols.h"
#include "app/windowhooks.h"
#include "labdata/configfetch.h"
#include "labdata/splashscreen.h"
#include "labdata/startuphooks.h"
#include "order/labmodule.h"
#include "order/orderhooks.h"
#include "app/core/apphooks.h"
#include "upload/transfersettings.h"
#include "windows/aux/about.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/helpviewer.h"
#include "windows/aux/inspectorwindow.h"
#include "windows/aux/libcurllicense.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/runsheetviewer.h"
#include "windows/aux/serverlog.h"
#include "windows/greetingcard/greetingcardwindow.h"
#include "windows/instructions/globalorderdeletioncheck.h"
#include "windows/instructions/specialinstructions.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/globalorderadditionchecker.h"
#include "windows/orderentry/popupcontainer.h"
#include "windows/payment/creditcardwindow.h"
#include "windows/prefs/prefswindow.h"
#include "windows/profile/dropshipinfowindow.h"
#include "windows/profile/profiler.h"
#include "windows/resume/backburner.h"
#include "windows/resume/crashcatcher.h"
#include "windows/update/updatealertwindow.h"
#include "windows/update/updatehooks.h"
#include "windows/upload/uploadwindow.h"
#include "windows/upload/uploadwindowhooks.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// The order's row of the picture of this name; -1 where it has none.
inline qsizetype rowOf(const QString &name)
{
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        if (QFileInfo(lines[row]->filePath()).fileName() == name)
            return row;
    }
    return -1;
}

class WindowWalk : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        if (HasFatalFailure())
            return;
        OnScreen::KeepWindowsOnScreen();
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        InstallConfig config;
        QString error;
        ASSERT_TRUE(InstallConfig::load(lab()->configFile(), &config, &error)) << error.toStdString();
        InstallConfig::set(config);
        BletchleyPark::setKeyTextForTesting(QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
        Prefs::setValue(PrefKeys::Website, lab()->httpsBase());
        Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
        ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
            testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
        LabModule::clearGreetingCardList();
        plistDict *profile = Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo);
        profile->SetString(QStringLiteral("First Name"), QStringLiteral("Zoë"));
        profile->SetString(QStringLiteral("Last Name"), QStringLiteral("Lindqvist-Hargreaves"));
        profile->SetString(QStringLiteral("E-Mail"), QStringLiteral("zoe@example.org"));

        // The payment window's card types from the list, as the program has them.
        OrderModel::RegisterAppHooks();
        // The program's own windows behind the panel's buttons.
        GreetingCardWindow::RegisterHooks();
        SpecialInstructions::RegisterHooks();
        UploadWindow::RegisterHooks();
        AuxWindows::RegisterHooks();
        UploadWindowHooks::askStopUploads = [](QWidget *) { return true; };
        UploadWindowHooks::quit = [] {};
        URLClickableTextClass::setUrlOpenerForTesting([](const QUrl &) { return true; });

        // Uploads go to a server that takes the connection and never
        // answers: the first order stays under way, the second waits.
        ASSERT_TRUE(silent.listening());
        testsupport::uploadsGoTo(silent.port());
        Prefs::setValue(PrefKeys::AllowSimultaneous, false);
        shots = qEnvironmentVariable("LUMBREL_WALK_SCREENSHOTS");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
    }
    void TearDown() override
    {
        mappedWithinScreen();
        UploadWindow::EndAllUploads();
        closeOtherWindows();
        UploadWindowHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
        AppHooks::resetToDefaults();
        UpdateHooks::resetToDefaults();
        StartupHooks::resetToDefaults();
        URLClickableTextClass::setUrlOpenerForTesting(nullptr);
        GlobalMethods::setUploadWindowFactory({});
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
        LabModule::clearGreetingCardList();
        InstallConfig::set(InstallConfig{});
        BletchleyPark::setKeyTextForTesting(QString());
    }

    // Every window stood wholly within the screen's available area (one
    // larger than the area at its top left corner) from the moment the X
    // server mapped it, before anything could move it in.
    void mappedWithinScreen() const
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (const testsupport::MappedFrames::Mapping &m : mapped.mappings()) {
            if (m.window && (m.window->windowType() == Qt::Popup || m.window->windowType() == Qt::ToolTip))
                continue;
            EXPECT_EQ(OnScreen::PlaceWithin(m.frame, area), m.frame.topLeft())
                << m.name.toStdString() << " was mapped at " << m.frame.x() << "," << m.frame.y() << " "
                << m.frame.width() << "x" << m.frame.height() << ", reaching beyond the screen's area "
                << area.width() << "x" << area.height();
        }
    }

    // Checks every text of the shown window and keeps its picture.
    void walk(QWidget *window, const QString &name)
    {
        ASSERT_NE(window, nullptr) << name.toStdString();
        if (!window->isVisible())
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
        QTest::qWait(50);
        // At the size the program last asked for, not one the window
        // manager's answer to an earlier request gave it.
        EXPECT_TRUE(testsupport::MappedFrames::managerCaughtUp()) << "the window manager stopped answering";
        walked << name;
        for (const QString &fault : textcheck::faults(window, name))
            ADD_FAILURE() << fault.toStdString();
        // Wholly within the screen's available area (the offscreen screen
        // is a small one), or at its top left corner when larger.
        if (QScreen *screen = window->screen()) {
            const QRect frame = window->frameGeometry();
            EXPECT_EQ(OnScreen::PlaceWithin(frame, screen->availableGeometry()), frame.topLeft())
                << name.toStdString() << " lies partly off the screen";
        }
        // Its title whole in the window manager's title bar.
        EXPECT_GE(window->width(), OnScreen::TitleBarWidth(window))
            << name.toStdString() << " is narrower than its title \"" << window->windowTitle().toStdString() << '"';
        if (qEnvironmentVariableIsSet("LUMBREL_WALK_MOVES"))
            printMoves(window, name);
        if (!shots.isEmpty()) {
            EXPECT_TRUE(window->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")))) << name.toStdString();
        }
    }

    // Lists, for a look, every control that the forms' rule moved or grew
    // from its design, and the window's size.
    static void printMoves(QWidget *window, const QString &name)
    {
        std::printf("%s: window %d x %d\n", qPrintable(name), window->width(), window->height());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const QVariant design = w->property("_form_design");
            if (!design.isValid() || design.toRect() == w->geometry())
                continue;
            const QRect d = design.toRect();
            const QRect g = w->geometry();
            std::printf("  %s (%s): %d,%d %dx%d -> %d,%d %dx%d\n", qPrintable(w->objectName()),
                        w->metaObject()->className(), d.x(), d.y(), d.width(), d.height(), g.x(), g.y(), g.width(),
                        g.height());
        }
    }

    void choose(QComboBox *popup, const QString &text)
    {
        const int row = popup->findText(text);
        ASSERT_GT(row, 0) << popup->objectName().toStdString() << " offers no " << text.toStdString();
        popup->setCurrentIndex(row);
    }

    // The chooser's quantity, category, size and surface, as the customer
    // picks them.
    void chooseService(const QString &quantity, const QString &category, const QString &size, const QString &surface)
    {
        PopUpContainer *chooser = MainContainer::Current()->PopUpContainer1();
        chooser->QuantityField()->setText(quantity);
        choose(chooser->CategoryMenu(), category);
        choose(chooser->SizeMenu(), size);
        if (!surface.isEmpty())
            choose(chooser->SurfaceMenu(), surface);
    }

    // The main window with four images listed (of those names) and the
    // lab's card catalogue fetched, shown.
    Main *openMainWithOrder(const QStringList &names = {"Harbour at dawn.jpg", "Lighthouse keeper.jpg",
                                                        "Old mill in winter.jpg", "Card front.jpg"})
    {
        Main *main = Main::instance();
        for (const QString &name : names)
            jpeg(QStringLiteral("order/%1").arg(name), QSize(120, 80));
        EXPECT_TRUE(listAndWait(main, path("order")));
        EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), names.size());
        MainContainer *panel = MainContainer::Current();
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return nullptr;
        // The card catalogue as the chooser fills it from the lab.
        QDir(GreetingCardCache::RootFolder()).removeRecursively();
        CardCacheThread *cards = panel->PopUpContainer1()->GreetingCardListandThumbs();
        cards->Start(GreetingCardCache::CurrentSettings());
        EXPECT_TRUE(QTest::qWaitFor([cards] { return !cards->isRunning(); }, 60000));
        EXPECT_FALSE(LabModule::GreetingCardList().isEmpty());
        main->show();
        return main;
    }

    // The lab's announcement of a new version, with release notes, as the
    // new-version window gets it.
    static ConfigFetch *newVersionAnnounced(const QString &notes)
    {
        LabModule::setNewVersionAvailable(QStringLiteral("3.9"));
        auto *fetch = new ConfigFetch;
        fetch->pError = 5;
        fetch->pNewVersion = QStringLiteral("3.9");
        fetch->ProductPageURL = lab()->httpsBase() + QStringLiteral("/Lumbrel/Downloads/");
        fetch->pDownloadURLs = {QStringLiteral("TessaryLumbrelClient-3.9-Linux64.tar.gz")};
        fetch->pReleaseNotes = notes;
        return fetch;
    }

    // The profile's eight required fields, read or set at once (an empty
    // list clears them).
    static QStringList profileFields(Profiler *window)
    {
        QStringList values;
        for (int i = 0; i < kProfileFields; ++i)
            values << window->RequiredField(i)->text();
        return values;
    }
    static void setProfileFields(Profiler *window, const QStringList &values)
    {
        for (int i = 0; i < kProfileFields; ++i)
            window->RequiredField(i)->setText(values.value(i));
    }
    static constexpr int kProfileFields = 8;
    // A profile whose e-mail address the profile window refuses.
    inline static const QStringList kMalformedEmailProfile = {
        "Zoë", "Lindqvist-Hargreaves", "2 Harbour Road", "Lumbrel Falls", "CA", "90210", "555-0100",
        "zoe at example dot org"};

    template <class T>
    static T *shown()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        }
        return nullptr;
    }

    testsupport::MappedFrames mapped;
    testsupport::SilentServer silent;
    QString shots;
    QStringList walked;
};


} // namespace
