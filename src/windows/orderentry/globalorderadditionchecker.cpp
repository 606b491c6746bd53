/*
 * Asks a modal yes/no question about the global order texts and, on "No", moves them onto the
 * collected order lines. "Yes" or closing the window leaves them as they are. Both buttons end in
 * accept(), so the dialog's result does not tell the answers apart; the outcome shows only in the
 * shared state of AppState and GlobalMethods.
 */
#include "windows/orderentry/globalorderadditionchecker.h"

#include "app/core/appstate.h"
#include "app/form.h"
#include "app/formfont.h"
#include "order/orderstate.h"
#include "windows/main/mainhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

GlobalOrderAdditionChecker::GlobalOrderAdditionChecker(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GlobalOrderAdditionChecker"));
    setWindowTitle(kTitle());
    // The check box under the buttons is never shown (nothing shows it): the
    // window ends under the buttons, with the margin the design gives them,
    // and the box lies out of sight below it.
    resize(439, 120);
    const QFont font12 = FormFont::system(12);
    const QFont font10 = FormFont::system(10);

    m_staticText1 = new QLabel(kDialog(), this);
    m_staticText1->setGeometry(35, 14, 384, 53);
    m_staticText1->setFont(font12);
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pushButton1 = new QPushButton(AppState::kYes(), this);
    m_pushButton1->setGeometry(111, 86, 69, 24);
    m_pushButton1->setFont(font12);
    // Without this, the button would become the default on taking focus, and Enter would answer
    // "Yes"; now Enter stays with "No".
    m_pushButton1->setAutoDefault(false);
    m_pushButton2 = new QPushButton(AppState::kNo(), this);
    m_pushButton2->setGeometry(252, 86, 69, 24);
    m_pushButton2->setFont(font12);
    m_pushButton2->setDefault(true);
    m_checkBox1 = new QCheckBox(kDontAskAgain(), this);
    m_checkBox1->setGeometry(14, 124, 226, 20);
    m_checkBox1->setFont(font10);
    m_checkBox1->hide();

    connect(m_pushButton1, &QPushButton::clicked, this, &GlobalOrderAdditionChecker::PushButton1_Action);
    connect(m_pushButton2, &QPushButton::clicked, this, &GlobalOrderAdditionChecker::PushButton2_Action);
    connect(m_checkBox1, &QCheckBox::toggled, this, &GlobalOrderAdditionChecker::CheckBox1_Action);
    Form::fit(this);
}

void GlobalOrderAdditionChecker::Ask(QWidget *parent)
{
    GlobalOrderAdditionChecker question(parent);
    // Blocks until the window is closed, so any folding is done by the time Ask returns.
    question.exec();
}

void GlobalOrderAdditionChecker::FoldIntoExistingImages()
{
    AppState *state = AppState::instance();
    if (!state)
        return;
    for (const auto &line : GlobalMethods::CollectedOrderData) {
        // The texts are appended as they stand, after what the line already holds, with no
        // separator put between.
        line->OrderForThisFile += state->GlobalOrder;
        line->Details += state->GlobalInstructions;
    }
    // Cleared only after the loop, since each line takes the same texts, and before the hook, so
    // that whoever it tells finds the move finished. Calling again at once would add nothing more.
    state->GlobalOrder.clear();
    state->GlobalInstructions.clear();
    // An open special-instructions window lists what was moved.
    MainHooks::orderTextsChanged();
}

void GlobalOrderAdditionChecker::PushButton1_Action() { accept(); }

void GlobalOrderAdditionChecker::PushButton2_Action()
{
    FoldIntoExistingImages();
    accept();
}

void GlobalOrderAdditionChecker::CheckBox1_Action(bool checked) { GlobalMethods::QuestionGlobals = !checked; }

void GlobalOrderAdditionChecker::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the question as if "Yes" had been pressed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the event keeps it from travelling on to the parent, and returning here keeps
        // it from QDialog, which would reject the dialog.
        event->accept();
        return;
    }
    // Other keys still need the base class, which turns Enter into a click on the default button.
    QDialog::keyPressEvent(event);
}
