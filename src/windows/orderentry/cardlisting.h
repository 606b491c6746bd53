// The lab's greeting-card catalogue as its web site publishes it, read
// without widgets or network: the catalogue's base address, the card and
// background names of its HTML listing, and which names may become file
// names in the local cache.
//
// The catalogue lives below the lab's web site (the preference "Website"):
//   <base>images/<name>   a card's full picture, or a seasonal background
//   <base>thumbs/<name>   a card's thumbnail
// where <base> is BaseURL(website). The listing is the HTML page at
// <base>images/: a <ul> whose <li> entries each link one name.
#pragma once

#include <QString>
#include <QStringList>

namespace CardListing {

// The catalogue's base address from the "Website" preference: the text
// after its first "http://" (letter case ignored) up to a second one, or
// the whole text when it holds none ("https://" is kept whole), followed by
// "/Images/GreetingCards/". Nothing is trimmed, added or merged.
QString BaseURL(const QString &website);

// The names the listing links, in listing order, as written (not
// URL-decoded, so "%20" stays): the part after the first "<ul>" up to a
// second one, cut at its first "</ul>", split at every "<li>"; of each
// piece the text after its first "<a href=\"" (up to a second one) before
// its first "\">". Pieces without a link give no name. Markers are found
// ignoring letter case.
QStringList ListingNames(const QString &html);

enum class Kind {
    Ignored,    // neither ".jpg" nor ".png" in it
    Card,       // ".jpg" or ".png", and no ".bg."
    Background, // ".jpg" or ".png", and ".bg."
};
// What a listing name stands for (containment, any position, any case).
Kind Classify(const QString &name);
// Whether a card is stored as JPEG (its name contains ".jpg"), else PNG.
bool IsJpeg(const QString &name);

// Whether a listing name can be a file name in a cache folder: one plain
// component, no "/", "\" or control character, not beginning with "." (so
// neither "." nor ".."), not empty.
bool IsPlainFileName(const QString &name);

} // namespace CardListing
