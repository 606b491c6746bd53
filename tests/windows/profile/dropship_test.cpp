// The ship-to dialog: its form, OK only with every field filled (nothing
// changes before), Clear and Cancel, the keep flag, the destination menu's
// return to row 1, and the address through a saved order and back.
#include "profilefixture.h"

#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "windows/main/maincontainerkind.h"
#include "windows/profile/dropshipinfowindow.h"
#include "windows/profile/errorprovider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Drives the ship-to dialog and checks what it leaves in the order: the address, kept as one text
// in GlobalMethods, the keep flag, and the row of the main window's destination menu. Every test
// starts with the main window shown and row 2 chosen, then opens a dialog, fills it and leaves it
// by one of its buttons. Address and flag are static and shared by all tests, so they are reset
// before and after each one. These sample values stand in the order of the dialog's fields, which
// the helpers rely on.
const QStringList kValues = {"Bo", "Lind", "Lind & Co", "2 Harbour Rd", "Malmo", "SK", "21119"};

class DropShipTest : public ProfileFixture {
protected:
    void SetUp() override
    {
        ProfileFixture::SetUp();
        GlobalMethods::ResetOrderState();
        // Set before the main window is asked for, as the menu takes its rows from this list. It
        // names two destinations, yet the tests use rows 1 and 2, because row 0 comes before them.
        CalculateOrder::setXmlstring(QStringLiteral("<PriceList><Delivery>Pick up,Ship</Delivery>"
                                                     "<Destination>To me,To another party</Destination></PriceList>"));
        // Answers the question about a partial order with no, so that showing the main window does
        // not wait for a user.
        MainHooks::askResumePartial = [](QWidget *) { return false; };
        Main::instance()->show();
        destination()->setCurrentIndex(2);
    }
    void TearDown() override
    {
        // Catches dialogs that a test left open or that a failed ASSERT skipped over. The list is
        // returned by value, so deleting a dialog does not disturb the loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<DropShipInfoWindow *>(w))
                delete w;
        GlobalMethods::ResetOrderState();
        CalculateOrder::setXmlstring(QString());
        ProfileFixture::TearDown();
    }

    // Looked up at each call and not checked for null: it needs the main window that SetUp made.
    static QComboBox *destination() { return Main::existing()->MainContainer1()->AddressMenu(); }

    // The dialog is deleted some time after it closes, so tests that close it hold the result in a
    // QPointer.
    static DropShipInfoWindow *open() { return DropShipInfoWindow::ShowNew(); }
    // Needs at least seven values, in the order of the fields.
    static void fill(DropShipInfoWindow *dialog, const QStringList &values)
    {
        for (int i = 0; i < 7; ++i)
            dialog->DropShipField(i)->setText(values[i]);
    }
    static QStringList fields(DropShipInfoWindow *dialog)
    {
        QStringList texts;
        for (int i = 0; i < 7; ++i)
            texts << dialog->DropShipField(i)->text();
        return texts;
    }
    // Builds the expected text: caption, colon, two spaces, value and a line end, also after the
    // last line. The sample values begin "First Name:  Bo\nLast Name:  Lind\n".
    static QString address(const QStringList &values)
    {
        const char *captions[] = {"First Name", "Last Name", "Company", "Address", "City", "State", "ZIP"};
        QString text;
        for (int i = 0; i < 7; ++i)
            text += QLatin1String(captions[i]) + ":  " + values[i] + "\n";
        return text;
    }
    // Waits until the dialog is deleted and not merely hidden, running the event loop for up to
    // five seconds. A click can return before the deletion.
    static bool closed(const QPointer<DropShipInfoWindow> &dialog)
    {
        return QTest::qWaitFor([&] { return dialog.isNull(); }, 5000);
    }
};

} // namespace

TEST_F(DropShipTest, FormHoldsSevenFieldsUnderTheirCaptionsInTabOrder)
{
    DropShipInfoWindow *dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Ship-to Information for This Order");
    EXPECT_EQ(dialog->size(), QSize(378, 340));
    // The highest index and not the number of fields: 6 for seven fields.
    EXPECT_EQ(dialog->arrayBound, 6);
    const char *captions[] = {"First Name", "Last Name", "Company", "Address", "City", "State", "ZIP"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(dialog->FieldLabel(i)->text(), captions[i]);
        EXPECT_EQ(dialog->DropShipField(i)->objectName(), "DropShipField");
        // Each caption stands above its field.
        EXPECT_EQ(dialog->FieldLabel(i)->x(), dialog->DropShipField(i)->x()) << i;
        EXPECT_LT(dialog->FieldLabel(i)->y(), dialog->DropShipField(i)->y()) << i;
        EXPECT_TRUE(dialog->DropShipField(i)->text().isEmpty());
    }
    EXPECT_FALSE(dialog->FlushAddressCheckBox()->isChecked());
    EXPECT_TRUE(dialog->PushButton1()->isDefault());
    // After the fields and the keep box, Tab goes to OK, then Cancel (PushButton4), then Clear
    // (PushButton2), which is not the order of their numbers.
    QList<QWidget *> expected;
    for (int i = 0; i < 7; ++i)
        expected << dialog->DropShipField(i);
    expected << dialog->FlushAddressCheckBox() << dialog->PushButton1() << dialog->PushButton4()
             << dialog->PushButton2();
    EXPECT_EQ(tabChain(dialog->DropShipField(0)), expected);
}

// Return presses OK, the default button; Escape presses none of the three
// buttons and leaves the dialog open with what was typed.
TEST_F(DropShipTest, ReturnPressesOkAndEscapePressesNothing)
{
    QPointer<DropShipInfoWindow> dialog = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // One count for all three buttons. It belongs to the test, so it can still be read after the
    // dialog is gone.
    int pressed = 0;
    for (QPushButton *button : {dialog->PushButton1(), dialog->PushButton2(), dialog->PushButton4()})
        QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    fill(dialog, kValues);
    // Sent to a field, to the box and to the dialog itself, since a key that a child ignores goes
    // on to its parent. A plain QDialog would be rejected by it.
    for (QWidget *place : std::initializer_list<QWidget *>{dialog->DropShipField(3), dialog->FlushAddressCheckBox(), dialog})
        QTest::keyClick(place, Qt::Key_Escape);
    // Gives a deletion or a late close time to happen; checked at once, the dialog could still
    // look open.
    QTest::qWait(50);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(fields(dialog), kValues);
    // No address is stored yet, so a cancelled dialog would have put the menu back to row 1.
    EXPECT_EQ(destination()->currentIndex(), 2);

    QTest::keyClick(dialog->DropShipField(6), Qt::Key_Return);
    ASSERT_TRUE(closed(dialog));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(GlobalMethods::dropShipAddress, address(kValues));
}

TEST_F(DropShipTest, OkWithEveryFieldFilledBuildsTheAddressAndKeepsTheDestination)
{
    QPointer<DropShipInfoWindow> dialog = open();
    QStringList values = kValues;
    values[1] = "  Lind ";          // blanks are content, kept
    values[2] = "Lind:  Print";     // the separator inside a value
    fill(dialog, values);
    dialog->PushButton1()->click();
    // Checked before waiting for the close: the address is complete when the click returns.
    EXPECT_EQ(GlobalMethods::dropShipAddress, address(values));
    ASSERT_TRUE(closed(dialog));
    EXPECT_EQ(destination()->currentIndex(), 2);

    // Reopened: every value whole, also the one holding ":  ".
    dialog = open();
    // The company's line reads "Company:  Lind:  Print". Only the first separator ends the
    // caption; splitting at each one would bring back just "Lind".
    EXPECT_EQ(fields(dialog), values);
    dialog->PushButton1()->click();
    EXPECT_EQ(GlobalMethods::dropShipAddress, address(values));
}

TEST_F(DropShipTest, EmptyFieldsAreMarkedAndTheAddressStaysAsItWas)
{
    // Set before the dialog opens, which fills all seven fields from it. Clearing two then leaves
    // exactly those two to be marked.
    GlobalMethods::dropShipAddress = address(kValues);
    QPointer<DropShipInfoWindow> dialog = open();
    dialog->DropShipField(2)->clear();
    dialog->DropShipField(6)->clear();
    dialog->PushButton1()->click();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(dialog->ErrorProvider1()->hasError(dialog->DropShipField(i)), i == 2 || i == 6) << i;
    EXPECT_EQ(dialog->ErrorProvider1()->errorMessage(dialog->DropShipField(2)),
              "This is a required field for the chosen shipping method.");
    EXPECT_EQ(GlobalMethods::dropShipAddress, address(kValues)) << "a refused OK changed the address";
    EXPECT_FALSE(dialog.isNull());
    // Each reason shows under its field's row, and goes with the mark.
    for (int i : {2, 6}) {
        // Looked up for each field, as the label exists only while its field is marked.
        QLabel *reason = dialog->ErrorProvider1()->messageLabel(dialog->DropShipField(i));
        ASSERT_NE(reason, nullptr) << i;
        EXPECT_FALSE(reason->isHidden()) << i;
        EXPECT_EQ(reason->text(), DropShipInfoWindow::InfoMissing()) << i;
        EXPECT_GT(reason->y(), dialog->DropShipField(i)->geometry().bottom()) << i;
    }
    // Held in a QPointer to see the label deleted. No event loop runs between the new text and the
    // check, so the deletion must happen within setText.
    const QPointer<QLabel> zip = dialog->ErrorProvider1()->messageLabel(dialog->DropShipField(6));
    dialog->DropShipField(6)->setText("90210");
    EXPECT_TRUE(zip.isNull()) << "the mended row kept its line of text";
    EXPECT_EQ(dialog->ErrorProvider1()->messageLabel(dialog->DropShipField(6)), nullptr);

    // Cancel keeps the address and the destination.
    dialog->PushButton4()->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_EQ(GlobalMethods::dropShipAddress, address(kValues));
    // Cancel leaves row 2 alone here because an address from before still stands; without one it
    // returns the menu to row 1.
    EXPECT_EQ(destination()->currentIndex(), 2);
}

TEST_F(DropShipTest, LeavingWithoutAnAddressReturnsTheDestinationToRowOne)
{
    // Cancel right after the dialog opened from row 2; the close box; Clear.
    const std::function<void(DropShipInfoWindow *)> ways[] = {
        [](DropShipInfoWindow *d) { d->PushButton4()->click(); },
        [](DropShipInfoWindow *d) { d->close(); },
        [](DropShipInfoWindow *d) { d->reject(); },
        [](DropShipInfoWindow *d) { d->PushButton2()->click(); },
    };
    for (const auto &leave : ways) {
        // Each pass ends with the menu on row 1, so the starting state is set up again for the
        // next.
        GlobalMethods::dropShipAddress.clear();
        destination()->setCurrentIndex(2);
        QPointer<DropShipInfoWindow> dialog = open();
        // All fields are filled, so the empty address below shows that typed text counts for
        // nothing until OK.
        fill(dialog, kValues);
        dialog->FlushAddressCheckBox()->setChecked(true);
        EXPECT_TRUE(GlobalMethods::SaveDropShipAddress) << "the box takes effect at once";
        leave(dialog);
        ASSERT_TRUE(closed(dialog));
        EXPECT_TRUE(GlobalMethods::dropShipAddress.isEmpty());
        EXPECT_EQ(destination()->currentIndex(), 1);
        EXPECT_FALSE(GlobalMethods::SaveDropShipAddress) << "row 1 turns the keep flag off";
    }

    // Clear with an address: gone.
    GlobalMethods::dropShipAddress = address(kValues);
    destination()->setCurrentIndex(2);
    QPointer<DropShipInfoWindow> dialog = open();
    // Unlike Cancel, Clear also drops an address that was accepted earlier, and the menu goes back
    // to row 1 with it.
    dialog->PushButton2()->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_TRUE(GlobalMethods::dropShipAddress.isEmpty());
    EXPECT_EQ(destination()->currentIndex(), 1);
}

TEST_F(DropShipTest, TheKeepFlagShowsInTheBox)
{
    // Flag and address are both set before opening. With an address, Cancel leaves the destination
    // where it is, so nothing turns the flag off.
    GlobalMethods::SaveDropShipAddress = true;
    GlobalMethods::dropShipAddress = address(kValues);
    QPointer<DropShipInfoWindow> dialog = open();
    EXPECT_TRUE(dialog->FlushAddressCheckBox()->isChecked());
    dialog->PushButton4()->click();
    ASSERT_TRUE(closed(dialog));
    EXPECT_TRUE(GlobalMethods::SaveDropShipAddress);
}

TEST_F(DropShipTest, AnAddressComesBackFromASavedOrderIntoTheFields)
{
    QPointer<DropShipInfoWindow> dialog = open();
    QStringList values = kValues;
    // The separator inside a value and, in the next line, a letter outside ASCII must both survive
    // the file as well as the dialog.
    values[3] = "2 Harbour Rd:  Unit 4";
    values[4] = "Malmö";
    fill(dialog, values);
    dialog->PushButton1()->click();
    ASSERT_TRUE(closed(dialog));

    const SavedOrder order = GlobalMethods::SnapshotCurrentOrder(QString(), QString(), QStringLiteral("Order-1"));
    const QString file = data->programFolder() + "/saved.vedErera";
    ASSERT_TRUE(testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order)));
    // Copied before the global is cleared, so the address compared below can only have come from
    // the file.
    const QString written = GlobalMethods::dropShipAddress;
    GlobalMethods::dropShipAddress.clear();

    const auto loaded = GlobalMethods::ReadSavedOrder(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->header.dropShipAddress, written);
    // Reading an order returns its header; the test itself puts the address where the dialog looks
    // for it, and does so before opening one.
    GlobalMethods::dropShipAddress = loaded->header.dropShipAddress;
    dialog = open();
    EXPECT_EQ(fields(dialog), values);
}

TEST_F(DropShipTest, ShowDropShipWindowOpensANewDialogEachTime)
{
    ShowDropShipWindow();
    ShowDropShipWindow();
    int dialogs = 0;
    // Each visible dialog adds one, as the condition counts as 0 or 1. Two means that the second
    // call neither reused nor replaced the first dialog.
    for (QWidget *w : QApplication::topLevelWidgets())
        dialogs += qobject_cast<DropShipInfoWindow *>(w) && w->isVisible();
    EXPECT_EQ(dialogs, 2);
}
