/*
 * Builds a fixed-size modal dialog in code and ties each check box to one Boolean preference. The
 * constructor sets up the window, creates the controls and only then loads their states, since the
 * open steps work through the control pointers. After that each toggle writes straight into the
 * preferences document, which leaves the OK button nothing to do but close. Loading and storing
 * share one inversion rule, and a last step decides from the stored account number whether the
 * payment box is enabled.
 */
#include "windows/prefs/prefswindow.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/core/appstate.h"
#include "app/core/prefkeys.h"
#include "app/windowhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The form's fonts: "System" at the form's sizes.
constexpr int kBoxPixels = 12;
constexpr int kDescriptionPixels = 9;

} // namespace

PrefsWindow::PrefsWindow(QWidget *parent) : QDialog(parent)
{
    Layout();
    // This also connects the toggled signals, so an open step that turns a box on runs its store
    // step at once. That only writes back the value just read; a box that stays off emits nothing.
    CreateControls();
    // The controls' open steps, then the window's.
    SavePaymentBox_Open();
    CheckBox9_Open();
    CheckBox11_Open();
    CheckBox5_Open();
    Event_Open();
}

void PrefsWindow::RegisterHooks()
{
    // The dialog lives on the stack and exec() blocks until it closes, so each request starts from
    // freshly read preferences. With no active window the parent is null and the dialog stands
    // alone.
    WindowHooks::runPrefsWindow = [] {
        PrefsWindow dialog(QApplication::activeWindow());
        dialog.exec();
    };
}

// ---- form ------------------------------------------------------------------

void PrefsWindow::Layout()
{
    setObjectName(QStringLiteral("PrefsWindow"));
    setWindowTitle(kTitle());
    // CustomizeWindowHint drops the default title bar set, so just the hints listed here apply.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setModal(true);
}

void PrefsWindow::CreateControls()
{
    const QFont boxFont = FormFont::system(kBoxPixels);
    const QFont descriptionFont = FormFont::system(kDescriptionPixels);
    using Form::place;
    // Captures by reference, which holds because the helper is used only while this function runs.
    auto makeDescription = [&](const QString &text, const char *name, int top, int height) {
        auto *label = new QLabel(text, this);
        place(label, name, 20, top, 300, height);
        label->setFont(descriptionFont);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // A label's palette is handed out as constant, so a copy is changed and set back. The text
        // is then black instead of following the theme's colour.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        return label;
    };
    auto makeBox = [&](const QString &caption, const char *name, int top, int width) {
        auto *box = new QCheckBox(caption, this);
        place(box, name, 20, top, width, 20);
        box->setFont(boxFont);
        return box;
    };

    // In tab order: the OK button, then the pairs from the bottom up.
    m_pushButton1 = new QPushButton(AppState::kOK(), this);
    place(m_pushButton1, "PushButton1", 135, 258, 69, 20);
    m_pushButton1->setFont(boxFont);
    // Enter pressed in a check box therefore triggers OK.
    m_pushButton1->setDefault(true);
    connect(m_pushButton1, &QPushButton::clicked, this, &PrefsWindow::PushButton1_Action);

    m_staticText2 = makeDescription(kSubfolderDescription(), "StaticText2", 219, 27);
    m_checkBox5 = makeBox(kSkipSubfolders(), "CheckBox5", 194, 267);
    // toggled also fires when code changes the box, not just on a click, so a later setChecked()
    // call would store too.
    connect(m_checkBox5, &QCheckBox::toggled, this, &PrefsWindow::CheckBox5_Action);

    m_staticText11 = makeDescription(kPassiveDescription(), "StaticText11", 159, 28);
    m_checkBox11 = makeBox(kPassive(), "CheckBox11", 134, 243);
    connect(m_checkBox11, &QCheckBox::toggled, this, &PrefsWindow::CheckBox11_Action);

    m_staticText9 = makeDescription(kVersionDescription(), "StaticText9", 99, 27);
    m_checkBox9 = makeBox(kCheckForNew(), "CheckBox9", 74, 271);
    connect(m_checkBox9, &QCheckBox::toggled, this, &PrefsWindow::CheckBox9_Action);

    m_saveLabel = makeDescription(KPaymentDescription(), "SaveLabel", 39, 27);
    m_savePaymentBox = makeBox(kSavePaymentInfo(), "SavePaymentBox", 14, 223);
    connect(m_savePaymentBox, &QCheckBox::toggled, this, &PrefsWindow::SavePaymentBox_Action);

    // Each call puts the second widget right after the first, so the chain has to be built from
    // front to back.
    setTabOrder(m_pushButton1, m_checkBox5);
    setTabOrder(m_checkBox5, m_checkBox11);
    setTabOrder(m_checkBox11, m_checkBox9);
    setTabOrder(m_checkBox9, m_savePaymentBox);
    m_pushButton1->setFocus();
    Form::fit(this);
}

// ---- behaviour -------------------------------------------------------------

void PrefsWindow::showPreference(QCheckBox *box, const PrefKeys::BoolKey &key, bool inverted)
{
    // A missing preference is stored with its default as it is read.
    box->setChecked(Prefs::value(key) != inverted);
}

void PrefsWindow::storePreference(QCheckBox *box, const PrefKeys::BoolKey &key, bool inverted)
{
    // On Booleans != acts as exclusive or, so loading and storing undo each other. With ActiveFTP
    // false and inverted true, the box shows false != true, checked; storing it gives true !=
    // true, false again.
    Prefs::setValue(key, box->isChecked() != inverted);
}

// Closing this way makes exec() return Rejected even after OK; the hook ignores that result.
void PrefsWindow::PushButton1_Action() { close(); }

void PrefsWindow::CheckBox5_Open() { showPreference(m_checkBox5, PrefKeys::Subfolders); }
void PrefsWindow::CheckBox5_Action() { storePreference(m_checkBox5, PrefKeys::Subfolders); }
// Both ActiveFTP handlers must pass the same inverted flag. If only this one did, a stored false
// would check the box, and the toggle would store true merely by opening the dialog.
void PrefsWindow::CheckBox11_Open() { showPreference(m_checkBox11, PrefKeys::ActiveFTP, true); }
void PrefsWindow::CheckBox11_Action() { storePreference(m_checkBox11, PrefKeys::ActiveFTP, true); }
void PrefsWindow::CheckBox9_Open() { showPreference(m_checkBox9, PrefKeys::AutoUpdate); }
void PrefsWindow::CheckBox9_Action() { storePreference(m_checkBox9, PrefKeys::AutoUpdate); }
void PrefsWindow::SavePaymentBox_Open() { showPreference(m_savePaymentBox, PrefKeys::SavePayInfoToProfile); }
void PrefsWindow::SavePaymentBox_Action() { storePreference(m_savePaymentBox, PrefKeys::SavePayInfoToProfile); }

void PrefsWindow::Event_Open()
{
    // Asked with exists() first, so that reading adds no profile and no
    // account number to the document.
    plistDict *root = Prefs::root();
    const bool account = Prefs::exists(root, PrefKeys::AccountNumber)
                         && !Prefs::value(root, PrefKeys::AccountNumber).isEmpty();
    // Disabling greys the box but leaves its check mark and the stored preference as they are.
    m_savePaymentBox->setEnabled(!account);
}
