// The secondary windows by keyboard alone, as a customer without a mouse has
// them: from where the focus is when a window opens, Tab goes through every
// control that takes the focus in the form's order and back to where it
// began, Shift+Tab the same road backwards, each stop showing the focus;
// Return presses the window's default button, and Escape does what the
// window's cancel button does, or nothing where the window has none.
#include "walkfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>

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

class KeyboardWalk : public WindowWalk {
protected:
    // The window closed, and where it goes when closed, gone.
    static bool gone(const QPointer<QWidget> &window)
    {
        const bool deletes = window && window->testAttribute(Qt::WA_DeleteOnClose);
        return QTest::qWaitFor([&] { return !window || (!deletes && !window->isVisible()); }, 5000);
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
};

struct Case {
    const char *name;
    // Opens the window (shown, not yet active) and gives it.
    std::function<QWidget *(KeyboardWalk &)> open;
    // Where the focus is when it opens, then Tab's stops in order.
    std::function<QList<QWidget *>(QWidget *)> road;
    // The button Return presses.
    std::function<QAbstractButton *(QWidget *)> onReturn;
    // Whether Escape closes the window (as its cancel button does), else it
    // presses nothing.
    bool escapeCloses;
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
     [](QWidget *w) -> QAbstractButton * { return as<CreditCardWindow>(w)->PushButton1(); }, true},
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
     [](QWidget *w) -> QAbstractButton * { return as<CreditCardWindow>(w)->PushButton1(); }, true},
    {"the ship-to dialog",
     [](KeyboardWalk &) -> QWidget * { return DropShipInfoWindow::ShowNew(); },
     [](QWidget *w) -> QList<QWidget *> {
         auto *d = as<DropShipInfoWindow>(w);
         QList<QWidget *> road;
         for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
             road << d->DropShipField(i);
         return road << d->FlushAddressCheckBox() << d->PushButton1() << d->PushButton4() << d->PushButton2();
     },
     [](QWidget *w) -> QAbstractButton * { return as<DropShipInfoWindow>(w)->PushButton1(); }, false},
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
     [](QWidget *w) -> QAbstractButton * { return as<GlobalOrderAdditionChecker>(w)->PushButton2(); }, false},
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
     [](QWidget *w) -> QAbstractButton * { return as<GlobalOrderDeletionCheck>(w)->PushButton1(); }, true},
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
     [](QWidget *w) -> QAbstractButton * { return as<CrashCatcher>(w)->ProceedButton(); }, true},
};

} // namespace

TEST_F(KeyboardWalk, EverySecondaryWindowIsWalkedAndAnsweredByKeys)
{
    jpeg("order/Harbour at dawn.jpg", QSize(120, 80));
    Main *main = Main::instance();
    ASSERT_TRUE(listAndWait(main, path("order")));
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Tab round the window, then back.
        QPointer<QWidget> window = c.open(*this);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window && QApplication::focusWidget()
                                                 && QApplication::focusWidget()->window() == window; }, 5000))
            << "the keyboard is not in the window: the focus is on " << nameOf(QApplication::focusWidget()).toStdString();
        QList<QWidget *> forwards = c.road(window);
        ASSERT_EQ(QApplication::focusWidget(), forwards.first())
            << "the focus is on " << nameOf(QApplication::focusWidget()).toStdString();
        forwards << forwards.takeFirst();
        QStringList unmarked;
        EXPECT_EQ(join(tabRoad(false, &unmarked)).toStdString(), join(forwards).toStdString());
        EXPECT_EQ(unmarked.join(", ").toStdString(), "") << "these show no sign of the focus";
        QList<QWidget *> backwards(forwards.rbegin() + 1, forwards.rend());
        backwards << forwards.last();
        EXPECT_EQ(join(tabRoad(true, nullptr)).toStdString(), join(backwards).toStdString());

        // Escape.
        QList<std::pair<QAbstractButton *, QSignalSpy *>> presses;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            presses.append({button, new QSignalSpy(button, &QAbstractButton::clicked)});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (c.escapeCloses) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000)) << "Escape left it open";
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(window && window->isVisible()) << "Escape closed it";
            for (const auto &[button, spy] : std::as_const(presses))
                EXPECT_EQ(spy->count(), 0) << "Escape pressed " << nameOf(button).toStdString();
        }
        for (const auto &[button, spy] : std::as_const(presses))
            delete spy;
        if (window && window->isVisible())
            window->close();
        ASSERT_TRUE(gone(window));
        // The main window in front again, as the window manager has it.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));

        // Return, wherever the focus is.
        window = c.open(*this);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window && QApplication::focusWidget()
                                                 && QApplication::focusWidget()->window() == window; }, 5000))
            << "the keyboard is not in the window: the focus is on " << nameOf(QApplication::focusWidget()).toStdString()
            << " of " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
        QAbstractButton *expected = c.onReturn(window);
        QSignalSpy pressed(expected, &QAbstractButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << "Return did not press " << nameOf(expected).toStdString();
        if (window && window->isVisible())
            window->close();
        ASSERT_TRUE(gone(window));
        closeOtherWindows();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }
}
