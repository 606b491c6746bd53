// The windows of later subsystems that the service chooser and the
// order-entry panel open, reached through hooks that those subsystems set
// at start-up (they sit above this library). Until they do, the defaults
// do nothing.
//
// Hooks of the main window (MainHooks::updateSpecialInstructions, ...)
// stay in windows/main/mainhooks.h; the panel calls those too.
//
// GUI thread only.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

struct OrderSummary;

namespace OrderEntryHooks {

// ---- special instructions (SpecialInstructions) ------------------------------
// Points the special-instructions window at the row (UpdateIndex; -1 keeps
// what it shows) and shows it. Set by SpecialInstructions::RegisterHooks;
// default: nothing.
extern std::function<void(qint64 row)> showSpecialInstructions;

// ---- payment (CreditCardWindow) ------------------------------------------------
// Shows the open payment window, or creates one and shows it. The window's
// OK stores the payment choice in the preferences; as it closes it calls
// the panel's CheckForLegalOrder(). Set by CreditCardWindow::RegisterHooks;
// default: nothing.
extern std::function<void()> showPaymentWindow;

// ---- ship-to address (DropShipInfoWindow) --------------------------------------
// A new ship-to dialog, shown: it fills itself from GlobalMethods::
// dropShipAddress, its OK stores the address there (one "caption:  value"
// line per field) and sets GlobalMethods::SaveDropShipAddress from its
// check box; when it closes with no address stored it puts the panel's
// AddressMenu back to row 1. Set by the customer-profile subsystem; default:
// nothing.
extern std::function<void()> showDropShipWindow;

// ---- greeting cards (GreetingCardWindow) ---------------------------------------
// Set by the greeting-card window (GreetingCardWindow::RegisterHooks); the
// defaults open no window.
// Brings the open greeting-card window to the front, or creates one and
// shows it. A new window enters the chooser's current choice for the
// selected image as it opens (MainContainer::Commit(0)); closed without its
// OK, it takes exactly that record back. Its listing waits while the
// chooser's cache thread (PopUpContainer::GreetingCardListandThumbs()) runs.
extern std::function<void()> openGreetingCardWindow;
// Whether a greeting-card window is open.
extern std::function<bool()> greetingCardWindowOpen;
// Closes every open greeting-card window (each runs its own closing).
extern std::function<void()> dumpGreetingCardWindow;
// A card's record was deleted from the image's own services (the
// special-instructions window): cardIndex counts the image's cards before
// it. Takes everything else the card brought out of the order: its lines in
// the image's instructions and the images added for it alone. Default:
// nothing.
extern std::function<void(const std::shared_ptr<OrderSummary> &line, qsizetype cardIndex)> cardWithdrawn;
// Every service of the image is about to be cleared (the panel's "Clear
// Orders for This Image"): takes out each card it holds with everything the
// card brought, as cardWithdrawn does for one. Default: nothing.
extern std::function<void(const std::shared_ptr<OrderSummary> &line)> cardsCleared;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace OrderEntryHooks
