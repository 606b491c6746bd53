// The special-instructions window: for one image of the order, the services
// ordered for it (list 0, left) and for all images (list 1, right), each
// with a Delete button, the image's own instructions (field 0) and the
// instructions for all images (field 1), and OK.
//
// The window holds no order data of its own. Its image is an order line of
// GlobalMethods::CollectedOrderData, held by the line itself, not by a row
// number: when images are removed in the main window, fileIndex() is the
// line's row wherever it has moved, and -1 once it has left the order (the
// window then shows no image). Everything it shows is read from that line
// (OrderForThisFile, Details, CustomTypesetting) and from AppState
// (GlobalOrder, GlobalInstructions); every change is written straight back.
//
// Lifetime: at most one window. instance() returns it or creates it hidden;
// the main window points it at its selected row on every change of the
// selection (MainHooks::updateSpecialInstructions), hidden or shown; the
// order-entry panel's button shows it (ShowFor). OK, the close box and the
// start of an upload close it, which destroys it.
//
// Field 0 shows the image's instructions in black and then its custom
// greeting on a line of its own; an edit stores the field's text, line ends
// kept, greeting left out, in the line's Details. Showing an image stores
// nothing. An image with no service at all (none of its own and none for
// all images) shows the red notice kNothingOrdered instead, and the field
// takes no input meanwhile. Field 1 stores its text as it stands in
// AppState::GlobalInstructions. Leaving a field ends its text with a line
// end when it has none.
//
// Deleting (DeleteButton_Action) takes the service out of the totals
// (CalculateOrder::ParseOrderString) and writes both lists back
// (commitChanges). The lists are written back only over the texts they
// were filled from: when another writer changed those texts meanwhile (one
// that did not tell the window through MainHooks::orderTextsChanged), the
// deletion is not made, the lists are shown afresh and the customer is told
// (kServicesChanged). A service for all images is first the subject of the
// question GlobalOrderDeletionCheck (InstructionsHooks::
// askGlobalOrderDeletion): All takes it out for every image; This Image
// gives it to every other image as a service of its own, with the
// instructions for all images added once to their instructions. A Delete
// button is enabled only while a row of its list is selected.
//
// The positions, sizes and texts of the controls are fixed: the window is
// 505 x 600 (content area, below its menu bar) and not resizable.
//
// GUI thread only.
#pragma once

#include "app/buttons.h"
#include "app/core/localized.h"
#include "app/menubars.h"

#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>

#include <memory>

class QLabel;
class QPainter;
class SpecialInstructions;
struct OrderSummary;

// The window's three pairs of controls, told apart by Index() (0: this
// image, 1: all images); every event of either control of a pair goes to
// one handler of the window, with the control.
namespace InstructionsControls {

// The instruction fields ("SpecialInstructionsField").
class SpecialInstructionsField : public QPlainTextEdit {
public:
    SpecialInstructionsField(qint64 index, SpecialInstructions *window, QWidget *parent);
    qint64 Index() const { return m_index; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    const qint64 m_index;
    SpecialInstructions *const m_window;
};

// The Delete buttons ("DeleteButton"); button i deletes from list i.
class DeleteButton : public LinuxAwareButton {
public:
    DeleteButton(qint64 index, SpecialInstructions *window, QWidget *parent);
    qint64 Index() const { return m_index; }

private:
    const qint64 m_index;
};

// The service lists ("OrderList"): one row per order record, 95 pixels
// high, its lines drawn by the window (OrderList_CellTextPaint).
class OrderList : public QListWidget {
public:
    OrderList(qint64 index, SpecialInstructions *window, QWidget *parent);
    qint64 Index() const { return m_index; }
    // The selected row, -1 for none.
    int selectedRow() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    const qint64 m_index;
    SpecialInstructions *const m_window;
};

} // namespace InstructionsControls

class SpecialInstructions : public QMainWindow, public MenuEnabler {
    Q_OBJECT
public:
    using SpecialInstructionsFieldClass = InstructionsControls::SpecialInstructionsField;
    using DeleteButtonClass = InstructionsControls::DeleteButton;
    using OrderListClass = InstructionsControls::OrderList;

    // The window: the open one, hidden or shown, else a new one, hidden (a
    // child window of the main window, which it goes with).
    static SpecialInstructions *instance();
    // The window if one is open; creates none.
    static SpecialInstructions *existing();
    // Points the window at a row of the main window's file list and shows
    // it in front (the order-entry panel's special-instructions button).
    static void ShowFor(qint64 row);
    // Sets the main window's hooks MainHooks::updateSpecialInstructions
    // (UpdateIndex on instance()) and closeSpecialInstructions, and the
    // order-entry panel's OrderEntryHooks::showSpecialInstructions (ShowFor).
    // Called once by the bootstrap.
    static void RegisterHooks();

    static constexpr int kWidth = 505;
    static constexpr int kHeight = 600;
    // The heading's margins: as wide as the captions under it.
    static constexpr int kHeadingLeft = 25;
    static constexpr int kHeadingRight = 20;

    // ---- controls, in creation order ---------------------------------------
    QLabel *FileLabel() const { return m_fileLabel; }
    QLabel *StaticText2() const { return m_staticText2; }
    QLabel *StaticText3() const { return m_staticText3; }
    // Elements 0 and 1; nullptr for any other index.
    SpecialInstructionsFieldClass *SpecialInstructionsField(qint64 index) const;
    QLabel *StaticText1() const { return m_staticText1; }
    QLabel *StaticText8() const { return m_staticText8; }
    DeleteButtonClass *DeleteButton(qint64 index) const;
    LinuxAwareButton *PushButton1() const { return m_pushButton1; }
    OrderListClass *OrderList(qint64 index) const;

    // ---- properties ----------------------------------------------------------
    // The shown image's row in GlobalMethods::CollectedOrderData (and in the
    // main window's file list) now; -1 when the window shows no image.
    qint64 fileIndex() const;
    // The shown image's order line; null when none.
    std::shared_ptr<OrderSummary> shownLine() const;
    // Whether an instruction field has the keyboard focus, and which one
    // had it last.
    bool fieldHasFocus = false;
    qint64 ReferringInstructionsIndex = 0;
    // The answers of the deletion question: the last "This Image" (false)
    // or "All" (true), and a Cancel (true until the deletion has read it).
    bool OrderedGlobally = false;
    bool cancelled = false;
    // Whether field 0 shows the notice kNothingOrdered.
    bool showsNotice() const { return m_notice; }

    // Shows the image at that row of the main window's file list: title,
    // heading, both lists, its instructions. A row that names no order line
    // (-1 among them) changes nothing.
    void UpdateIndex(qint64 index);
    // Shows the order texts afresh for the image shown: both lists, both
    // instruction fields (MainHooks::orderTextsChanged).
    void ShowOrderAfresh();

    // ---- handlers --------------------------------------------------------------
    void SpecialInstructionsField_LostFocus(SpecialInstructionsFieldClass *field);
    void SpecialInstructionsField_DropObject(SpecialInstructionsFieldClass *field, const QString &dropped);
    void SpecialInstructionsField_GotFocus(SpecialInstructionsFieldClass *field);
    void SpecialInstructionsField_TextChange(SpecialInstructionsFieldClass *field);
    void SpecialInstructionsField_Open(SpecialInstructionsFieldClass *field);
    // Whether the key is held back: in field 0 while it shows the notice.
    bool SpecialInstructionsField_KeyDown(SpecialInstructionsFieldClass *field, const QString &key);
    void DeleteButton_Action(DeleteButtonClass *button);
    void PushButton1_Action();
    void OrderList_Change(OrderListClass *list);
    // Disables the other list's Delete button; false: the list goes on to
    // handle the press.
    bool OrderList_MouseDown(OrderListClass *list, int x, int y);
    // Draws the cell's text, line under line, from the cell's left edge with
    // the first baseline one text height below its top; true: drawn.
    bool OrderList_CellTextPaint(OrderListClass *list, QPainter *painter, const QRect &cell, int row,
                                 int column);
    // MenuEnabler: the Edit items follow the instruction field in use.
    void EnableMenuItems() override;

    // ---- texts -------------------------------------------------------------------
    K_TEXT(SpecialInstructions, kTitle, "Special Instructions for ")
    K_TEXT(SpecialInstructions, kThisImage, "Ordered for This Image")
    K_TEXT(SpecialInstructions, kAllImages, "Ordered for All Images")
    K_TEXT(SpecialInstructions, kDelete, "Delete")
    K_TEXT(SpecialInstructions, kThisImageInstructions, "Special Instructions for This Image")
    K_TEXT(SpecialInstructions, kGlobalInstructions, "Special Instructions For All Images In Order")
    K_TEXT(SpecialInstructions, kNothingOrdered,
           "No services for this image have yet been ordered in the main window.")
    K_TEXT(SpecialInstructions, kServicesChanged,
           "The services of the order were changed elsewhere, so nothing was deleted. The window now shows them "
           "as they are: choose the service to delete again.")

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit SpecialInstructions(QWidget *parent);
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void Event_Open();
    bool _EditSelectAll_Action();

    // Field 0 from the shown image: its instructions and greeting in black,
    // or the notice in red when it has no service at all.
    void WriteInstructions();
    // Both lists from the order texts.
    void ListOrder();
    void PopulateListBox(const QString &orderText, qint64 index);
    QString BuildNewOrderString(qint64 index) const;
    // Writes both lists back into the order texts and refreshes the main
    // window: the marks of its rows, its order text, the ready-to-send check
    // and the totals.
    void commitChanges();
    // 0: disables Delete button 1; 1: button 0; 2: both.
    void FlushSelection(qint64 which);
    // Deletes the selected service of list 1 after the question.
    enum class Deletion { Deleted, Kept, Stale };
    Deletion deleteForAllImages(const std::shared_ptr<OrderSummary> &line, const QString &row);
    // Whether the lists still stand for the order texts they were filled
    // from (and that commitChanges last wrote).
    bool listsAreCurrent() const;
    // The texts changed under the lists: shows them afresh and says so.
    void listsWentStale();

    // Sets a field's text as the window's own doing: nothing is stored.
    void showFieldText(qint64 index, const QString &text);
    // The window after rows left the main window's list or the list was
    // rebuilt: its image gone, it shows none, else its name afresh; the
    // instructions for all images are shown afresh.
    void followOrderLines();
    // The title and the heading: the image's name ("" for none).
    void showName(const QString &name);
    void holdHeadings();
    void showNoImage();

    QLabel *m_fileLabel = nullptr;
    QStringList m_heldHeadings; // the heading of each image of the order, as last held
    QLabel *m_staticText2 = nullptr;
    QLabel *m_staticText3 = nullptr;
    SpecialInstructionsFieldClass *m_field[2] = {nullptr, nullptr};
    QLabel *m_staticText1 = nullptr;
    QLabel *m_staticText8 = nullptr;
    DeleteButtonClass *m_deleteButton[2] = {nullptr, nullptr};
    LinuxAwareButton *m_pushButton1 = nullptr;
    OrderListClass *m_orderList[2] = {nullptr, nullptr};

    std::weak_ptr<OrderSummary> m_line;
    // The texts the lists were filled from: the image's own and those for
    // all images.
    struct {
        std::weak_ptr<OrderSummary> line;
        QString own;
        QString all;
    } m_listed;
    bool m_notice = false;
    bool m_showing = false; // a field's text is being set by the window
    bool m_opened = false;
    bool m_followPending = false;
};
