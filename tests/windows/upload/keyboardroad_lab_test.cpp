// An order sent to the local lab by keyboard alone: every step a key
// pressed on the control that has the keyboard focus, from choosing the
// folder in the main window through the payment window's card to the
// Upload button, and the order lands on the lab's FTP server and is
// confirmed by mail.
#include "labuploadfixture.h"

#include "order/orderhooks.h"
#include "upload/orderform.h"
#include "windows/payment/creditcardwindow.h"
#include "windows/orderentry/popupcontainer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return widget->objectName() + QLatin1Char(':') + button->text();
    return widget->objectName();
}

class KeyboardRoad : public LabUploadFixture {
protected:
    KeyboardRoad() : LabUploadFixture(QStringLiteral("Keys")) {}

    void SetUp() override
    {
        LabUploadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The lab's own price list, as the program fetched it.
        ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
            testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
        OrderModel::RegisterAppHooks();
        CreditCardWindow::RegisterHooks();
    }

    // The key pressed on the control that has the focus; the road so far
    // names it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus after " << road.join(" > ").toStdString();
        road << QStringLiteral("%1@%2").arg(QKeySequence(key | modifiers).toString(), nameOf(focus));
        QTest::keyClick(focus, key, modifiers);
    }
    // Tab until the focus is on that control, at most once round the window.
    void tabTo(const QWidget *target)
    {
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
            press(Qt::Key_Tab);
            if (HasFatalFailure())
                return;
        }
        ASSERT_EQ(QApplication::focusWidget(), target)
            << "Tab never reached " << nameOf(target).toStdString() << ": " << road.join(" > ").toStdString();
    }
    // The text typed, a key for each character, into the control that has
    // the focus.
    void type(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus after " << road.join(" > ").toStdString();
        road << QStringLiteral("\"%1\"@%2").arg(text, nameOf(focus));
        QTest::keyClicks(focus, text);
    }
    // Down (or Up) on the focused popup until it shows the text.
    void pick(const QString &text)
    {
        auto *popup = qobject_cast<QComboBox *>(QApplication::focusWidget());
        ASSERT_NE(popup, nullptr) << "no popup has the focus: " << road.join(" > ").toStdString();
        ASSERT_GE(popup->findText(text), 0) << popup->objectName().toStdString() << " offers no " << text.toStdString();
        const Qt::Key way = popup->findText(text) >= popup->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
        for (int i = 0; i < popup->count() && popup->currentText() != text; ++i)
            press(way);
        ASSERT_EQ(popup->currentText(), text) << popup->objectName().toStdString();
    }

    QStringList road;
};

} // namespace

TEST_F(KeyboardRoad, AnOrderIsChosenPricedAndSentWithKeysAlone)
{
    jpeg("order/one.jpg", QSize(300, 200));
    jpeg("order/two.jpg", QSize(200, 300));
    chosen = path("order");
    Main *window = Main::instance();
    auto *panel = static_cast<MainContainer *>(window->MainContainer1());
    PopUpContainer *chooser = panel->PopUpContainer1();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Select Folder from the keyboard.
    press(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(dialogs, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 2 && !window->busy(); }, 300000));

    // One 4x6 glossy print of every image.
    ASSERT_NO_FATAL_FAILURE(tabTo(chooser->QuantityField()));
    press(Qt::Key_1);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chooser->CategoryMenu()) << road.join(" > ").toStdString();
    pick("Prints");
    ASSERT_NO_FATAL_FAILURE(tabTo(chooser->SizeMenu()));
    pick("4x6");
    ASSERT_NO_FATAL_FAILURE(tabTo(chooser->SurfaceMenu()));
    pick("Glossy");
    ASSERT_NO_FATAL_FAILURE(tabTo(panel->AcceptButton(1)));
    press(Qt::Key_Space);
    ASSERT_TRUE(state->GlobalOrder.contains("Prints\n4x6\nGlossy")) << state->GlobalOrder.toStdString();
    ASSERT_GT(panel->PriceSummary()->rowCount(), 0) << "the totals show the order";

    // Picked up at the lab.
    ASSERT_NO_FATAL_FAILURE(tabTo(panel->ShipMenu()));
    pick("Pick up at the lab");

    // Paid by card instead of the kept cash on delivery: the payment
    // window opened, filled in and accepted with keys.
    ASSERT_NO_FATAL_FAILURE(tabTo(panel->PayButton()));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return CreditCardWindow::existing() && CreditCardWindow::existing()->isActiveWindow(); }, 20000))
        << "the payment window is not in front";
    QPointer<CreditCardWindow> payment = CreditCardWindow::existing();
    ASSERT_TRUE(payment->Termsbutton(1)->isChecked()) << "the kept choice is cash on delivery";
    ASSERT_NO_FATAL_FAILURE(tabTo(payment->Termsbutton(1)));
    press(Qt::Key_Up);
    ASSERT_TRUE(payment->Termsbutton(0)->isChecked()) << road.join(" > ").toStdString();
    ASSERT_NO_FATAL_FAILURE(tabTo(payment->CardTypePopup()));
    pick("Visa");
    ASSERT_NO_FATAL_FAILURE(tabTo(payment->CardNumberField()));
    type("4111 1111 1111 1111");
    ASSERT_NO_FATAL_FAILURE(tabTo(payment->ExpirationField()));
    const QString expires = QStringLiteral("12/%1").arg((QDate::currentDate().year() + 3) % 100, 2, 10, QLatin1Char('0'));
    type(expires);
    ASSERT_NO_FATAL_FAILURE(tabTo(payment->VCodeField()));
    type("737");
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return payment.isNull(); }, 20000))
        << "Return did not accept the card: " << road.join(" > ").toStdString();
    const PaymentChoice::Stored paid = PaymentChoice::Read(Prefs::root());
    EXPECT_FALSE(paid.cod);
    EXPECT_EQ(paid.card.type, "Visa");
    EXPECT_EQ(paid.card.number, "4111111111111111");
    EXPECT_EQ(paid.card.expires, expires);
    EXPECT_EQ(PaymentChoice::CardCode(), "737");
    // The keyboard is back where it was, on the main window's Payment, once
    // the window manager has the main window in front again (offscreen,
    // with no manager, the test does it).
    if (QGuiApplication::platformName() == u"offscreen")
        window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 20000));
    EXPECT_EQ(QApplication::focusWidget(), panel->PayButton()) << nameOf(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->UploadButton()->isEnabled(); }, 60000));

    // Upload; the focus then goes where a Space does no harm.
    ASSERT_NO_FATAL_FAILURE(tabTo(panel->UploadButton()));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().size() == 1; }, 20000));
    UploadWindow *upload = UploadWindow::openWindows().constFirst();
    const QString folder = upload->myWorkingFolder();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(window->focusWidget(), window->FileList())
        << "the main window's focus went to " << nameOf(window->focusWidget()).toStdString();
    EXPECT_FALSE(panel->AutoQuitButton()->isChecked());

    ASSERT_TRUE(closes(upload, 120000));
    for (const char *name : {"one.jpg", "two.jpg"})
        EXPECT_EQ(testsupport::readFile(onServer(folder, name)), testsupport::readFile(path("order/") + name)) << name;
    EXPECT_TRUE(QFileInfo::exists(onServer(folder, OrderForm::FileName(QDate::currentDate()))));
    EXPECT_EQ(mails().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(programQuits, 0) << "nothing asked the program to quit";
}
