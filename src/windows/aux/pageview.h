// The page view of the help viewer and the price window: an HTML page read,
// with the images and style sheets it names, on a worker, and shown once
// read, so that the GUI thread never opens a file for it.
//
//     auto *view = new PageView(this);
//     SafeLinks::attach(view);
//     view->load(QUrl::fromLocalFile(path));   // pageShown() once it is in
//
// or, where a worker of the window's own makes the page first:
//
//     PageView::Content content = PageView::read(url);  // on that worker
//     view->showContent(content);                       // on the GUI thread
//
// Relative names in the page resolve beside its file. What the page's
// reading did not find (a missing image, a background picture) is shown
// without it: the view never reads a file itself. A page that cannot be
// read is shown as one line naming the file and the reason.
#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

class PageView : public QTextBrowser {
    Q_OBJECT
public:
    // What a worker read for a page.
    struct Content {
        QUrl page;    // the page's file URL, the base of its relative names
        QString html; // empty when the page could not be read
        // The images (QImage) and style sheets (QString) the page names, by
        // their address.
        QHash<QUrl, QVariant> resources;
        QString error; // empty when the page was read
    };
    // Reads the page at this file URL and the local files it names. Any
    // thread; no widgets.
    static Content read(const QUrl &page);

    explicit PageView(QWidget *parent = nullptr);

    // Reads the page on a worker and shows it when it arrives.
    void load(const QUrl &page);
    // Shows what was read: the page, or the line saying why it was not.
    void showContent(const Content &content);
    // The page shown; empty until then.
    QUrl page() const { return m_content.page; }

signals:
    void pageShown();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    Content m_content;
    QFutureWatcher<Content> m_reading;
};
