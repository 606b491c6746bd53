// The service chooser (PopUpContainer): the panel inside the order-entry
// panel (MainContainer::PopUpContainer1) with which the customer states
// what the lab is to make of an image: a quantity, then a category, a
// size, a surface, a canvas mount and a format, each popup offering only
// what the lab's price list allows for the choice before it.
//
// Controls, in creation order (also the order of the order record's
// lines, LabModule::EnterThisOrder):
//   QuantityField     up to four digits; enabled from outside (the main
//                     window); a quantity above 0 enables CategoryMenu
//   QuantityLabel     "Quantity:"
//   CategoryMenu      row 0 "Select Service Desired:", then the price
//                     list's categories ("_" shown as blanks)
//   SizeMenu          row 0 "Size:", then the category's sizes
//   SurfaceMenu       row 0 "Surface:", then the size's "Surfaces"
//   CanvasMountMenu   row 0 "Canvas Mount:", then the size's "Mounting";
//                     shown only for the category "Canvas"
//   FormatMenu        no prompt row: the "Crop_Options" (or, for a
//                     category holding "Canvas", "Canvas_Wrap") rows; hidden
//                     for a category holding "Economy", and when the list
//                     has no formats
//   GreetingCardListandThumbs   the card cache worker (cardcache.h),
//                     started when the chooser is first shown
// A row above 0 is a choice; 0 (a prompt) or -1 is none.
//
// Every change of a popup's row, by the customer or by the program, runs
// that popup's handler (the cascade relies on it). Refilling a popup
// (removing or adding rows) runs no handler: its signals are blocked while
// rows change, and a flush back to the prompt row then runs the handler once
// when the row changed, at the prompt row, where no handler opens a card
// window or commits anything.
//
// The accept gate (SetAcceptButtons) decides whether the choice is
// complete and emits acceptButtonsChanged; the order-entry panel that
// embeds the chooser enables its two accept buttons accordingly. A chooser
// that nothing embeds changes no button.
//
// The rules themselves are ChooserRules (chooserrules.h); the categories
// and sizes come from the price list that CalculateOrder parsed, read once
// when the chooser is made (SubNode()).
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "order/labmodule.h"
#include "windows/orderentry/chooserrules.h"

#include <QWidget>

class CardCacheThread;
class OrderingPopupClass;
class QComboBox;
class QLabel;
class QuantityButtonClass;

class PopUpContainer : public QWidget {
    Q_OBJECT
public:
    explicit PopUpContainer(QWidget *parent = nullptr);
    ~PopUpContainer() override;

    // ---- controls, in creation order -------------------------------------
    QuantityButtonClass *QuantityField() const { return m_quantityField; }
    QLabel *QuantityLabel() const { return m_quantityLabel; }
    QComboBox *CategoryMenu() const { return m_categoryMenu; }
    OrderingPopupClass *SizeMenu() const { return m_sizeMenu; }
    OrderingPopupClass *SurfaceMenu() const { return m_surfaceMenu; }
    OrderingPopupClass *CanvasMountMenu() const { return m_canvasMountMenu; }
    QComboBox *FormatMenu() const { return m_formatMenu; }
    // Not running before it was started and again once its pass has ended.
    CardCacheThread *GreetingCardListandThumbs() const { return m_cardThread; }

    // The categories and their items, from the price list of the moment the
    // chooser was made.
    const ChooserRules::Catalogue &SubNode() const { return m_catalogue; }

    // ---- handlers ------------------------------------------------------------
    // Enables CategoryMenu exactly while the quantity is above 0 (else puts
    // it back on its prompt row); with a category chosen, runs the gate
    // again (a greeting card below its minimum quantity closes it).
    void QuantityField_TextChange();
    // Restyles CategoryMenu and fills it (and SubNode) from the price list.
    // A price list that offers no category leaves the prompt row alone and
    // tells the customer once ("Error").
    void CategoryMenu_Open();
    // Gives each popup the room of every row the price list can put in it.
    void HoldEveryRow();
    void CategoryMenu_Change();
    void SizeMenu_Change();
    void SurfaceMenu_Change();
    void CanvasMountMenu_Change();
    // The chooser opens: starts the card cache worker (once).
    void Event_Open();

    // The accept gate: whether the choice is complete (ChooserRules::
    // AcceptGate over the popups, and no greeting card below its minimum
    // quantity); emits acceptButtonsChanged with the verdict.
    void SetAcceptButtons();
    bool ChoiceComplete() const;
    // Closes every open greeting-card window (OrderEntryHooks).
    void dumpGreetingCardWindow();
    // Shows the open greeting-card window, or opens one (OrderEntryHooks).
    void OpenGreetingCardWindow();
    // The card catalogue's base address from the "Website" preference
    // (CardListing::BaseURL).
    QString GetBaseURL() const;

    // What the order record reads of the chooser.
    LabModule::ServiceChoice CurrentChoice() const;
    // The rules of the category shown in CategoryMenu.
    ChooserRules::Category CurrentCategory() const;

    K_TEXT(PopUpContainer, kQuantity, "Quantity:")
    K_TEXT(PopUpContainer, kInsufficient, "A minimum quantity is required for this service.")
    K_TEXT(PopUpContainer, kThumbnailCacheNotReady,
           "I am still obtaining the card designs.  If this is a new installation, this is probably normal.  Please give me a moment.")
    K_TEXT(PopUpContainer, kPriceListUnusable,
           "The lab's price list could not be read, so no services can be chosen. Please try again when the lab's server can be reached.")
    K_TEXT(PopUpContainer, kSelectService, "Select Service Desired:")
    K_TEXT(PopUpContainer, kSize, "Size:")
    K_TEXT(PopUpContainer, kSurface, "Surface:")
    K_TEXT(PopUpContainer, kCanvasMount, "Canvas Mount:")
    K_TEXT(PopUpContainer, kQuantityTip, "Quantity must always be entered before other menus are enabled.")

signals:
    // The gate's verdict, after every evaluation.
    void acceptButtonsChanged(bool complete);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Leaves only the prompt row and selects it; runs the popup's handler
    // when that changed its row.
    void FlushPopMenu(QComboBox *popup);
    // Appends the item's options of that name (ChooserRules::
    // FinishingOptions) after the rows there; false when it has none.
    bool AdjustFinishingOptions(const PriceList::Item *item, QComboBox *popup, const QString &name);
    void runChangeHandler(QComboBox *popup);

    QuantityButtonClass *m_quantityField;
    QLabel *m_quantityLabel;
    QComboBox *m_categoryMenu;
    OrderingPopupClass *m_sizeMenu;
    OrderingPopupClass *m_surfaceMenu;
    OrderingPopupClass *m_canvasMountMenu;
    QComboBox *m_formatMenu;
    CardCacheThread *m_cardThread;
    ChooserRules::Catalogue m_catalogue;
    bool m_opened = false;
};
