// Order records from the service chooser, and the values several windows
// share (the order model's share of LabModule).
//
// Order record: the text form of one ordered service, the one format in
// which the program stores, shows, re-totals and sends what was ordered.
// Every line ends with a line feed:
//     "Quantity:  " + the quantity as typed
//     one line per visible and enabled popup of the chooser, in control
//     order (category, size, surface, canvas mount, format): its shown
//     text, "Mounting:  " before the mount popup's text
//     "Typesetting:  per instructions"   on a greeting card's record once its
//                                        custom greeting is set (added by the
//                                        greeting-card window's OK, once per
//                                        image; never by the chooser)
//     "---"                              added by whoever stores the record
// Records follow one another with nothing in between: an image's own in
// OrderSummary::OrderForThisFile, the order-wide ones in AppState::GlobalOrder.
#pragma once

#include "app/core/localized.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace LabModule {

// One popup of the service chooser as it stands.
struct ChooserPopup {
    QString name;       // control name: "CategoryMenu", "SizeMenu", "SurfaceMenu", "CanvasMountMenu", "FormatMenu"
    QString shownText;  // the chosen row's text, empty when no row is chosen
    bool visible = true;
    bool enabled = true;
};

// What the service chooser (PopUpContainer) shows when a choice is
// committed. The chooser fills it from its controls: quantity =
// QuantityField->text(); then, for CategoryMenu, SizeMenu, SurfaceMenu,
// CanvasMountMenu and FormatMenu in that order, one ChooserPopup with the
// control's objectName(), currentText() (empty while no row is chosen),
// isVisibleTo(chooser) and isEnabled(). The order-entry panel passes it with
// the main window's selected row (FileList->currentRow(), -1 for none).
struct ServiceChoice {
    QString quantity;            // QuantityField's text, unchanged
    QList<ChooserPopup> popups;  // the chooser's popups in control order

    // The shown text of the popup of that control name, empty when absent.
    QString shown(const QString &controlName) const;
};

// A record entered from the chooser.
struct EnteredOrder {
    // Whether every image can take the record (only a record for all images
    // can be refused; in this program none is).
    bool verdict = true;
    // The record without its closing "---" line.
    QString record;
};

// Builds the record of the choice for the image at selectedIndex of
// GlobalMethods::CollectedOrderData (the main window's selected row) and
// adds it to the order summary through CalculateOrder::PriceRecord: once
// for mode 0 (this image), once per image of the order for mode 1 (all
// images); an image that is not charged (OrderSummary::charged) adds
// nothing. Nothing is built or priced, and *error says why, when no image
// is selected or the quantity is not a whole number above zero (blanks
// around it allowed, at most nine digits). The caller appends "---" and a
// line feed and stores the record: for mode 1 in AppState::GlobalOrder when
// the verdict is true, else in the selected line's OrderForThisFile.
std::optional<EnteredOrder> EnterThisOrder(const ServiceChoice &choice, qint64 mode,
                                           qsizetype selectedIndex, QString *error = nullptr);

// Whether the quantity text is a whole number above zero (as EnterThisOrder
// accepts it); the chooser may use it to enable its buttons.
bool IsValidQuantity(const QString &quantity);

// The number of images 0..lastIndex that cannot take the record when it is
// ordered for all images: none in this program.
qint64 CheckGlobalAcceptability(const QString &record, qint64 lastIndex);
// Told of a deleted service; nothing to do in this program.
void CheckSpecialServices(const QString &service);

// The item of that name inside the folder, created as a folder first (mode
// 0700) when nothing of that name exists. An empty folder path, or a name that is not a
// single plain file name (empty, ".", "..", or holding "/"), gives an empty
// result and creates nothing.
QString NavigateToTarget(const QString &folder, const QString &name);

// The program version that the lab's server configuration announces;
// empty at start. Thread-safe.
QString NewVersionAvailable();
void setNewVersionAvailable(const QString &version);
// The file names of the lab's greeting-card designs, in the lab's order;
// filled once per run by the chooser's card-cache worker. Thread-safe.
QStringList GreetingCardList();
void appendGreetingCard(const QString &fileName);
void clearGreetingCardList();

struct Texts {
    K_TEXT(LabModule, kNoImageSelected, "Select an image in the list before entering an order.")
    K_TEXT(LabModule, kInvalidQuantity, "The quantity must be a whole number above zero.")
};

} // namespace LabModule
