// The links that the auxiliary windows open: in their pages (help, price
// list) and behind their link labels.
//
// Only http and https addresses and mail links to one plain address are
// handed to the desktop; a mail link keeps its subject and nothing else (no
// further recipients, body or headers). Anything else (file, javascript,
// custom schemes, a mail link with a doubtful address) is refused.
#pragma once

#include <QUrl>
#include <optional>

class QTextBrowser;

namespace SafeLinks {

// The address as it may be opened, or none.
std::optional<QUrl> checked(const QUrl &url);
// Opens a checked address (URLClickableTextClass::openUrl); false when the
// address was refused.
bool open(const QUrl &url);
// Lets the page view open its links only this way. A link to a place in
// its own page scrolls there; the page is the view's source, or, for a
// page given as text, its document's base address.
void attach(QTextBrowser *view);

} // namespace SafeLinks
