// Control-state persistence: colours, windows, lists, popups and simple
// controls kept in ordinary entries.
#include "plisttesthelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QWidget>

using plisttest::describe;

namespace {

// The test framework builds a new fixture for each test, so entries and errors stored by one test
// do not reach the next.
class PlistControls : public ::testing::Test {
protected:
    // Gives the message only while the document reports an error, so an empty string stands for no
    // error.
    QString error() const { return doc.error() ? doc.errorMessage() : QString(); }

    plist doc;
    // Must stay declared after doc: members are initialised in declaration order, and this
    // initialiser calls into doc.
    plistDict *root = doc.root();
};

} // namespace

TEST_F(PlistControls, Colours)
{
    const struct {
        QColor colour;
        // The text is two hex digits each for red, green and blue: 15, 0, 1 gives 0F0001, with the
        // leading zeros kept. The last colour has alpha 10, which the six digits cannot hold.
        const char *text;
    } cases[] = {{QColor(0, 128, 255), "0080FF"}, {QColor(15, 0, 1), "0F0001"},
                 {QColor(255, 128, 0, 10), "FF8000"}};
    for (const auto &c : cases) {
        root->SetColor("c", c.colour);
        EXPECT_EQ(root->GetString("c"), c.text);
        const QColor back = root->GetColor("c");
        // QColor::rgb() reports an opaque value whatever the alpha, so this compares the three
        // channels only; the next check shows that a colour read back is opaque.
        EXPECT_EQ(back.rgb(), c.colour.rgb());
        EXPECT_EQ(back.alpha(), 255);
    }
    // Reading a missing colour gives black and also stores it, which the following GetString
    // confirms. With a fallback passed in, that colour is returned and stored instead: 1, 2, 3
    // becomes 010203.
    EXPECT_EQ(root->GetColor("missing"), QColor(0, 0, 0));
    EXPECT_EQ(root->GetString("missing"), "000000");
    EXPECT_EQ(root->GetColor("other", QColor(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(root->GetString("other"), "010203");

    root->SetInteger("n", 4);
    // An entry of another type is not converted: the read falls back to black and records the
    // mismatch.
    EXPECT_EQ(root->GetColor("n"), QColor(0, 0, 0));
    EXPECT_EQ(error(), "Type Mismatch: n is a integer");
    root->SetColor("n", QColor(1, 1, 1));
    EXPECT_EQ(error(), "Type Mismatch: n is a integer");

    root->AddArray("A");
    root->child("A")->AppendColor(QColor(255, 0, 0));
    EXPECT_EQ(describe(root->child("A")), "string=FF0000");
    // The root is a dict, and appending works on arrays only, so this sets an error that names the
    // node.
    root->AppendColor(QColor(255, 0, 0));
    EXPECT_EQ(error(), "root is not an array");
}

TEST_F(PlistControls, Windows)
{
    QWidget window;
    window.setWindowTitle("Order");
    window.setGeometry(40, 50, 300, 200);
    // child() makes the dict when the key is missing. The extra entry is there to show that
    // storing a window adds to a dict and does not replace it.
    root->child("Main")->SetString("extra", "kept");
    root->SetWindow("Main", &window);
    // Storing twice must update the same keys; the description below has windowName and WindowPos
    // once each.
    root->SetWindow("Main", &window);
    EXPECT_EQ(describe(root->child("Main")),
              "extra:string=kept;windowName:string=Order;"
              "WindowPos:dict{left:integer=40;top:integer=50;width:integer=300;height:integer=200}");

    QWidget restored;
    root->GetWindow("Main", &restored);
    EXPECT_EQ(restored.windowTitle(), "Order");
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));

    QWidget fresh;
    fresh.setWindowTitle("New");
    fresh.setGeometry(1, 2, 30, 40);
    root->GetWindow("Other", &fresh); // missing: stores the window as it is
    EXPECT_EQ(fresh.geometry(), QRect(1, 2, 30, 40));
    EXPECT_EQ(root->child("Other")->child("WindowPos")->GetInteger("width"), 30);

    root->AddArray("Windows");
    // In an array the window becomes an element without a key of its own, reached by position.
    root->child("Windows")->AppendWindow(&window);
    EXPECT_EQ(root->child("Windows")->index(0)->GetString("windowName"), "Order");
}

TEST_F(PlistControls, ListBoxesAndPopups)
{
    QListWidget files;
    files.setObjectName("Files");
    files.addItems({"x", "y", "z"});
    // Row 1 is "y", and it is the text of the current row, not its number, that ends up under
    // "default".
    files.setCurrentRow(1);
    root->SetListbox(&files);
    // The key joins the object name and the control index. No controlIndex property is set here,
    // which gives -1; the table below sets 2 and is stored as Table.2.
    EXPECT_EQ(describe(root->child("Files.-1")),
              "default:string=y;elements:array[string=x;string=y;string=z]");

    QListWidget restored;
    // The name has to match that of the saved list, since the entry is looked up by it.
    restored.setObjectName("Files");
    root->GetListbox(&restored, true);
    ASSERT_EQ(restored.count(), 3);
    EXPECT_EQ(restored.item(2)->text(), "z");
    EXPECT_EQ(restored.currentRow(), 1);

    QTableWidget table(2, 2);
    table.setObjectName("Table");
    table.setProperty("controlIndex", 2);
    // Cell r, c takes letter r * 2 + c, so row 1, column 0 gets letter 2, "c". The table takes
    // ownership of the items.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table.setItem(r, c, new QTableWidgetItem(QString("abcd").mid(r * 2 + c, 1)));
    root->SetListbox(&table);
    EXPECT_EQ(describe(root->child("Table.2")->child("elements")),
              "array[string=a;string=b];array[string=c;string=d]");
    // Starts with no rows and one column more than was stored: the restore has to add the rows
    // itself and leave the third column blank.
    QTableWidget wide(0, 3);
    wide.setObjectName("Table");
    wide.setProperty("controlIndex", 2);
    root->GetListbox(&wide, false);
    ASSERT_EQ(wide.rowCount(), 2);
    EXPECT_EQ(wide.item(1, 1)->text(), "d");
    // A blank cell may have no item at all, so both forms are accepted.
    EXPECT_TRUE(!wide.item(1, 2) || wide.item(1, 2)->text().isEmpty());

    QComboBox sizes;
    sizes.setObjectName("Sizes");
    // "A" and "a" differ only in case. The selection at index 2 comes back only if the stored text
    // is matched with regard to case; otherwise index 0 would match first.
    sizes.addItems({"A", "B", "a"});
    sizes.setCurrentIndex(2);
    root->SetPopup(&sizes);
    root->SetPopup(&sizes); // replaces, does not add
    EXPECT_EQ(root->child("Sizes.-1")->child("elements")->count(), 3);
    QComboBox back;
    back.setObjectName("Sizes");
    root->GetPopup(&back, true);
    EXPECT_EQ(back.count(), 3);
    EXPECT_EQ(back.currentIndex(), 2);
    // Without select, or with no item matching, the selection is left
    // alone: the empty popup selects nothing.
    QComboBox unselected;
    unselected.setObjectName("Sizes");
    root->GetPopup(&unselected, false);
    EXPECT_EQ(unselected.count(), 3);
    EXPECT_EQ(unselected.currentIndex(), -1);
    root->child("Sizes.-1")->SetString("default", "none of them");
    QComboBox unmatched;
    unmatched.setObjectName("Sizes");
    root->GetPopup(&unmatched, true);
    EXPECT_EQ(unmatched.count(), 3);
    EXPECT_EQ(unmatched.currentIndex(), -1);

    root->AddArray("Controls");
    root->child("Controls")->AppendPopup(&sizes);
    root->child("Controls")->AppendPopup(&sizes);
    // Appending the same popup again leaves one element, so the second call does not add a
    // duplicate.
    EXPECT_EQ(root->child("Controls")->count(), 1);
}

// Reading an element that is missing stores it: over stored "elements"
// whose keys are not the element numbers (a dict written by hand or by
// another program) a restore must still end, and stores at most one entry
// per element it was asked for.
TEST_F(PlistControls, RestoresEndOverElementsWhoseKeysAreNotNumbers)
{
    // Builds the node by hand under the key that the control will look up. The returned pointer
    // refers to the node inside the document, so a later count includes whatever the restore
    // stored there.
    const auto storeOddElements = [this](const QString &key) {
        plistDict *node = root->child(key);
        node->SetString("default", "b");
        plistDict *elements = node->child("elements");
        elements->SetString("a", "x");
        elements->SetString("b", "y");
        elements->SetString("c", "z");
        return elements;
    };
    const struct {
        const char *what;
        // The widget is returned with ownership; the loop puts it in a unique_ptr, which deletes
        // it after each case.
        std::function<QWidget *()> restore;
        const char *key;
    } cases[] = {
        {"popup",
         [this]() -> QWidget * {
             auto *popup = new QComboBox;
             popup->setObjectName("Odd");
             root->GetPopup(popup, true);
             return popup;
         },
         "Odd.-1"},
        {"list box",
         [this]() -> QWidget * {
             auto *list = new QListWidget;
             list->setObjectName("Odd");
             root->GetListbox(list, true);
             return list;
         },
         "Odd.-1"},
    };
    for (const auto &c : cases) {
        // Both cases use the same key, so what the previous restore stored has to go first, or the
        // limit of 3 + 3 entries would not hold.
        root->Remove(c.key);
        plistDict *elements = storeOddElements(c.key);
        // What the control gets is open; that the restore ends is not.
        std::unique_ptr<QWidget> restored(c.restore());
        // Three entries were there; at most three more were asked for.
        EXPECT_LE(elements->count(), 6) << c.what;
    }
    QStringList items;
    root->Remove("Texts");
    plistDict *texts = root->child("Texts");
    texts->SetString("a", "x");
    texts->SetString("b", "y");
    // Two entries must give two items, even though neither key is a number.
    root->GetList("Texts", items, 0);
    EXPECT_EQ(items.size(), 2);
}

TEST_F(PlistControls, SimpleControls)
{
    QLineEdit field("typed");
    // Simple controls use the bare object name as their key, without the index suffix that lists
    // and popups have.
    field.setObjectName("Name");
    root->GetEditField(&field); // missing: stores the current text
    EXPECT_EQ(root->GetString("Name"), "typed");
    root->SetString("Name", "stored");
    root->GetEditField(&field);
    EXPECT_EQ(field.text(), "stored");

    QCheckBox box;
    box.setObjectName("COD");
    box.setChecked(true);
    root->SetCheckbox(&box);
    // Cleared on purpose, so that a checked box afterwards can only come from the stored value.
    box.setChecked(false);
    root->GetCheckbox(&box);
    EXPECT_TRUE(box.isChecked());

    QRadioButton radio;
    radio.setObjectName("Company");
    // Puts a string where the radio button expects its state; the read must report the mismatch
    // and leave the button off.
    root->SetString("Company", "Lab");
    root->GetRadio(&radio);
    EXPECT_EQ(error(), "Type Mismatch: Company is a string");
    EXPECT_FALSE(radio.isChecked());

    QLabel label("Caption");
    label.setObjectName("Label");
    root->SetStaticText(&label);
    // Emptied first, so the caption seen below has to come from the document.
    label.setText("");
    root->GetStaticText(&label);
    EXPECT_EQ(label.text(), "Caption");
}

TEST_F(PlistControls, DumpGoesToTheClipboard)
{
    root->SetBoolean("AutoUpdate", true);
    doc.Dump();
    // The clipboard needs a running QGuiApplication, so this test cannot run without one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), doc.DumpText());
}
