/*
 * Asks a three-button modal question and leaves the answer as flags on the asking window. The
 * first two buttons go through answer(), which stores the choice and accepts, while the third
 * rejects. QDialog routes both accept() and reject() to done(), where m_answered tells a given
 * answer from a plain close.
 */
#include "windows/instructions/globalorderdeletioncheck.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/buttons.h"
#include "app/core/appstate.h"
#include "windows/instructions/specialinstructions.h"

#include <QApplication>
#include <QLabel>

GlobalOrderDeletionCheck::GlobalOrderDeletionCheck(SpecialInstructions *myWindow)
    : QDialog(myWindow), m_myWindow(myWindow)
{
    Layout();
    CreateControls();
}

void GlobalOrderDeletionCheck::Layout()
{
    setObjectName(QStringLiteral("GlobalOrderDeletionCheck"));
    setWindowTitle(kTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(kWidth, kHeight);
    setSizeGripEnabled(true);
}

void GlobalOrderDeletionCheck::CreateControls()
{
    const QFont font = FormFont::system(12);

    m_staticText1 = new QLabel(kDialog(), this);
    m_staticText1->setObjectName(QStringLiteral("StaticText1"));
    m_staticText1->setGeometry(39, 24, 365, 40);
    m_staticText1->setFont(font);
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignCenter);
    m_staticText1->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette p = m_staticText1->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    m_staticText1->setPalette(p);

    const struct {
        const char *name;
        int left;
        QString caption;
        void (GlobalOrderDeletionCheck::*action)();
    } buttons[3] = {
        {"PushButton1", 46, kThisImage(), &GlobalOrderDeletionCheck::PushButton1_Action},
        {"PushButton2", 171, kAll(), &GlobalOrderDeletionCheck::PushButton2_Action},
        {"PushButton3", 300, AppState::kCancel(), &GlobalOrderDeletionCheck::PushButton3_Action},
    };
    for (int i = 0; i < 3; ++i) {
        auto *button = new LinuxAwareButton(buttons[i].caption, this);
        button->setObjectName(QLatin1String(buttons[i].name));
        button->setGeometry(buttons[i].left, 81, 101, 20);
        button->setFont(font);
        // Buttons in a QDialog are auto-default unless told otherwise, and one that gains focus
        // would then take Return away from the default button chosen below.
        button->setAutoDefault(false);
        connect(button, &QAbstractButton::clicked, this, buttons[i].action);
        m_pushButton[i] = button;
    }
    // This Image answers Return; Escape cancels (QDialog::reject).
    m_pushButton[0]->setDefault(true);
    m_pushButton[0]->setFocus();
    Form::fit(this);
}

void GlobalOrderDeletionCheck::answer(bool globally)
{
    // Must be set before accept(), which runs done() at once; otherwise done() would see no answer
    // and set cancelled as well.
    m_answered = true;
    if (m_myWindow)
        m_myWindow->OrderedGlobally = globally;
    accept();
}

void GlobalOrderDeletionCheck::PushButton1_Action() { answer(false); }

void GlobalOrderDeletionCheck::PushButton2_Action() { answer(true); }

void GlobalOrderDeletionCheck::PushButton3_Action() { reject(); }

void GlobalOrderDeletionCheck::done(int result)
{
    // On this path OrderedGlobally keeps whatever value it had, so it counts as an answer only
    // while cancelled is false. Nothing in this class clears cancelled, so it has to be false
    // before the question is shown.
    if (!m_answered) {
        m_answered = true;
        if (m_myWindow)
            m_myWindow->cancelled = true;
    }
    QDialog::done(result);
}
