/*
 * Asks whether unfinished uploads are to be sent again, listing the orders found on disk. Ask has
 * MessageFor build the text on a worker, waits in a local event loop, then runs the dialog modally
 * and returns the flag that the OK handler sets.
 */
#include "windows/resume/crashcatcher.h"

#include "app/buttons.h"
#include "app/core/appstate.h"
#include "app/form.h"
#include "app/formfont.h"
#include "app/core/globalmethods.h"
#include "windows/resume/backburner.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <QLabel>

CrashCatcher::CrashCatcher(const QString &message, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CrashCatcher"));
    setWindowTitle(kTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    setFixedSize(kWidth, kHeight);

    m_staticText1 = new QLabel(message, this);
    m_staticText1->setObjectName(QStringLiteral("StaticText1"));
    m_staticText1->setGeometry(20, 14, 296, 37);
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_staticText1->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = m_staticText1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_staticText1->setPalette(black);
    m_staticText1->setFont(FormFont::system(10));

    m_proceedButton = new LinuxAwareButton(AppState::kOK(), this);
    m_proceedButton->setObjectName(QStringLiteral("ProceedButton"));
    m_proceedButton->setGeometry(200, 68, 80, 20);
    m_proceedButton->setDefault(true);
    connect(m_proceedButton, &QPushButton::clicked, this, &CrashCatcher::ProceedButton_Action);

    // Escape and the close box reject the dialog, as Cancel does.
    m_deferButton = new LinuxAwareButton(AppState::kCancel(), this);
    m_deferButton->setObjectName(QStringLiteral("DeferButton"));
    m_deferButton->setGeometry(50, 68, 80, 20);
    // Qt makes a dialog's push buttons auto-default, so Return would press Cancel while it has the
    // focus. Switched off, Return goes to OK even then.
    m_deferButton->setAutoDefault(false);
    connect(m_deferButton, &QPushButton::clicked, this, &CrashCatcher::DeferButton_Action);

    setTabOrder(m_proceedButton, m_deferButton);
    // The message names the orders: the fit gives the label the lines they
    // need, and the buttons and the prompt move down by as much.
    Form::fit(this);
}

QString CrashCatcher::MessageFor(const QString &workingFolder)
{
    QString message = kMessage();
    const QDir working(workingFolder);
    // Plain files and hidden folders are passed over; an order without details gets no line, so
    // the text can be kMessage alone.
    for (const QFileInfo &order : working.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Both values go in through one arg call, so a folder name containing "%2" is not
        // substituted again.
        const QString details = BackBurner::OrderDetails(order);
        if (!details.isEmpty())
            message += u'\n' + kOrderLine().arg(order.fileName(), details);
    }
    return message;
}

bool CrashCatcher::Ask(QWidget *parent)
{
    QFutureWatcher<QString> reading;
    QEventLoop wait;
    // Connected before setFuture, so that even a worker that ends at once is heard.
    connect(&reading, &QFutureWatcher<QString>::finished, &wait, &QEventLoop::quit);
    reading.setFuture(QtConcurrent::run(&CrashCatcher::MessageFor, GlobalMethods::WorkingFolder()));
    // An end between this test and exec is not lost: the signal arrives through this thread's
    // event queue, inside the loop.
    if (!reading.isFinished())
        wait.exec();
    CrashCatcher prompt(reading.result(), parent);
    prompt.setWindowModality(Qt::ApplicationModal);
    prompt.exec();
    return prompt.ResumingPartial();
}

void CrashCatcher::ProceedButton_Action()
{
    // Ask returns this flag and ignores the dialog's result code.
    m_resumingPartial = true;
    accept();
}

// The flag keeps its initial false, so Ask returns false.
void CrashCatcher::DeferButton_Action() { reject(); }
