// The run-wide state of the application object, and its localized texts.
//
// `App` (the QApplication subclass in app/) derives from AppState, so widget
// code reads App::instance()->GlobalOrder and App::kOK(); code without
// widgets (the order model, the lab-data workers' starters) reads the same
// object through AppState::instance() and the same texts as AppState::kOK().
// Tests without a QApplication create an AppState of their own.
//
// GUI thread only (thumbnailProgress and Transcript() excepted): workers get
// copies of what they need.
#pragma once

#include "app/core/localized.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

class plist;

class AppState {
public:
    AppState();
    virtual ~AppState();
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // The running application's state; null before one exists.
    static AppState *instance();

    // The order records that apply to all images, each closed by "---".
    QString GlobalOrder;
    // The special instructions for all images.
    QString GlobalInstructions;
    // The customer's PO / job number of the current order.
    QString PurchaseOrder;
    // Set and tested by the main window when its file list is cleared.
    bool orderCleared = true;
    // A document the program was asked to open (a saved order given at start
    // or handed over later), waiting for the splash screen to pass it to the
    // main window, which sets it back to empty.
    QString droppedFolderitem;
    // Percent done of the current thumbnail pass: written by the renderer
    // thread, read by the main window's timer.
    std::atomic<qint64> thumbnailProgress{0};

    // The server transcript of the run (see app/core/transcript.h, which
    // holds the text and masks credentials). Any thread.
    QString Transcript() const;

    // The program's name for folders, files and captions:
    // ProgramInfo::name(), "Tessary Lumbrel Client".
    static QString GetMyPlatformName();

    // The preferences document of the run (owned); null until read.
    plist *LumbrelPreferences() const { return m_preferences.get(); }
    void setLumbrelPreferences(std::unique_ptr<plist> document);

    // Opens the preferences file of the program's folder (Preferences::Open):
    // a first run gets the first-run defaults; a damaged file is set aside
    // under a dated name, a fresh document is used and the customer is told
    // by a notification. Called once by the start-up, after the program's
    // folder exists.
    void ReadPreferences();
    // Saves the preferences document to its file (owner-only permissions).
    // Returns false when it was not written (the document's errorMessage()
    // says why).
    bool SavePreferences();

    // A document the system asks the program to open: kept in
    // droppedFolderitem, replacing any earlier one.
    void Event_OpenDocument(const QString &document);
    // The program's command-line arguments after the program's own: every
    // argument that names an existing file is a document to open; the last
    // one is kept.
    void OpenDocuments(const QStringList &arguments);

    // A new order folder name: the customer's company (else first and last
    // name) cleaned for a folder on disk and on the lab's server, the date
    // yyyy-MM-dd, "-" and a tick count (sixtieths of a second) that grows
    // with every call. Creates nothing.
    QString CreateTargetDirectory();
    // The name after an order folder name of that pattern: the same with
    // the tick count one more ("Studio2024-05-01-1234" gives
    // "Studio2024-05-01-1235"); a name of another pattern gets "-2", and
    // one that ends so, the next number.
    static QString NextTargetDirectory(const QString &name);
    // The rows that a popup gets from the price list (AppHooks::priceListXml):
    // the text of the document element's first direct child named name
    // (letter case ignored), split at every ",", fields unchanged. A missing
    // or empty element gives none; a price list that is not well-formed XML
    // gives none and is written to the transcript once (not again for the
    // same text).
    QStringList PopupMenuItems(const QString &name);
    // The same on a given price list text; *error says why a text that does
    // not parse gave nothing.
    static QStringList PopupMenuItems(const QString &priceListXml, const QString &name,
                                      QString *error);

    // The lab's address block: Company, Address and "Tel:  " + Phone on three
    // lines; empty when no company is stored.
    QString PopulateAddressLabel();

    // Menu bar of the main window
    K_TEXT(App, kFile, "File")
    K_TEXT(App, kSaveOrder, "Save Order")
    K_TEXT(App, kImportOrder, "Import Order")
    K_TEXT(App, kFileQuit, "Quit")
    K_TEXT(App, kEdit, "Edit")
    // Empty in the original texts; the Edit menu's Undo item needs a caption.
    K_TEXT(App, kEditUndo, "Undo")
    K_TEXT(App, kEditCut, "Cut")
    K_TEXT(App, kEditCopy, "Copy")
    K_TEXT(App, kEditPaste, "Paste")
    K_TEXT(App, keditClear, "Clear")
    K_TEXT(App, kSelectAll, "Select All")
    K_TEXT(App, kRemoveImage, "Remove Image From Order")
    K_TEXT(App, kUserProfile, "User Profile...")
    K_TEXT(App, kHelp, "Help")
    K_TEXT(App, kLumbrelHelp, "Lumbrel Help...")
    K_TEXT(App, kCheckforUpdate, "Check for Update")
    K_TEXT(App, kPreferences, "Preferences...")
    K_TEXT(App, kAboutLumbrel, "About ")
    K_TEXT(App, kWindow, "Window")
    K_TEXT(App, kPrices, "Prices")
    K_TEXT(App, kOrderSummary, "Order Summary")
    K_TEXT(App, kServerTranscript, "Server Transcript")
    // Menu bar of the secondary windows
    K_TEXT(App, kPageSetup, "Page Setup")
    K_TEXT(App, kPrint, "Print")
    K_TEXT(App, kSaveText, "Save Text")
    // Buttons and check boxes
    K_TEXT(App, kOK, "OK")
    K_TEXT(App, kCancel, "Cancel")
    K_TEXT(App, kContinue, "Continue")
    K_TEXT(App, kAccountNumber, "Account Number")
    K_TEXT(App, kYes, "Yes")
    K_TEXT(App, kNo, "No")
    K_TEXT(App, kOrderForThisImage, "Order for This Image")
    K_TEXT(App, kOrderForAllImages, "Order for All Images")
    // Headings and labels of the run sheet
    K_TEXT(App, kGlobalServicesHeader, "The following services are applied to ALL FILES IN THE ORDER:")
    K_TEXT(App, kGlobalDetailsHeader, "Special Instructions for ALL FILES IN THE ORDER:")
    K_TEXT(App, kIndividualServicesHeader, "Specific services and/or specific instructions are listed by file name:")
    K_TEXT(App, kSpecialInstructions, "Special Instructions")
    K_TEXT(App, kOrderTotalsHeader, "Totals for this order:")
    K_TEXT(App, kApproximateTotal, "Approximate Total Sale:")
    K_TEXT(App, kFileList, "Complete list of all files in this upload folder:")
    // Start-up
    K_TEXT(App, kPreferencesDamaged, "Your preferences file could not be read (%1). It has been kept as \"%2\", and the program starts with new preferences.")
    K_TEXT(App, kPreferencesUnreadable, "Your preferences file could not be read (%1), and the program starts with new preferences.")
    // Start-up without the lab's server
    K_TEXT(App, kContinueOffline, "You may continue to use Lumbrel, using the most recent service and pricing information that has been stored.  ")
    K_TEXT(App, kMustQuit, "Lumbrel must quit, because necessary information from the lab server was unavailable.")
    // Declared for localisation
    K_TEXT(App, kRotateCW, "Rotate CW")
    K_TEXT(App, kRotateCCW, "Rotate CCW")
    K_TEXT(App, kPhotoPrint, "Photo Print")
    K_TEXT(App, kGlossy, "Glossy")
    K_TEXT(App, kMatte, "Matte")
    K_TEXT(App, kBordered, "Bordered")
    K_TEXT(App, kBorderLess, "Borderless")
    K_TEXT(App, kSize, "Size")
    K_TEXT(App, kPrice, "Price")
    K_TEXT(App, kPreviewHolder, "Preview Image will appear here.")
    K_TEXT(App, kPreviewsOff, "Image Previewing is switched off.")
    K_TEXT(App, kShipTo, "Ship To:")
    K_TEXT(App, kUnknownError, "An unknown error occurred.")

private:
    std::unique_ptr<plist> m_preferences;
    std::optional<size_t> m_lastBadPriceList; // hash of the last price list reported as not parsing
};
