/*
 * Collects transcript text as it arrives and moves it to the view in batches. AddToCurrentMessage
 * only appends to m_currentMessage; a repeating timer calls Timer1_Action, which empties that
 * buffer into the view. No lock guards the buffer, so both must run on the GUI thread.
 */
#include "windows/aux/serverlog.h"

#include "app/formfont.h"
#include "app/core/globalmethods.h"
#include "app/transcriptfield.h"
#include "windows/aux/auxform.h"
#include "windows/aux/textcommands.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {
constexpr QSize kContent(442, 396);
} // namespace

ServerLog::ServerLog()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

void ServerLog::Layout()
{
    setObjectName(QStringLiteral("ServerLog"));
    setWindowTitle(kTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void ServerLog::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));

    // Shows the transcript as far as it was handed out; the rest comes
    // through AddToCurrentMessage.
    m_log = new TranscriptField(this);
    m_log->setObjectName(QStringLiteral("LogWindow"));
    m_log->setFont(FormFont::system(9));
    form->place(m_log, QRect(20, 14, 402, 260), AuxForm::LockAll);

    QString explanation = kDialog();
    // The text marks its line breaks with carriage returns; the label gets newlines, so the "\r\r"
    // between the two paragraphs becomes an empty line.
    explanation.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_note = new QLabel(explanation, this);
    m_note->setObjectName(QStringLiteral("StaticText1"));
    m_note->setFont(FormFont::system(10));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->place(m_note, QRect(20, 282, 402, 94), AuxForm::LockLeft | AuxForm::LockRight | AuxForm::LockBottom);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // Ten stretches arriving within one 500 ms interval cost a single update of the view.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &ServerLog::Timer1_Action);
    m_timer->start();

    resize(form->totalSizeHint());
    TextCommands::AddMenuHandlers(this, m_log, [] { return QStringLiteral("Lumbrel Server Transcript.txt"); });
}

void ServerLog::AddToCurrentMessage(const QString &text) { m_currentMessage += text; }

void ServerLog::Timer1_Action()
{
    // The timer keeps running while nothing arrives, so an idle tick must leave the view alone.
    if (m_currentMessage.isEmpty())
        return;
    // Taken and emptied in one step on the GUI thread, where the transcript
    // hands its stretches over.
    const QString pending = std::exchange(m_currentMessage, QString());
    // The buffer is already empty here, so text added from now on waits for the next tick and is
    // not shown twice.
    m_log->Update(pending);
}

void ServerLog::EnableMenuItems()
{
    // FileQuit() may give no item. The upload state is asked for at each call, so Quit is enabled
    // again by the first call after the uploads have ended.
    if (QAction *quit = FileQuit())
        quit->setEnabled(!GlobalMethods::CheckForUploadsInProgress());
}
