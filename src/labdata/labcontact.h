// Whether the lab's server has answered in this run: the start-up that
// could not reach it goes on with the prices and services stored at an
// earlier start, and the main window says so in its status until a later
// fetch reaches the lab (the customer's check for a new version, or the
// next start).
//
//     LabContact::instance()->unanswered();   // the splash's offline decision
//     LabContact::instance()->answered();     // a configuration the lab gave
//     LabContact::instance()->pricesFromLastStart()
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QObject>

class LabContact : public QObject {
    Q_OBJECT
public:
    static LabContact *instance();

    // The prices in use are those of an earlier start: the lab has not
    // answered in this run.
    bool pricesFromLastStart() const { return m_fromLastStart; }
    // The start-up goes on without the lab, with the stored prices.
    void unanswered();
    // The lab answered a fetch.
    void answered();

    // The main window's status while the prices are those of an earlier start.
    K_TEXT(LabContact, kPricesOfLastStart,
           "The prices and services are those stored at the last start: the lab's server has not answered yet.")

signals:
    void changed();

private:
    void set(bool fromLastStart);
    bool m_fromLastStart = false;
};
