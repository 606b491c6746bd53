// Which links the auxiliary windows open, and how a page view follows them.
#include "app/labels.h"
#include "windows/aux/safelinks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrlQuery>

#include <ostream>

// Checks the link filter by itself and then behind a page view. The first test hands a table of
// links to SafeLinks::checked and compares the URL that comes back, or its absence, with the
// expected text. The second attaches SafeLinks to a QTextBrowser and emits anchorClicked directly,
// while a replaced opener records what would leave the program. PrintTo makes googletest print a
// QString as readable text when a comparison fails.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

TEST(SafeLinks, OnlyWebAddressesAndMailToOnePlainAddressAreOpened)
{
    struct Case {
        const char *link;
        const char *opened; // nullptr: refused
    } cases[] = {
        {"http://lab.example/prices", "http://lab.example/prices"},
        {"HTTPS://lab.example/a?b=c#d", "https://lab.example/a?b=c#d"},
        {"mailto:orders@lab.example", "mailto:orders@lab.example"},
        {"mailto:orders@lab.example?subject=Prints%20please", "mailto:orders@lab.example?subject=Prints%20please"},
        // Only the subject survives: no body, copies or headers.
        {"mailto:orders@lab.example?subject=Hi&bcc=all@else.example&body=x", "mailto:orders@lab.example?subject=Hi"},
        {"mailto:orders@lab.example,boss@lab.example", nullptr},
        {"mailto:orders@lab.example%0Abcc:x@y.example", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://lab.example/", nullptr},
        {"x-custom-scheme:run", nullptr},
        {"http:///no-host", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> safe = SafeLinks::checked(QUrl(QString::fromLatin1(c.link)));
        if (!c.opened) {
            EXPECT_FALSE(safe.has_value()) << c.link;
            continue;
        }
        ASSERT_TRUE(safe.has_value()) << c.link;
        // Fully encoded, so that the %20 of the subject is compared as written; the default form
        // of toString would decode it to a blank. The scheme comes back in lower case, as QUrl
        // normalizes it.
        EXPECT_EQ(safe->toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened)) << c.link;
    }
}

TEST(SafeLinks, APageViewScrollsWithinItsPageAndOpensOnlySafeLinksOutside)
{
    QList<QUrl> opened;
    URLClickableTextClass::setUrlOpenerForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QTemporaryDir dir;
    const QString page = dir.filePath("page.html");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray html = "<html><body><a href=\"#end\">down</a>";
    // The lines make the page far taller than the view's 200 pixels, so the jump to the end must
    // move the scroll bar off 0.
    for (int i = 0; i < 200; ++i)
        html += "<p>line</p>";
    html += "<a name=\"end\">end</a></body></html>";
    file.write(html);
    file.close();

    QTextBrowser view;
    SafeLinks::attach(&view);
    view.resize(300, 200);
    view.setSource(QUrl::fromLocalFile(page));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    emit view.anchorClicked(QUrl("#end"));
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.source(), QUrl::fromLocalFile(page));
    // Another local page and a script are both dropped: the opener records nothing and the view
    // keeps its source.
    emit view.anchorClicked(QUrl("other.html"));
    emit view.anchorClicked(QUrl("javascript:alert(1)"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(view.source(), QUrl::fromLocalFile(page));
    emit view.anchorClicked(QUrl("https://lab.example/"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://lab.example/")}));
    // The opener captures the local list by reference, so it is taken out before the list is
    // destroyed.
    URLClickableTextClass::setUrlOpenerForTesting(nullptr);
}

} // namespace
