/*
 * Decides which link addresses may leave the program and routes a page view's clicks through that
 * decision. A click is first resolved against the page's own address; a place within the page is
 * scrolled to, and the rest goes through open, which passes on only what checked returns.
 */
#include "windows/aux/safelinks.h"

#include "app/labels.h"

#include <QLoggingCategory>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcLinks, "lumbrel.aux.links")

namespace SafeLinks {

std::optional<QUrl> checked(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        // An address such as "http:page" has the right scheme but no host, and is refused.
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    if (scheme != u"mailto")
        return std::nullopt;
    // One plain address, as LabEmail accepts it; then only the subject.
    std::optional<QUrl> mail = LabEmail::mailUrl(url.path(QUrl::FullyDecoded));
    if (!mail)
        return std::nullopt;
    const QString subject = QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    QUrlQuery query;
    if (!subject.isEmpty())
        query.addQueryItem(QStringLiteral("subject"), subject);
    // The query is replaced as a whole, so "subject=Prices&cc=x" leaves only "subject=Prices".
    mail->setQuery(query);
    return mail;
}

bool open(const QUrl &url)
{
    const std::optional<QUrl> safe = checked(url);
    if (!safe) {
        qCDebug(lcLinks) << "link refused:" << url.toDisplayString();
        return false;
    }
    URLClickableTextClass::openUrl(*safe);
    return true;
}

void attach(QTextBrowser *view)
{
    // With this off the browser does not load a clicked link itself and only emits anchorClicked.
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [view](const QUrl &link) {
        // A page given as text (read on a worker) has its address as the
        // document's base.
        const QUrl page = view->source().isEmpty() ? view->document()->baseUrl() : view->source();
        const QUrl target = page.resolved(link);
        // Compared without fragments: a link "#sizes" resolves to the page's address plus
        // "#sizes", equals the page and scrolls.
        if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment)) {
            view->scrollToAnchor(target.fragment(QUrl::FullyDecoded));
            return;
        }
        open(target);
    });
}

} // namespace SafeLinks
