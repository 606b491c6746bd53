// The preferences dialog: four check boxes, each mirroring one Boolean
// preference of the root of the preferences document, with a description
// under each, and an OK button.
//
//   SavePaymentBox  "SavePayInfoToProfile"  keep the payment choice when the
//                                           main window closes; offered only
//                                           to customers without a lab
//                                           account number
//   CheckBox9       "AutoUpdate"            look for a newer version at start
//   CheckBox11      "ActiveFTP", inverted   the box says "Use Passive FTP"
//   CheckBox5       "Subfolders"            do not import subfolders
//
// Each box shows its stored preference when the dialog is built and stores
// every change at once in the document held by the application object; there
// is no Cancel, and closing the dialog in any way keeps every change. The
// dialog saves no file: the change reaches the preferences file with the
// next save of the document (the main window's closing, a confirmed
// profile). A missing preference reads and is stored as its one default
// (PrefKeys). The customer profile is only read, never added to.
//
// A new dialog is made and run modally for every request
// (GlobalMethods::ShowPrefs through WindowHooks::runPrefsWindow, which
// RegisterHooks sets).
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace PrefKeys {
struct BoolKey;
}

class PrefsWindow : public QDialog {
    Q_OBJECT
public:
    explicit PrefsWindow(QWidget *parent = nullptr);

    // Sets WindowHooks::runPrefsWindow: a new dialog, run modally.
    static void RegisterHooks();

    // The form's size (not resizable).
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 298;

    // Controls
    QPushButton *PushButton1() const { return m_pushButton1; }
    QLabel *StaticText2() const { return m_staticText2; }
    QCheckBox *CheckBox5() const { return m_checkBox5; }
    QLabel *StaticText11() const { return m_staticText11; }
    QCheckBox *CheckBox11() const { return m_checkBox11; }
    QLabel *StaticText9() const { return m_staticText9; }
    QCheckBox *CheckBox9() const { return m_checkBox9; }
    QLabel *SaveLabel() const { return m_saveLabel; }
    QCheckBox *SavePaymentBox() const { return m_savePaymentBox; }

    // Event handlers
    void PushButton1_Action();
    void CheckBox5_Open();
    void CheckBox5_Action();
    void CheckBox11_Open();
    void CheckBox11_Action();
    void CheckBox9_Open();
    void CheckBox9_Action();
    void SavePaymentBox_Open();
    void SavePaymentBox_Action();
    // The account rule: the payment box is enabled exactly when the profile
    // holds no account number (an empty one counts as none).
    void Event_Open();

    K_TEXT(PrefsWindow, kEnableThumbnails, "Enable thumbnail images")
    K_TEXT(PrefsWindow, KwarnOnDupes, "Warn on duplicate file names")
    K_TEXT(PrefsWindow, kSkipSubfolders, "Do not import subfolders")
    K_TEXT(PrefsWindow, kThumbnailDescription, "If it is not necessary to see preview images, you may disable this feature for faster performance.")
    K_TEXT(PrefsWindow, kDupeDescription, "Files from different source folders could happen to have the same name.  Lumbrel will keep them straight.")
    K_TEXT(PrefsWindow, kSubfolderDescription, "Set preferred behavior when importing entire image folders.")
    K_TEXT(PrefsWindow, kCheckForNew, "Check for new version on launch.")
    K_TEXT(PrefsWindow, kPassive, "Use Passive FTP")
    K_TEXT(PrefsWindow, kVersionDescription, "You may manually check the status of this version of Lumbrel under the \"Help\" menu.")
    K_TEXT(PrefsWindow, kPassiveDescription, "Passive mode is the default setting, and is recommended for most users with routers and firewalls. ")
    K_TEXT(PrefsWindow, kTabCaption0, "Order Options")
    K_TEXT(PrefsWindow, kTabCaption1, "Lumbrel Behavior")
    K_TEXT(PrefsWindow, kTitle, "Lumbrel Preferences")
    K_TEXT(PrefsWindow, kSavePaymentInfo, "Save Payment Information")
    K_TEXT(PrefsWindow, KPaymentDescription, "Saves your payment information for whenever you use Lumbrel.  This is only for non-account customers.")

private:
    void Layout();
    void CreateControls();

    // A box shows its preference (inverted: the opposite) and stores its
    // state (inverted: the opposite) when it changes.
    static void showPreference(QCheckBox *box, const PrefKeys::BoolKey &key, bool inverted = false);
    static void storePreference(QCheckBox *box, const PrefKeys::BoolKey &key, bool inverted = false);

    QPushButton *m_pushButton1 = nullptr;
    QLabel *m_staticText2 = nullptr;
    QCheckBox *m_checkBox5 = nullptr;
    QLabel *m_staticText11 = nullptr;
    QCheckBox *m_checkBox11 = nullptr;
    QLabel *m_staticText9 = nullptr;
    QCheckBox *m_checkBox9 = nullptr;
    QLabel *m_saveLabel = nullptr;
    QCheckBox *m_savePaymentBox = nullptr;
};
