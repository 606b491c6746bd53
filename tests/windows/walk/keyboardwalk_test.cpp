// Every window but the main one by keyboard alone, as a customer without a
// mouse has them: from where the focus is when a window opens, Tab goes
// through every control that takes the focus in the form's order and back
// to where it began, Shift+Tab the same road backwards, each stop showing
// the focus; Return presses the window's default button, and Escape does
// what the window's cancel button does, or nothing where the window has
// none. LUMBREL_WALK_SCREENSHOTS=DIR keeps a picture of each window with
// the focus one stop on.
#include "walkfixture.h"

#include "app/globalmethods.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QTextBrowser>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

// A stop of the road: the control's name, a button's caption with it, and
// for a field that shares its name, its place among its namesakes.
QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QString name = widget->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return name + QLatin1Char(':') + QString(button->text()).remove(QLatin1Char('&'));
    const QList<QWidget *> namesakes = widget->window()->findChildren<QWidget *>(name);
    if (namesakes.size() > 1)
        name += QStringLiteral("#%1").arg(namesakes.indexOf(const_cast<QWidget *>(widget)));
    return name;
}

QString join(const QList<QWidget *> &road)
{
    QStringList names;
    for (const QWidget *w : road)
        names << nameOf(w);
    return names.join(QStringLiteral(" > "));
}

class KeyboardWalk;

// What a key does in a window: presses a button (that one, once, and no
// other), closes the window without one, or nothing at all.
struct Answer {
    enum Kind { Presses, Closes, Nothing } kind;
    std::function<QAbstractButton *(QWidget *)> button = {};
};
Answer presses(std::function<QAbstractButton *(QWidget *)> button) { return {Answer::Presses, std::move(button)}; }
const Answer kCloses{Answer::Closes};
const Answer kNothing{Answer::Nothing};

struct Case {
    const char *name;
    // Opens the window (shown, not yet active) and gives it.
    std::function<QWidget *(KeyboardWalk &)> open;
    // Where the focus is when it opens, then Tab's stops in order.
    std::function<QList<QWidget *>(QWidget *)> road;
    Answer onReturn;
    Answer onEscape;
    // Where Return is pressed when not where the focus opens (a field of
    // several lines takes Return for a line break of its own).
    std::function<QWidget *(QWidget *)> returnAt = {};
    // How the walk closes the window after a key, when not by closing it
    // where the key left it open (an upload window closes once paused; a
    // window whose key started work waits for that).
    std::function<void(QWidget *)> shut = {};
};

class KeyboardWalk : public WindowWalk {
protected:
    // The window closed, and where it goes when closed, gone.
    static bool gone(const QPointer<QWidget> &window)
    {
        const bool deletes = window && window->testAttribute(Qt::WA_DeleteOnClose);
        return QTest::qWaitFor([&] { return !window || (!deletes && !window->isVisible()); }, 60000);
    }

    // Tab (or Shift+Tab) until the focus is back where it began, at most
    // once round a window's controls and a few more: the stops, the last
    // where it began. A stop whose picture is the same with the focus and
    // after the focus has gone on is named in unmarked.
    static QList<QWidget *> tabRoad(bool backwards, QStringList *unmarked)
    {
        QWidget *start = QApplication::focusWidget();
        QList<QWidget *> road;
        QWidget *previous = nullptr;
        QImage previousFocused;
        for (int i = 0; i < 40; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                break;
            QTest::keyClick(focus, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget *now = QApplication::focusWidget();
            if (previous && previous != now && unmarked && previous->grab().toImage() == previousFocused)
                *unmarked << nameOf(previous);
            road << now;
            if (!now || now == start)
                break;
            previous = now;
            previousFocused = now->grab().toImage();
        }
        return road;
    }
    // The window walked round by Tab and Shift+Tab, then answered by
    // Escape, then opened anew and answered by Return.
    void walkByKeys(const Case &c);
    // The key pressed where the focus is: the answer the case gives.
    static void expectAnswer(QPointer<QWidget> &window, Qt::Key key, const Answer &answer);
    static void shut(const Case &c, const QPointer<QWidget> &window)
    {
        if (c.shut)
            c.shut(window);
        else if (window && window->isVisible())
            window->close();
    }
    static bool focusIn(const QPointer<QWidget> &window)
    {
        return QTest::qWaitFor([&] { return window && QApplication::focusWidget()
                                            && QApplication::focusWidget()->window() == window; }, 5000);
    }
    static std::string activeName()
    {
        return QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none";
    }
};

template <class W>
W *as(QWidget *w)
{
    return qobject_cast<W *>(w);
}

const Case kCases[] = {
    {"the payment window, cash on delivery kept",
     [](KeyboardWalk &) -> QWidget * {
         PaymentChoice::StoreCOD(Prefs::root());
         return CreditCardWindow::ShowPaymentWindow();
     },
     [](QWidget *w) -> QList<QWidget *> {
         auto *p = as<CreditCardWindow>(w);
         return {p->Termsbutton(1), p->PushButton2(), p->CheckBox1(), p->PushButton1()};
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<CreditCardWindow>(w)->PushButton1(); }), kCloses},
    {"the payment window, a card kept",
     [](KeyboardWalk &) -> QWidget * {
         EXPECT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
         return CreditCardWindow::ShowPaymentWindow();
     },
     [](QWidget *w) -> QList<QWidget *> {
         auto *p = as<CreditCardWindow>(w);
         return {p->Termsbutton(0),   p->CardNumberField(), p->CardTypePopup(), p->ExpirationField(),
                 p->VCodeField(),     p->PushButton1(),     p->PushButton2(),   p->CheckBox1()};
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<CreditCardWindow>(w)->PushButton1(); }), kCloses},
    {"the ship-to dialog",
     [](KeyboardWalk &) -> QWidget * { return DropShipInfoWindow::ShowNew(); },
     [](QWidget *w) -> QList<QWidget *> {
         auto *d = as<DropShipInfoWindow>(w);
         QList<QWidget *> road;
         for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
             road << d->DropShipField(i);
         return road << d->FlushAddressCheckBox() << d->PushButton1() << d->PushButton4() << d->PushButton2();
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<DropShipInfoWindow>(w)->PushButton1(); }), kNothing},
    {"the question whether a service goes to the images already listed",
     [](KeyboardWalk &) -> QWidget * {
         auto *q = new GlobalOrderAdditionChecker(Main::instance());
         q->setAttribute(Qt::WA_DeleteOnClose);
         q->open();
         return q;
     },
     [](QWidget *w) -> QList<QWidget *> {
         auto *q = as<GlobalOrderAdditionChecker>(w);
         return {q->PushButton2(), q->PushButton1()};
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<GlobalOrderAdditionChecker>(w)->PushButton2(); }),
     kNothing},
    {"the question which images lose a service",
     [](KeyboardWalk &) -> QWidget * {
         SpecialInstructions::ShowFor(0);
         auto *q = new GlobalOrderDeletionCheck(SpecialInstructions::existing());
         q->setAttribute(Qt::WA_DeleteOnClose);
         q->open();
         return q;
     },
     [](QWidget *w) -> QList<QWidget *> {
         auto *q = as<GlobalOrderDeletionCheck>(w);
         return {q->PushButton1(), q->PushButton2(), q->PushButton3()};
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<GlobalOrderDeletionCheck>(w)->PushButton1(); }),
     kCloses},
    {"the question about interrupted orders at the start",
     [](KeyboardWalk &) -> QWidget * {
         auto *q = new CrashCatcher(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()), Main::instance());
         q->setAttribute(Qt::WA_DeleteOnClose);
         q->open();
         return q;
     },
     [](QWidget *w) -> QList<QWidget *> {
         auto *q = as<CrashCatcher>(w);
         return {q->ProceedButton(), q->DeferButton()};
     },
     presses([](QWidget *w) -> QAbstractButton * { return as<CrashCatcher>(w)->ProceedButton(); }), kCloses},
};

} // namespace

void KeyboardWalk::expectAnswer(QPointer<QWidget> &window, Qt::Key key, const Answer &answer)
{
    const std::string keyName = QKeySequence(key).toString().toStdString();
    struct Press {
        QAbstractButton *button;
        std::string name;
        std::unique_ptr<QSignalSpy> spy;
    };
    std::vector<Press> presses;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        presses.push_back({button, nameOf(button).toStdString(),
                           std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked)});
    QAbstractButton *expected = answer.kind == Answer::Presses ? answer.button(window) : nullptr;
    QTest::keyClick(QApplication::focusWidget(), key);
    switch (answer.kind) {
    case Answer::Presses:
        // That button, once, and no other.
        for (const Press &p : presses)
            EXPECT_EQ(p.spy->count(), p.button == expected ? 1 : 0)
                << keyName << (p.button == expected ? " did not press " : " pressed ") << p.name;
        break;
    case Answer::Closes:
        // As the window's Cancel does, where it has one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000))
            << keyName << " left it open";
        break;
    case Answer::Nothing:
        QCoreApplication::processEvents();
        EXPECT_TRUE(window && window->isVisible()) << keyName << " closed it";
        for (const Press &p : presses)
            EXPECT_EQ(p.spy->count(), 0) << keyName << " pressed " << p.name;
        break;
    }
}

void KeyboardWalk::walkByKeys(const Case &c)
{
    SCOPED_TRACE(c.name);
    Main *main = Main::instance();
    // Tab round the window, then back.
    QPointer<QWidget> window = c.open(*this);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(focusIn(window)) << "the keyboard is not in the window: the focus is on "
                                 << nameOf(QApplication::focusWidget()).toStdString() << " of " << activeName();
    QList<QWidget *> forwards = c.road(window);
    ASSERT_EQ(QApplication::focusWidget(), forwards.first())
        << "the focus is on " << nameOf(QApplication::focusWidget()).toStdString();
    forwards << forwards.takeFirst();
    QStringList unmarked;
    EXPECT_EQ(join(tabRoad(false, &unmarked)).toStdString(), join(forwards).toStdString());
    EXPECT_EQ(unmarked.join(", ").toStdString(), "") << "these show no sign of the focus";
    if (!shots.isEmpty()) {
        // A picture with the focus one stop on from where it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(window->grab().save(QDir(shots).filePath(QStringLiteral("keys-%1.png").arg(c.name))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    }
    QList<QWidget *> backwards(forwards.rbegin() + 1, forwards.rend());
    backwards << forwards.last();
    EXPECT_EQ(join(tabRoad(true, nullptr)).toStdString(), join(backwards).toStdString());

    expectAnswer(window, Qt::Key_Escape, c.onEscape);
    shut(c, window);
    ASSERT_TRUE(gone(window));
    // The main window in front again, as the window manager has it.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // Return, where the focus opens or where the case puts it.
    window = c.open(*this);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(focusIn(window)) << "the keyboard is not in the window: the focus is on "
                                 << nameOf(QApplication::focusWidget()).toStdString() << " of " << activeName();
    if (c.returnAt) {
        QWidget *at = c.returnAt(window);
        at->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == at; }, 5000));
    }
    expectAnswer(window, Qt::Key_Return, c.onReturn);
    shut(c, window);
    ASSERT_TRUE(gone(window));
    closeOtherWindows();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
}

TEST_F(KeyboardWalk, EverySecondaryWindowIsWalkedAndAnsweredByKeys)
{
    jpeg("order/Harbour at dawn.jpg", QSize(120, 80));
    Main *main = Main::instance();
    ASSERT_TRUE(listAndWait(main, path("order")));
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    for (const Case &c : kCases) {
        walkByKeys(c);
        if (HasFatalFailure())
            return;
    }
}

// The other windows, with the longest content they meet: a lab name of 70
// characters, image names of 60, a customer's long name, a notice of
// several lines.
TEST_F(KeyboardWalk, EveryOtherWindowIsWalkedAndAnsweredByKeys)
{
    Prefs::setValue(PrefKeys::Company,
                    QStringLiteral("Tessary Photo Lab, Framing Gallery and Print Works of Lumbrel Falls Co"));
    const QString cardImage = QStringLiteral("Card front for the Winter Greetings of the Lindqvists.jpg");
    Main *main = openMainWithOrder({"Midsummer Wedding at Harbourside Hall Whole Family Group.jpg",
                                    "Grandma Margaret WITH Grandchildren at the Lumbrel Mills.jpg",
                                    "Harbour at dawn from the lighthouse, family reunion 2026.jpg", cardImage});
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(HasFailure());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    const qsizetype cardRow = rowOf(cardImage);
    ASSERT_GE(cardRow, 0);
    const qsizetype firstRow = cardRow == 0 ? 1 : 0;
    // A service for the first image and one for all, so that the
    // instructions window lists both.
    MainContainer *panel = MainContainer::Current();
    main->setListIndex(firstRow);
    chooseService("3", "Wallet Prints by Quantity", "Wallets (8 per sheet)", "Lustre");
    panel->AcceptButton(0)->click();
    chooseService("2", "Prints", "4x6", "Glossy");
    panel->AcceptButton(1)->click();
    ASSERT_FALSE(state->GlobalOrder.isEmpty());
    Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo)
        ->SetString(QStringLiteral("Last Name"), QStringLiteral("Lindqvist-Hargreaves-Montgomery-Worthington"));

    int handedOver = 0;
    const auto upload = [&]() -> QWidget * {
        OrderLines lines;
        ++handedOver;
        for (int i = 0; i < 3; ++i) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(jpeg(
                QStringLiteral("upload %1/%2 Midsummer Wedding at Harbourside Hall Whole Family.jpg").arg(handedOver).arg(i)));
            line->MyUploadFolderName = QStringLiteral("%1.jpg").arg(i);
            line->myFileSize = quint64(QFileInfo(line->filePath()).size());
            line->OrderForThisFile = prints(i + 1);
            lines.append(line);
        }
        const QString target = QDir(GlobalMethods::WorkingFolder())
                                   .filePath(QStringLiteral("Tessary Photo Lab Order %1").arg(handedOver));
        EXPECT_TRUE(testsupport::handOverAndWait(lines, target, QStringLiteral("Run sheet %1").arg(handedOver)));
        if (UploadWindow::openWindows().isEmpty())
            return nullptr;
        UploadWindow *window = UploadWindow::openWindows().constLast();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->uploadstarted(); }, 60000));
        return window;
    };
    const auto pauseUploads = [] {
        for (UploadWindow *window : UploadWindow::openWindows())
            window->PushButton2()->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().isEmpty(); }, 60000));
    };

    const Case cases[] = {
        {"the profile window",
         [](KeyboardWalk &) -> QWidget * {
             Profiler::ShowProfileWindow();
             return Profiler::existing();
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *p = as<Profiler>(w);
             return {p->RequiredField(0), p->RequiredField(1), p->CompanyNameField(), p->RequiredField(2),
                     p->RequiredField(3),  p->RequiredField(4), p->RequiredField(5),  p->RequiredField(6),
                     p->RequiredField(7),  p->AccountBox(),     p->HomePageLink(),    p->ContinueButton(),
                     p->EmailLink(),       p->KeyBox()};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<Profiler>(w)->ContinueButton(); }), kNothing},
        {"the special instructions window",
         [firstRow](KeyboardWalk &) -> QWidget * {
             SpecialInstructions::ShowFor(firstRow);
             return SpecialInstructions::existing();
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *s = as<SpecialInstructions>(w);
             return {s->SpecialInstructionsField(0), s->SpecialInstructionsField(1), s->PushButton1(),
                     s->OrderList(0), s->OrderList(1)};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<SpecialInstructions>(w)->PushButton1(); }),
         kNothing, [](QWidget *w) -> QWidget * { return as<SpecialInstructions>(w)->OrderList(0); }},
        {"the greeting card window",
         [&, cardRow](KeyboardWalk &) -> QWidget * {
             main->setListIndex(cardRow);
             chooseService("12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
             if (!GreetingCardWindow::openWindow())
                 GreetingCardWindow::ShowOrOpen();
             GreetingCardWindow *card = GreetingCardWindow::openWindow();
             EXPECT_NE(card, nullptr);
             if (!card)
                 return nullptr;
             EXPECT_TRUE(QTest::qWaitFor([&] { return card->ThumbnailList()->count() > 0; }, 60000));
             card->ThumbnailList()->setCurrentRow(0);
             return card;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *c = as<GreetingCardWindow>(w);
             return {c->ThumbnailList(), c->CustomText(), c->AcceptButton(), c->CancelButton(), c->CardImageList(),
                     c->AddImagesButton()};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<GreetingCardWindow>(w)->AcceptButton(); }),
         presses([](QWidget *w) -> QAbstractButton * { return as<GreetingCardWindow>(w)->CancelButton(); })},
        {"the preferences",
         [main](KeyboardWalk &) -> QWidget * {
             auto *prefs = new PrefsWindow(main);
             prefs->setAttribute(Qt::WA_DeleteOnClose);
             prefs->open();
             return prefs;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *p = as<PrefsWindow>(w);
             return {p->PushButton1(), p->CheckBox5(), p->CheckBox11(), p->CheckBox9(), p->SavePaymentBox()};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<PrefsWindow>(w)->PushButton1(); }), kCloses},
        {"an upload window",
         [&](KeyboardWalk &) -> QWidget * { return upload(); },
         [](QWidget *w) -> QList<QWidget *> {
             auto *u = as<UploadWindow>(w);
             return {u->DisclosureTriangle1(), u->PushButton2()};
         },
         kNothing, presses([](QWidget *w) -> QAbstractButton * { return as<UploadWindow>(w)->PushButton2(); }), {},
         [](QWidget *w) {
             if (w && w->isVisible())
                 as<UploadWindow>(w)->PushButton2()->click();
         }},
        {"an upload window, its order's details opened by Space",
         [&](KeyboardWalk &) -> QWidget * {
             auto *window = as<UploadWindow>(upload());
             if (!window || !focusIn(window))
                 return window;
             QTest::keyClick(window->DisclosureTriangle1(), Qt::Key_Space);
             EXPECT_TRUE(window->ThisFileOrderField()->isVisibleTo(window)
                         && window->ThisFileOrderField()->geometry().bottom() < window->centralWidget()->height())
                 << "Space did not open the order's details";
             return window;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *u = as<UploadWindow>(w);
             return {u->DisclosureTriangle1(), u->ThisFileOrderField(), u->PushButton2()};
         },
         kNothing, presses([](QWidget *w) -> QAbstractButton * { return as<UploadWindow>(w)->PushButton2(); }), {},
         [](QWidget *w) {
             if (w && w->isVisible())
                 as<UploadWindow>(w)->PushButton2()->click();
         }},
        {"the about window",
         [](KeyboardWalk &) -> QWidget * {
             auto *about = new About;
             about->show();
             return about;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *a = as<About>(w);
             return {a->CloseWindow(), a->URLClickableTextClass1(), a->DeveloperLink(), a->LabLink()};
         },
         kCloses, kCloses},
        {"the price list",
         [](KeyboardWalk &) -> QWidget * {
             auto *prices = new PriceWindow;
             prices->show();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !prices->HTMLlist().isEmpty(); }, 60000));
             return prices;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *p = as<PriceWindow>(w);
             return {p->HTMLViewer1(), p->PushButton1(), p->PushButton2()};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<PriceWindow>(w)->PushButton1(); }), kNothing},
        {"a notice",
         [](KeyboardWalk &) -> QWidget * {
             auto *notice = new DialogWindow(
                 QStringLiteral("Tessary Photo Lab, Framing Gallery and Print Works of Lumbrel Falls Co"),
                 QStringLiteral("Your order \"Midsummer Wedding at Harbourside Hall Whole Family Group\" was "
                                "received by Tessary Photo Lab, Framing Gallery and Print Works of Lumbrel "
                                "Falls Co. A confirmation is on its way to zoe@example.org."));
             // It shows without taking the focus from the customer's work;
             // the keyboard reaches it through the window manager.
             notice->show();
             notice->activateWindow();
             return notice;
         },
         [](QWidget *w) -> QList<QWidget *> { return {as<DialogWindow>(w)->CloseButton()}; },
         presses([](QWidget *w) -> QAbstractButton * { return as<DialogWindow>(w)->CloseButton(); }), kCloses},
        // Last: its Return resumes an interrupted order of the upload
        // windows above.
        {"the interrupted uploads",
         [](KeyboardWalk &) -> QWidget * {
             auto *backBurner = new BackBurner;
             backBurner->setAttribute(Qt::WA_DeleteOnClose);
             backBurner->show();
             // The order's data chosen under the first order: it can be
             // resumed, reloaded or cancelled (View Order is for its form).
             QTreeWidget *tree = backBurner->QueueListing();
             EXPECT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() > 0
                                                      && tree->topLevelItem(0)->childCount() > 0; }, 60000));
             if (tree->topLevelItemCount() == 0 || tree->topLevelItem(0)->childCount() == 0)
                 return backBurner;
             QTreeWidgetItem *order = tree->topLevelItem(0)->child(0);
             for (int i = 0; i < order->childCount(); ++i) {
                 if (order->child(i)->text(0).contains(QLatin1String(".vedErera")))
                     tree->setCurrentItem(order->child(i));
             }
             return backBurner;
         },
         [](QWidget *w) -> QList<QWidget *> {
             auto *b = as<BackBurner>(w);
             return {b->QueueListing(), b->RetrieveButton(0), b->RetrieveButton(1), b->CancelButton()};
         },
         presses([](QWidget *w) -> QAbstractButton * { return as<BackBurner>(w)->RetrieveButton(0); }), kNothing, {},
         [&](QWidget *w) {
             if (w && w->isVisible())
                 w->close();
             // The resumed order read and handed over, its window paused.
             for (int n = 1; n <= handedOver; ++n) {
                 const QString folder = QDir(GlobalMethods::WorkingFolder())
                                            .filePath(QStringLiteral("Tessary Photo Lab Order %1").arg(n));
                 EXPECT_TRUE(QTest::qWaitFor([&] { return GlobalMethods::OrderFolderClaim(folder)
                                                          == GlobalMethods::OrderFolderWork::None; }, 60000));
             }
             pauseUploads();
         }},
    };
    DialogWindow::setTimingForTesting(600000, 1000);
    for (const Case &c : cases) {
        walkByKeys(c);
        pauseUploads();
        if (HasFatalFailure())
            break;
    }
    DialogWindow::setTimingForTesting(5000, 1000);
}
