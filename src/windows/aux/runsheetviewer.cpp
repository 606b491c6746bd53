/*
 * Shows one run sheet as plain text and, when the opener allows it, replaces it with a newly built
 * one. The constructor creates the controls, sets the state of the refresh button and then fills
 * the text area. Printing and saving take what the text area holds at that moment, so after a
 * refresh they use the new text and not the one the window was opened with.
 */
#include "windows/aux/runsheetviewer.h"

#include "app/formfont.h"
#include "app/buttons.h"
#include "app/core/globalmethods.h"
#include "app/core/prefkeys.h"
#include "app/menubars.h"
#include "order/runsheet.h"
#include "windows/aux/auxform.h"
#include "windows/aux/textcommands.h"

#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>

namespace {
constexpr QSize kContent(532, 438);
} // namespace

RunSheetViewer::RunSheetViewer(const QString &text, bool refreshable) : myOrder(text)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    m_refresh->setEnabled(refreshable);
    m_refresh->setVisible(refreshable);
    // Must follow CreateControls, since m_display is null until then.
    m_display->setPlainText(myOrder);
}

QString RunSheetViewer::SuggestedFileName()
{
    return GlobalMethods::CompanyFileName(Prefs::value(PrefKeys::Company), QStringLiteral("Order"));
}

void RunSheetViewer::Layout()
{
    setObjectName(QStringLiteral("RunSheetViewer"));
    setWindowTitle(kTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void RunSheetViewer::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));

    m_display = new QPlainTextEdit(this);
    m_display->setObjectName(QStringLiteral("OrderDisplay"));
    m_display->setReadOnly(true);
    m_display->setFont(FormFont::system(10));
    // The text area wraps long lines at its width by default, so nothing is out of reach without
    // this bar.
    m_display->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form->place(m_display, QRect(17, 11, 495, 321), AuxForm::LockAll);

    // Trimming takes off the carriage return that ends kDialog, which is of no use in a label.
    m_note = new QLabel(kDialog().trimmed(), this);
    m_note->setObjectName(QStringLiteral("StaticText1"));
    m_note->setFont(FormFont::system(10));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->place(m_note, QRect(17, 344, 495, 34), AuxForm::LockLeft | AuxForm::LockRight | AuxForm::LockBottom);

    m_refresh = new LinuxAwareButton(kRefresh(), this);
    m_refresh->setObjectName(QStringLiteral("PushButton1"));
    // Laid out as it opens: 5 pixels taller than its form's 20.
    m_refresh->Event_Open();
    AuxForm::setDefaultButton(this, m_refresh);
    form->place(m_refresh, QRect(199, 390, 126, 25), AuxForm::LockLeft | AuxForm::LockBottom);

    resize(form->totalSizeHint());
    connect(m_refresh, &QPushButton::clicked, this, &RunSheetViewer::PushButton1_Action);
    // The function itself is handed over, not a name, so the company and date are looked up at
    // each save. Being static, it needs no window.
    TextCommands::AddMenuHandlers(this, m_display, &RunSheetViewer::SuggestedFileName);
}

// Replaces the view's text only; myOrder is const and keeps the text from the opening.
void RunSheetViewer::PushButton1_Action() { m_display->setPlainText(GlobalMethods::CreateRunSheet()); }
