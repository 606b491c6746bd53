// Every window of the program holds its size. With the lab's sample price
// list, card types and catalogue, each window of the walk is opened, driven
// through its states (every refusal shown, then mended; every category of
// the price list; the longest texts; a list of 1 and of 30 interrupted
// orders; parts shown and hidden) and closed, and all of it three times
// over, the size of every shown window recorded after each step. It fails
// where
//   (a) a window's size after a step differs between the rounds,
//   (b) a step of one window (opening, driving, closing it) changes the size
//       of another,
//   (c) a window reaches beyond the screen's available area (one larger than
//       the area stands at its top left corner), or
//   (d) a window stands more than 24 px wider or taller than the hull of its
//       visible controls with the design's margins around it, or than its
//       title needs in the title bar where that is wider (an empty band).
// The table of sizes is printed at the end. LUMBREL_WALK_SCREENSHOTS=DIR keeps
// a picture of each window after its last round.
#include "walkfixture.h"

#include "app/form.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMap>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int kRounds = 3;
constexpr int kBand = 24;

QString sizeText(const QSize &size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// The widget that holds a window's controls: a main window's central widget.
QWidget *formOf(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    return main ? main->centralWidget() : window;
}

// How much wider and taller than its shown controls, with the margins of its
// design around them, the window's form stands; nothing for a window laid
// out by a layout of Qt's.
std::optional<QSize> emptyBand(QWidget *window)
{
    QWidget *form = formOf(window);
    const QSize design = Form::designedSize(window);
    if (!form || form->layout() || !design.isValid())
        return std::nullopt;
    const QRect inside(QPoint(0, 0), design);
    QRect designed, shown;
    for (QObject *child : form->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow() || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect place = Form::designedPlace(control);
        if (!place.intersects(inside))
            continue;
        designed |= place & inside;
        if (control->isVisibleTo(form))
            shown |= control->geometry() & form->rect();
    }
    if (designed.isNull() || shown.isNull())
        return std::nullopt;
    const int right = std::max(0, design.width() - (designed.right() + 1));
    const int bottom = std::max(0, design.height() - (designed.bottom() + 1));
    // As wide as its title needs in the title bar, also where its controls
    // need less.
    const int width = std::max(shown.right() + 1 + right, OnScreen::TitleBarWidth(window));
    return QSize(form->width() - width, form->height() - (shown.bottom() + 1 + bottom));
}

// Every control the forms placed in the window, where it stands, in the
// order of its children; and the window's size.
QStringList arrangementOf(QWidget *window)
{
    QStringList places;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->property("_form_design").isValid())
            continue;
        const QRect g = w->geometry();
        places << QStringLiteral("%1 %2,%3 %4").arg(w->objectName()).arg(g.x()).arg(g.y()).arg(sizeText(g.size()));
    }
    places << QStringLiteral("window ") + sizeText(window->size());
    return places;
}

// Controls the design puts one under the other at one width (the same left
// and right edges) that no longer share their right edge.
QStringList misaligned(QWidget *window)
{
    QStringList faults;
    const QList<QWidget *> placed = window->findChildren<QWidget *>();
    for (QWidget *a : placed) {
        for (QWidget *b : placed) {
            const QRect da = Form::designedPlace(a);
            const QRect db = Form::designedPlace(b);
            if (a >= b || a->parentWidget() != b->parentWidget() || !a->property("_form_design").isValid()
                || !b->property("_form_design").isValid() || da.left() != db.left() || da.width() != db.width())
                continue;
            if (a->geometry().right() != b->geometry().right())
                faults << QStringLiteral("%1 ends at %2, %3 at %4")
                              .arg(a->objectName())
                              .arg(a->geometry().right() + 1)
                              .arg(b->objectName())
                              .arg(b->geometry().right() + 1);
        }
    }
    return faults;
}

class HoldsItsSize : public WindowWalk {
protected:
    // One step: the window driven, the state it was brought to, and the size
    // of every shown window after it.
    struct Step {
        QString window;
        QString state;
        QMap<QString, QSize> sizes;
    };

    static bool counts(const QWidget *w)
    {
        if (!w->isWindow() || !w->isVisible())
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            return false;
        // A notification closes itself: it is walked where it is driven.
        return !qobject_cast<const DialogWindow *>(w) || w == driven;
    }

    static QString nameOf(const QWidget *w)
    {
        return w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName();
    }

    // Waits until the window is on the screen, the events it set off are
    // handled, and the window manager has given every window the size the
    // program last asked for (a form's fit asks for several in a row, and
    // the manager's answers to the earlier ones may still be coming).
    static void settle(QWidget *window)
    {
        if (window && window->isVisible()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << nameOf(window).toStdString();
        }
        QTest::qWait(30);
        QApplication::processEvents();
        EXPECT_TRUE(testsupport::MappedFrames::managerCaughtUp()) << "the window manager stopped answering";
    }

    // Records every shown window after the driven window reached the state.
    void step(QWidget *window, const QString &state)
    {
        driven = window;
        settle(window);
        Step now{nameOf(window), state, {}};
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!counts(w))
                continue;
            now.sizes[nameOf(w)] = w->size();
            onScreen(w, now);
        }
        if (window->isVisible())
            noEmptyBand(window, now);
        if (!steps.isEmpty()) {
            const Step &before = steps.constLast();
            for (auto it = now.sizes.cbegin(); it != now.sizes.cend(); ++it) {
                if (it.key() == now.window || !before.sizes.contains(it.key()))
                    continue;
                EXPECT_EQ(sizeText(before.sizes.value(it.key())), sizeText(it.value()))
                    << it.key().toStdString() << " changed its size at " << where(now) << " (round " << round + 1
                    << ")";
            }
        }
        steps.append(now);
        if (round == kRounds - 1 && !shots.isEmpty() && window->isVisible())
            lastPictures[now.window + u'-' + state] = window->grab();
        driven = nullptr;
    }

    // The window was closed.
    void closed(const QString &name)
    {
        settle(nullptr);
        Step now{name, QStringLiteral("closed"), {}};
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (counts(w))
                now.sizes[nameOf(w)] = w->size();
        }
        if (!steps.isEmpty()) {
            for (auto it = now.sizes.cbegin(); it != now.sizes.cend(); ++it) {
                const QMap<QString, QSize> &before = steps.constLast().sizes;
                if (before.contains(it.key())) {
                    EXPECT_EQ(sizeText(before.value(it.key())), sizeText(it.value()))
                        << it.key().toStdString() << " changed its size as " << name.toStdString() << " closed";
                }
            }
        }
        steps.append(now);
    }

    static std::string where(const Step &s) { return (s.window + QStringLiteral(" / ") + s.state).toStdString(); }

    void onScreen(QWidget *w, const Step &now)
    {
        QScreen *screen = w->screen();
        if (!screen)
            return;
        const QRect frame = w->frameGeometry();
        EXPECT_EQ(OnScreen::PlaceWithin(frame, screen->availableGeometry()), frame.topLeft())
            << nameOf(w).toStdString() << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " reaches beyond the screen's area " << screen->availableGeometry().width()
            << "x" << screen->availableGeometry().height() << " at " << where(now);
    }

    void noEmptyBand(QWidget *w, const Step &now)
    {
        // Nor inside a text: the room a label was given beyond its design,
        // for a longer text, stands empty under the one it shows.
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty() || label->window() != w)
                continue;
            const int below = label->height()
                            - std::max(label->heightForWidth(label->width()), Form::designedPlace(label).height());
            EXPECT_LE(below, kBand) << where(now) << ": an empty band of " << below << " px under the text of "
                                    << label->objectName().toStdString();
        }
        const std::optional<QSize> band = emptyBand(w);
        if (!band)
            return;
        EXPECT_LE(band->width(), kBand) << where(now) << ": an empty band of " << band->width()
                                        << " px at the right of " << sizeText(w->size()).toStdString();
        EXPECT_LE(band->height(), kBand) << where(now) << ": an empty band of " << band->height()
                                         << " px at the bottom of " << sizeText(w->size()).toStdString();
    }

    // (a): the same step of every round leaves every window at the same size;
    // and the table.
    void compareRounds()
    {
        ASSERT_EQ(steps.size() % kRounds, 0) << "the rounds took different steps";
        const qsizetype perRound = steps.size() / kRounds;
        std::printf("%-28s %-34s %s\n", "window", "state", "size in rounds 1, 2, 3");
        for (qsizetype i = 0; i < perRound; ++i) {
            const Step &first = steps.at(i);
            QStringList sizes;
            for (int r = 0; r < kRounds; ++r) {
                const Step &later = steps.at(i + r * perRound);
                ASSERT_EQ(where(later), where(first)) << "round " << r + 1 << " took another step";
                sizes << sizeText(later.sizes.value(first.window));
                for (auto it = first.sizes.cbegin(); it != first.sizes.cend(); ++it)
                    EXPECT_EQ(sizeText(it.value()), sizeText(later.sizes.value(it.key())))
                        << it.key().toStdString() << " after " << where(first) << ", round " << r + 1;
            }
            if (first.state != QLatin1String("closed"))
                std::printf("%-28s %-34s %s\n", qPrintable(first.window), qPrintable(first.state),
                            qPrintable(sizes.join(QStringLiteral(", "))));
        }
        for (auto it = lastPictures.cbegin(); it != lastPictures.cend(); ++it)
            EXPECT_TRUE(it.value().save(QDir(shots).filePath(it.key() + QStringLiteral(".png"))));
    }

    // Each window of the walk, through its states; one round.
    void mainWindow();
    void paymentWindow();
    void shipTo();
    void profile();
    void interruptedUploads();
    void greetingCard();
    void instructions();
    void uploads();
    void others();

    // So many order folders in "Temp" (longNames: named as a customer's
    // orders of a family event are, the last without a space).
    void interruptedOrders(int count, bool longNames = false);
    BackBurner *openInterruptedUploads(int orders);
    // The main window frame within the screen's available area, where the
    // area holds the window's design.
    void withinTheScreen(QWidget *main, const QString &state);

    QList<Step> steps;
    QMap<QString, QPixmap> lastPictures;
    int round = 0;
    static inline QWidget *driven = nullptr;
};

void HoldsItsSize::mainWindow()
{
    Main *main = Main::instance();
    PopUpContainer *chooser = MainContainer::Current()->PopUpContainer1();
    main->setListIndex(0);
    // Every category of the list with its last size and surface: its
    // longest rows.
    for (int row = 1; row < chooser->CategoryMenu()->count(); ++row) {
        const QString category = chooser->CategoryMenu()->itemText(row);
        if (category.contains(QLatin1String("Cards")))
            continue; // the card window's own walk
        chooser->QuantityField()->setText(QStringLiteral("12"));
        chooser->CategoryMenu()->setCurrentIndex(row);
        if (chooser->SizeMenu()->count() > 1)
            chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->count() - 1);
        if (chooser->SurfaceMenu()->count() > 1)
            chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->count() - 1);
        step(main, category);
    }
    chooser->CategoryMenu()->setCurrentIndex(0);
    chooser->QuantityField()->clear();
    step(main, QStringLiteral("no category"));
}

void HoldsItsSize::paymentWindow()
{
    // Twice each round: the main window after six openings in all.
    for (int opening = 0; opening < 2; ++opening) {
        CreditCardWindow *payment = CreditCardWindow::ShowPaymentWindow();
        step(payment, QStringLiteral("opened"));
        payment->Termsbutton(0)->click();
        step(payment, QStringLiteral("card"));
        for (int row = 1; row < payment->CardTypePopup()->count(); ++row) {
            payment->CardTypePopup()->setCurrentIndex(row);
            step(payment, payment->CardTypePopup()->itemText(row));
        }
        payment->Termsbutton(1)->click();
        step(payment, QStringLiteral("COD"));
        payment->PushButton2()->click();
        closed(QStringLiteral("CreditCardWindow"));
    }
    step(Main::instance(), QStringLiteral("after the payment window"));
}

void HoldsItsSize::shipTo()
{
    DropShipInfoWindow *shipTo = DropShipInfoWindow::ShowNew();
    step(shipTo, QStringLiteral("opened"));
    const QSize opened = shipTo->size();
    const QStringList address = {"Bea", "Shipley", "Harbour Trading Company", "2 Harbour Road", "Lumbrel Falls",
                                 "CA", "90210"};
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
            shipTo->DropShipField(i)->clear();
        shipTo->PushButton1()->click();
        step(shipTo, QStringLiteral("every field refused"));
        for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
            shipTo->DropShipField(i)->setText(address.at(i));
        step(shipTo, QStringLiteral("every field mended"));
        EXPECT_EQ(sizeText(shipTo->size()), sizeText(opened)) << "the ship-to dialog kept the room of its refusals";
    }
    shipTo->close();
    closed(QStringLiteral("DropShipInfoWindow"));
    step(Main::instance(), QStringLiteral("after the ship-to dialog"));
}

void HoldsItsSize::profile()
{
    Profiler *window = Profiler::instance();
    window->show();
    step(window, QStringLiteral("opened"));
    const QSize opened = window->size();
    const QStringList kept = profileFields(window);
    setProfileFields(window, kMalformedEmailProfile);
    window->ContinueButton()->click();
    step(window, QStringLiteral("e-mail refused"));
    setProfileFields(window, {});
    window->ContinueButton()->click();
    step(window, QStringLiteral("every field refused"));
    QStringList mended = kMalformedEmailProfile;
    mended.last() = QStringLiteral("zoe@example.org");
    setProfileFields(window, mended);
    step(window, QStringLiteral("every field mended"));
    EXPECT_EQ(sizeText(window->size()), sizeText(opened)) << "the profile kept the room of its refusals";
    setProfileFields(window, kept);
    window->hide();
    closed(QStringLiteral("Profiler"));
}

// So many order folders in "Temp", each with its order data, of a fixed
// time, their names of growing length.
void HoldsItsSize::interruptedOrders(int count, bool longNames)
{
    QDir temp(GlobalMethods::WorkingFolder());
    for (const QString &order : temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(temp.filePath(order)).removeRecursively();
    const QDateTime when(QDate(2026, 12, 1), QTime(10, 0));
    for (int i = 0; i < count; ++i) {
        const QString name =
            !longNames ? QStringLiteral("Tessary Photo Lab Order %1%2").arg(i + 1).arg(QString(i, u'x'))
            : i + 1 < count
                ? QStringLiteral("Tessary Photo Lab Order %1 for Zoë Lindqvist-Hargreaves, the family reunion at "
                                 "the lake house")
                      .arg(i + 1)
                : QStringLiteral("ZoeLindqvistHargreaves_FamilyReunion_LakeHouse_Summer2026_AllTheCousins_%1")
                      .arg(i + 1);
        const QString folder = temp.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile data(QDir(folder).filePath(QLatin1String(GlobalMethods::kOrderDataFileName)));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("<Order><Images><Image Name=\"a.jpg\"/></Images></Order>");
        ASSERT_TRUE(data.flush());
        ASSERT_TRUE(data.setFileTime(when, QFileDevice::FileModificationTime));
        data.close();
    }
}

void HoldsItsSize::interruptedUploads()
{
    interruptedOrders(1);
    auto *window = new BackBurner;
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->QueueListing()->topLevelItemCount() > 0; }, 10000));
    step(window, QStringLiteral("1 order"));
    const QSize one = window->size();
    interruptedOrders(30);
    for (int rebuild = 1; rebuild <= 5; ++rebuild) {
        window->ReList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->listing(); }, 10000));
        step(window, QStringLiteral("30 orders, rebuild %1").arg(rebuild));
    }
    interruptedOrders(1);
    window->ReList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->listing(); }, 10000));
    step(window, QStringLiteral("1 order again"));
    EXPECT_EQ(sizeText(window->size()), sizeText(one)) << "the window kept the width of a longer list";
    window->close();
    closed(QStringLiteral("BackBurner"));
    interruptedOrders(0);
}

// A new window over the orders in "Temp", once its list shows them.
BackBurner *HoldsItsSize::openInterruptedUploads(int orders)
{
    auto *window = new BackBurner;
    window->show();
    const auto listed = [window, orders] {
        const QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
        return window->isVisible() && root && root->childCount() == orders;
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, 10000)) << "the list of " << orders << " orders did not show";
    return window;
}

void HoldsItsSize::withinTheScreen(QWidget *main, const QString &state)
{
    const QRect area = main->screen()->availableGeometry();
    if (area.width() < Main::kWidth || area.height() < Main::kHeight)
        return;
    const QRect frame = main->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << nameOf(main).toStdString() << " / " << state.toStdString() << ": "
                                      << frame.width() << "x" << frame.height() << " at " << frame.x() << ","
                                      << frame.y() << " beyond the screen's area " << area.width() << "x"
                                      << area.height();
}

void HoldsItsSize::greetingCard()
{
    Main *main = Main::instance();
    main->setListIndex(3);
    chooseService("12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
    GreetingCardWindow *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = GreetingCardWindow::openWindow()) != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->ThumbnailList()->count() > 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->decoding(); }, 20000));
    step(card, QStringLiteral("opened"));
    for (int row = 0; row < card->ThumbnailList()->count(); ++row) {
        card->ThumbnailList()->setCurrentRow(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card->decoding(); }, 20000));
        step(card, QStringLiteral("design %1").arg(row + 1));
        // The backdrop fills the whole window.
        if (!card->backdrop().isNull()) {
            const QImage drawn = card->grab().toImage();
            EXPECT_EQ(drawn.pixel(2, drawn.height() - 2), drawn.pixel(2, 2))
                << "the card window's backdrop ends above its bottom edge at design " << row + 1;
        }
    }
    card->CustomText()->setPlainText(QStringLiteral("Happy birthday, Grandma!\nWith love from all of us."));
    step(card, QStringLiteral("greeting"));
    card->CancelButton()->click();
    closed(QStringLiteral("GreetingCardWindow"));
    MainContainer::Current()->PopUpContainer1()->CategoryMenu()->setCurrentIndex(0);
    main->setListIndex(0);
}

void HoldsItsSize::instructions()
{
    SpecialInstructions::ShowFor(0);
    SpecialInstructions *window = SpecialInstructions::existing();
    ASSERT_NE(window, nullptr);
    step(window, QStringLiteral("first image"));
    SpecialInstructions::ShowFor(1);
    step(window, QStringLiteral("canvas"));
    {
        GlobalOrderDeletionCheck question(window);
        question.show();
        step(&question, QStringLiteral("asked"));
    }
    closed(QStringLiteral("GlobalOrderDeletionCheck"));
    window->close();
    closed(QStringLiteral("SpecialInstructions"));
    {
        GlobalOrderAdditionChecker question(Main::instance());
        question.show();
        step(&question, QStringLiteral("asked"));
    }
    closed(QStringLiteral("GlobalOrderAdditionChecker"));
}

void HoldsItsSize::uploads()
{
    OrderLines lines;
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(jpeg(QStringLiteral("upload/%1 with a longer name than most.jpg").arg(i)));
        line->MyUploadFolderName = QStringLiteral("%1.jpg").arg(i);
        line->myFileSize = quint64(QFileInfo(line->filePath()).size());
        line->OrderForThisFile = prints(i + 1);
        lines.append(line);
    }
    const QString target = QDir(GlobalMethods::WorkingFolder()).filePath(QStringLiteral("Tessary Photo Lab Order"));
    ASSERT_TRUE(testsupport::handOverAndWait(lines, target, QStringLiteral("Run sheet")));
    ASSERT_FALSE(UploadWindow::openWindows().isEmpty());
    UploadWindow *window = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->uploadstarted(); }, 10000));
    step(window, QStringLiteral("under way"));
    window->DisclosureTriangle1()->click();
    step(window, QStringLiteral("details shown"));
    window->DisclosureTriangle1()->click();
    step(window, QStringLiteral("details hidden"));
    window->PushButton2()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().isEmpty(); }, 20000));
    closed(QStringLiteral("UploadWindow"));
    QDir(target).removeRecursively();
}

void HoldsItsSize::others()
{
    const auto walkOne = [this](QWidget *window, const QString &state) {
        window->show();
        step(window, state);
        const QString name = nameOf(window);
        window->close();
        closed(name);
    };
    {
        PrefsWindow prefs;
        walkOne(&prefs, QStringLiteral("opened"));
    }
    {
        CrashCatcher prompt(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
        walkOne(&prompt, QStringLiteral("opened"));
    }
    auto *fetch = newVersionAnnounced(QStringLiteral("Tessary Lumbrel Client 3.9\n- Orders can be resumed after a "
                                                     "broken connection.\n- Greeting cards take a custom greeting."));
    auto *update = new UpdateAlertWindow(fetch);
    update->show();
    step(update, QStringLiteral("opened"));
    update->DisclosureTriangle1()->click();
    step(update, QStringLiteral("notes shown"));
    update->DisclosureTriangle1()->click();
    step(update, QStringLiteral("notes hidden"));
    update->close();
    closed(QStringLiteral("UpdateAlertWindow"));
    LabModule::setNewVersionAvailable(QString());

    walkOne(new About, QStringLiteral("opened"));
    walkOne(new ServerLog, QStringLiteral("opened"));
    walkOne(new RunSheetViewer(QStringLiteral("Customer:  Zoë Lindqvist-Hargreaves\nDelivery:  Ship by mail\n"), true),
            QStringLiteral("opened"));
    walkOne(new Helpviewer(
                QUrl::fromLocalFile(testsupport::sourceDir() + "/resources/English/readme.html").toString()),
            QStringLiteral("opened"));
    const auto line = GlobalMethods::CollectedOrderData[0];
    walkOne(new InspectorWindow(
                MainHooks::InspectorRequest{QFileInfo(line->filePath()).fileName(), line->filePath(), 0, 0, line}),
            QStringLiteral("opened"));
    walkOne(new PriceWindow, QStringLiteral("opened"));
    walkOne(new libcurlLicense, QStringLiteral("opened"));
    walkOne(new DialogWindow(QStringLiteral("Success"), QStringLiteral("Your order was received by the lab.")),
            QStringLiteral("opened"));
    StartupHooks::checkNetwork = [](QObject *, std::function<void(bool)>) {};
    auto *splash = new splashscreen;
    splash->show();
    step(splash, QStringLiteral("opened"));
    delete splash;
    closed(QStringLiteral("splashscreen"));
}

TEST_F(HoldsItsSize, EveryWindowHoldsItsSize)
{
    Main *main = openMainWithOrder();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    step(main, QStringLiteral("opened"));
    for (round = 0; round < kRounds; ++round) {
        mainWindow();
        paymentWindow();
        shipTo();
        profile();
        interruptedUploads();
        greetingCard();
        instructions();
        uploads();
        others();
        ASSERT_FALSE(HasFatalFailure());
    }
    // The main window's first look comes before the rounds.
    steps.removeFirst();
    compareRounds();
}

// The main window is arranged for what it shows: after a row is removed,
// for the rows that stay, as it was before the row came (the removed row's
// details are the tallest of all: a long name without a space in a folder
// of a long path), by either road; with the canvas's popups, one under the
// other, sharing their right edge; and within the screen.
TEST_F(HoldsItsSize, TheMainWindowIsArrangedForWhatItShows)
{
    Main *main = openMainWithOrder();
    ASSERT_FALSE(HasFailure());
    const QString tallest = jpeg(QStringLiteral("Family reunion at the lake house/Summer of 2026 with all of the "
                                                "cousins/FamilyReunionAtTheLakeHouse_Summer2026_AllTheCousins.jpg"));
    const QStringList before = arrangementOf(main);
    const struct {
        const char *road;
        std::function<void(Main *)> remove;
    } roads[] = {
        {"Remove Selected", [](Main *m) { m->DeleteButton()->click(); }},
        {"its line removed",
         [](Main *m) {
             const OrderLineList &lines = GlobalMethods::CollectedOrderData;
             m->RemoveOrderLines({lines[lines.lastIndex()].get()});
         }},
    };
    PopUpContainer *chooser = MainContainer::Current()->PopUpContainer1();
    for (round = 0; round < kRounds; ++round) {
        for (const auto &road : roads) {
            ASSERT_TRUE(listAndWait(main, tallest));
            main->setListIndex(GlobalMethods::CollectedOrderData.size() - 1);
            step(main, QStringLiteral("tallest row shown"));
            withinTheScreen(main, QStringLiteral("tallest row shown"));
            ASSERT_NE(arrangementOf(main), before) << "the tallest row takes no more room than the others";
            ASSERT_TRUE(main->DeleteButton()->isEnabled());
            road.remove(main);
            const QString state = QStringLiteral("tallest row gone (%1)").arg(QLatin1String(road.road));
            step(main, state);
            EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 4);
            EXPECT_EQ(arrangementOf(main).join(u'\n').toStdString(), before.join(u'\n').toStdString())
                << state.toStdString() << ": arranged otherwise than before the row came";
        }
        main->setListIndex(1);
        chooseService("1", "Canvas", "11x14", "Satin");
        ASSERT_TRUE(chooser->CanvasMountMenu()->isVisible());
        ASSERT_TRUE(chooser->FormatMenu()->isVisible());
        step(main, QStringLiteral("canvas"));
        withinTheScreen(main, QStringLiteral("canvas"));
        for (const QString &fault : misaligned(main))
            ADD_FAILURE() << "canvas: " << fault.toStdString();
        chooser->CategoryMenu()->setCurrentIndex(0);
        chooser->QuantityField()->clear();
    }
    compareRounds();
}

// "Interrupted Uploads" has the size of its design whatever its orders are
// called, thirty of long names and one without a space among them, each
// name whole; it opens centred over the main window at that size and holds
// still while its list changes.
TEST_F(HoldsItsSize, InterruptedUploadsHasOneSizeAndPlaceWhateverItsOrdersAreCalled)
{
    Main *main = openMainWithOrder();
    ASSERT_FALSE(HasFailure());
    interruptedOrders(0);
    BackBurner *window = openInterruptedUploads(0);
    const QSize designed = window->size();
    window->close();
    QApplication::processEvents();
    constexpr int kOrders = 30;
    for (round = 0; round < kRounds; ++round) {
        interruptedOrders(kOrders, true);
        window = openInterruptedUploads(kOrders);
        step(window, QStringLiteral("30 orders of long names"));
        for (const QString &fault : textcheck::faults(window, QStringLiteral("BackBurner")))
            ADD_FAILURE() << fault.toStdString();
        EXPECT_EQ(sizeText(window->size()), sizeText(designed)) << "the window grew past its design for its orders' names";
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const QPoint middle = OnScreen::FrameOf(main).center();
        const QRect centred(middle - QPoint(frame.width() / 2, frame.height() / 2), frame.size());
        EXPECT_EQ(frame.topLeft(), OnScreen::PlaceWithin(centred, area))
            << "not centred over the main window: at " << frame.x() << "," << frame.y() << " " << frame.width()
            << "x" << frame.height();
        // The order of the longest name is cancelled: it leaves "Temp" and
        // the list is rebuilt.
        QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
        ASSERT_TRUE(QDir(QDir(GlobalMethods::WorkingFolder()).filePath(root->child(kOrders - 1)->text(0))).removeRecursively());
        window->ReList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->QueueListing()->topLevelItem(0)->childCount() == kOrders - 1; },
                                    10000));
        step(window, QStringLiteral("the longest name cancelled"));
        EXPECT_EQ(sizeText(window->size()), sizeText(designed)) << "the window changed its size while open";
        EXPECT_EQ(window->frameGeometry().topLeft(), frame.topLeft()) << "the window moved while open";
        window->close();
        closed(QStringLiteral("BackBurner"));
    }
    interruptedOrders(0);
    compareRounds();
}

} // namespace
