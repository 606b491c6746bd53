// The price-list window: the lab's price list as a web page
// ("Prices.html", windows/aux/pricepage.h), with "Close" and "Open in
// Browser" (the page in the desktop's browser, from where it prints).
//
// The application's Prices item opens it (App::_PriceViewer_Action), or
// brings the open one to the front. It shows at once; a worker then checks
// the folders, obtains the page file (made from a copy of the current price
// list when there is no usable one) and reads it with the images it names
// (PageView), and the page is shown when it has it ("Open in Browser" is
// off until then). When no page can be had it says so in a message box and
// closes. Links in the page
// open only as SafeLinks allows. Deleted when closed.
#pragma once

#include "app/core/localized.h"
#include "app/windowhooks.h"
#include "windows/aux/pageview.h"

#include <QFutureWatcher>
#include <QWidget>

class QLabel;
class QPushButton;

class PriceWindow : public QWidget, public PriceWindowKind {
    Q_OBJECT
public:
    PriceWindow();

    PageView *HTMLViewer1() const { return m_view; }
    QPushButton *PushButton1() const { return m_close; }
    QPushButton *PushButton2() const { return m_openInBrowser; }
    QLabel *StaticText1() const { return m_note; }

    // The page file shown (HTMLlist); empty until the page is shown.
    QString HTMLlist() const { return m_page; }
    // Whether the opening failed (the window then closes itself).
    bool failed() const { return m_failed; }

    K_TEXT(PriceWindow, kTitle, " Services Available Through Lumbrel")
    K_TEXT(PriceWindow, kClose, "Close")
    K_TEXT(PriceWindow, kOpenInBrowser, "Open in Browser")
    K_TEXT(PriceWindow, kPriceListProblem,
           "There is a problem obtaining the price list.  This should be impossible.  If this persists, quit and restart Lumbrel.")

private:
    void Layout();
    void CreateControls();
    void Event_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    void openingFailed();
    struct Loaded {
        QString page;
        PageView::Content content;
        QString error; // empty when the page was read
    };
    static Loaded load(const QString &priceListXml);
    void pageLoaded();

    PageView *m_view = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_openInBrowser = nullptr;
    QLabel *m_note = nullptr;
    QString m_page;
    bool m_failed = false;
    QFutureWatcher<Loaded> m_loading;
};
