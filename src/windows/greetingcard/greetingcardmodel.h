// What the greeting-card window writes into the order and reads back, as
// plain text (no widgets): the design titles, the custom greeting block,
// the card's lines in the image's instructions, the record of an image added
// for the card, taking the card's record back out, and the seasonal
// background.
//
// Line ends are "\n" throughout, as in every order text of the program.
#pragma once

#include "app/core/localized.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// The window's texts (key "GreetingCardWindow." + the name).
struct GreetingCardTexts {
    // Follows the lab's name in the window's title.
    K_TEXT(GreetingCardWindow, kGreetingCardTitle, " Greeting Card Designs")
    K_TEXT(GreetingCardWindow, kNotYetCached,
           "This image is not yet cached.  Unless you are offline, it should be available momentarily")
    K_TEXT(GreetingCardWindow, kAddImage, "Add Image")
    K_TEXT(GreetingCardWindow, kImageList, "Image(s) Used")
    K_TEXT(GreetingCardWindow, kAdditionalFiles, "Additional Files")
    K_TEXT(GreetingCardWindow, kAdditionalImage, "Additional Image for Card")
    K_TEXT(GreetingCardWindow, kUseDesign, "Use Design:  ")
    K_TEXT(GreetingCardWindow, kCustomText, "Custom Text (Optional)")
    K_TEXT(GreetingCardWindow, kMainWindowBusy,
           "The image was not added: the main window is still adding or rendering images. Please add it again in a moment.")
    K_TEXT(GreetingCardWindow, kCardImageGone,
           "The image this card was for is no longer in the order, so the card was not ordered.")
};

namespace GreetingCardModel {

// The opening and closing sequences of the greeting block.
inline constexpr char16_t kGreetingOpening[] = u"##### Custom Greeting #####\n\n";
inline constexpr char16_t kGreetingClosing[] = u"\n\n#####";

// The title of the design whose cache name is entry: every "%20" becomes
// two blanks, then the text before the first "." ("Winter%20Pines.jpg" ->
// "Winter  Pines").
QString DesignTitle(const QString &entry);

// The value of OrderSummary::CustomTypesetting for this greeting: the
// opening sequence, the greeting as typed, the closing sequence.
QString GreetingBlock(const QString &greeting);
// The greeting stored in a CustomTypesetting value: the text after the
// first opening sequence (up to a second one), cut before the first closing
// sequence; empty when there is no opening sequence.
QString StoredGreeting(const QString &customTypesetting);

// What an accepted card appends to the instructions (Details) of the image
// it is for: with added images a line end, "Additional Files:" and one line
// per name; then always "Use Design:  " + the design's title and a line
// end (directly after the instructions when no list came before).
QString CardDetails(const QStringList &addedNames, const QString &designTitle);

// One card's lines in an image's instructions, as CardDetails wrote them:
// where they start, how long they are, and the images named as added.
struct CardLines {
    qsizetype at = 0;
    qsizetype length = 0;
    QStringList addedNames;
};
// Every card's lines in the instructions, first to last.
QList<CardLines> CardsInDetails(const QString &details);

// The instructions without name among the added images of every card,
// each card's lines as CardDetails writes them for the images left (an
// image that has left the order is named by no card). Unchanged when no
// card names it.
QString WithoutAddedImage(const QString &details, const QString &name);
// The instructions with the image named before named after in every card
// that lists it (the order renamed it). Unchanged when no card names it.
QString RenamedInCards(const QString &details, const QString &before, const QString &after);

// The order record of an image added for a card: "Quantity:  1", the
// additional-image service, "---". It carries no price of its own (the
// card's price covers it): RegisterHooks names its service to the pricing
// as unpriced.
QString AddedImageRecord();

// The line that charges a card's custom greeting on its record.
inline constexpr char16_t kTypesettingLine[] = u"Typesetting:  per instructions\n";
// Charges the custom greeting on the card's record: the last copy of
// record (a whole record, "---" line included) that stands at a record
// boundary of the order text gets kTypesettingLine in front of its "---"
// line. Nothing changes when a record of the text is charged already (a
// greeting is charged once per image) or the text holds no such copy.
// Whether the text changed.
bool ChargeGreeting(QString *orderText, const QString &record);

// Takes one copy of record (a whole record, "---" line included) out of the
// order text: the last one that stands at a record boundary. False, and the
// text unchanged, when the text holds none.
bool WithdrawRecord(QString *orderText, const QString &record);

// The seasonal background file of the folder: the first file, in name
// order, whose name contains ".bg." (letter case ignored); empty when the
// folder is missing or holds none.
QString BackgroundFile(const QString &folder);
// The window's backdrop: size, filled black, with the background drawn at
// its own size at (left, 0), cut at the edges. Null for a null background.
QImage Backdrop(const QImage &background, const QSize &size, int left);

// The colour for text drawn over the backdrop's area: black over a light
// backdrop, white over a dark one (the average grey below 128).
QColor TextColourOver(const QImage &backdrop, const QRect &area);

// The picture shrunk to fit into box (proportions kept) when it is larger;
// as it is otherwise.
QImage FitInto(const QImage &picture, const QSize &box);

} // namespace GreetingCardModel
