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

    void interruptedOrders(int count);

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
void HoldsItsSize::interruptedOrders(int count)
{
    QDir temp(GlobalMethods::WorkingFolder());
    for (const QString &order : temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(temp.filePath(order)).removeRecursively();
    const QDateTime when(QDate(2026, 12, 1), QTime(10, 0));
    for (int i = 0; i < count; ++i) {
        const QString folder =
            temp.filePath(QStringLiteral("Tessary Photo Lab Order %1%2").arg(i + 1).arg(QString(i, u'x')));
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
    ASSERT_TRUE(GlobalMethods::DoUpload(lines, target, QStringLiteral("Run sheet")));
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

} // namespace
