// The customer profile window (Profiler): the customer's name, company,
// lab account number, postal address, phone number and e-mail address, and
// a price-sheet key when the lab has given one. It opens instead of the main
// window at the first start (the preferences hold no "CustomerContactInfo")
// and later from Edit > User Profile; there is one at a time.
//
// Continue checks before it stores anything:
//   - a required field (every RequiredField element: first and last name,
//     address, city, state, ZIP, phone, e-mail) that is empty refuses it
//     with a notification and a mark beside every empty one (the warning
//     itself at the first, "Required." at the others); a second
//     Continue while one is still empty quits the program, saving nothing;
//   - a malformed e-mail address refuses it with a mark on that field;
//   - when the price-sheet key or its box was touched ("PriceSheetChanged"),
//     the customer's price list is fetched for the key in the field while
//     the window waits (CustomerPriceSheet); a list the lab does not give
//     keeps the window open, its box unchecked.
// Then the profile is stored in "CustomerContactInfo" under its fixed keys
// (app/core/customerprofile.h), the preferences are saved, and the window
// closes; its closing shows the main window. A save that fails is told and
// keeps the window open.
//
// The window has no close box. Closed in another way (the window manager,
// the program's Quit) without an accepted profile, it brings an open main
// window to the front, or quits the program when there is none (the first
// start).
//
// The custom FTP login (FTPBox, CustomFTPuser, CustomFTPpassword, Label1)
// lies beyond the window's right edge and is never shown nor reachable by
// the keyboard. Its handlers run when their events come; the login test runs
// on a worker.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "windows/profile/controlset.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class AddressLabel;
class BackdropCanvas;
class ErrorProvider;
class LabEmail;
class LabWebSiteLink;
class LinuxAwareButton;
class QAction;
class QCheckBox;
class QGroupBox;
class QTimer;
class VersionReporter;
class customFTPlogin;

namespace CustomerPriceSheet {
struct Result;
}

class Profiler : public QMainWindow {
    Q_OBJECT
public:
    // The one profile window, created (not shown) when none exists.
    static Profiler *instance();
    // The open profile window, or nullptr.
    static Profiler *existing();
    // Shows the one profile window and brings it to the front; an open one
    // keeps what the customer has typed.
    static void ShowProfileWindow();
    // Sets StartupHooks::showProfileWindow and profileWindowOpen,
    // MainHooks::showProfileWindow and OrderEntryHooks::showDropShipWindow.
    static void RegisterHooks();

    // The content area's largest (and first) size.
    static constexpr int kWidth = 468;
    static constexpr int kHeight = 491;

    // ---- controls, by name ---------------------------------------------------
    QLineEdit *RequiredField(int index) const { return m_required[index]; }
    QLineEdit *CompanyNameField() const { return m_companyName; }
    QLineEdit *AccountNumberField() const { return m_accountNumber; }
    QLabel *FieldLabel(int index) const { return m_captions[index]; }
    QCheckBox *AccountBox() const { return m_accountBox; }
    LabWebSiteLink *HomePageLink() const { return m_homePage; }
    LinuxAwareButton *ContinueButton() const { return m_continue; }
    LabEmail *EmailLink() const { return m_emailLink; }
    VersionReporter *VersionReporter1() const { return m_version; }
    ErrorProvider *ValidationErrorNotifier() const { return m_errors; }
    QTimer *AddressLabelTimer() const { return m_addressTimer; }
    QLabel *Label1() const { return m_label1; }
    QCheckBox *FTPBox() const { return m_ftpBox; }
    customFTPlogin *CustomFTPuser() const { return m_ftpUser; }
    customFTPlogin *CustomFTPpassword() const { return m_ftpPassword; }
    QGroupBox *GroupBox2() const { return m_groupBox2; }
    QLineEdit *PriceSheetKeyField() const { return m_keyField; }
    QCheckBox *KeyBox() const { return m_keyBox; }
    AddressLabel *myAddressLabel() const { return m_addressLabel; }
    BackdropCanvas *Company() const { return m_company; }
    // An item or menu of the window's menu bar by its name ("FileQuit",
    // "EditMenu", ...); nullptr for a name the bar does not hold.
    QAction *MenuItem(const QString &name) const;

    // ---- state -----------------------------------------------------------------
    // The profile fields in field order (Field(k) is stored under the k-th
    // key of the profile) and the last index, 10.
    QList<QLineEdit *> Field;
    qint64 FieldNumber = 0;
    // A Continue was refused for an empty required field, and one is still
    // empty.
    bool SecondAttempt = false;
    // The last fetch of the customer's price list failed.
    bool PriceSheetError = false;
    // A fetch of the customer's price list, or the save of the profile,
    // runs; the window takes no input.
    bool busy() const { return m_fetching; }

    // ---- handlers ---------------------------------------------------------------
    void ContinueButton_Action();
    void RequiredField_TextChange(QLineEdit *field);
    void AccountBox_Action();
    void AddressLabelTimer_Action();
    void FTPBox_Action();
    void FTPBox_Open();
    void CustomFTPuser_LostFocus();
    void CustomFTPuser_Open();
    void CustomFTPpassword_LostFocus();
    void CustomFTPpassword_Open();
    void PriceSheetKeyField_GotFocus();
    void PriceSheetKeyField_TextChange();
    void PriceSheetKeyField_LostFocus();
    void KeyBox_Action();

    // Whether RequiredField(index) holds an e-mail address.
    bool ValidateEmailAddress(qint64 index) const;
    // Tests the customer's own login on the lab's file server (on a
    // worker) and stores it, enciphered, when the server accepts it.
    void TestCustomLogin(const QString &user, const QString &password);
    // A login test runs.
    bool testingLogin() const;

    K_TEXT(Profiler, kFirstName, "First Name")
    K_TEXT(Profiler, kLastName, "Last Name")
    K_TEXT(Profiler, kCompanyName, "Company (if applicable)")
    K_TEXT(Profiler, kAddress, "Address")
    K_TEXT(Profiler, kCity, "City")
    K_TEXT(Profiler, kState, "State")
    K_TEXT(Profiler, kPhone, "Phone")
    K_TEXT(Profiler, kNumber, "Number")
    K_TEXT(Profiler, kPleaseEnterInformation,
           "Please enter your customer profile.  This information is saved on your computer, and will appear on all your orders.  \r\rPlease fill out all relevant fields.\r")
    K_TEXT(Profiler, kContinueBlurb,
           "When finished, click \"Continue\" to go to the main window.  On future launches you will go straight to the main window. You may return here by going to \"User Profile\" under the \"Edit\" menu.")
    K_TEXT(Profiler, kPriceSheetError1,
           "I was unable to obtain your customized service data.  Make sure you entered the key code correctly.  Contact ")
    K_TEXT(Profiler, kPriceSheetError2,
           " if the problem persists.  Leave the field blank to use the software with the default data displays.")
    // %1 "<server>: <what happened>", %2 the lab's company name
    K_TEXT(Profiler, kPriceSheetUnreachable,
           "I was unable to obtain your customized service data: %1.  Your key code was kept; click \"Continue\" to try again.  Contact %2 if the problem persists.")
    // %1 the server, %2 the lab's company name
    K_TEXT(Profiler, kPriceSheetNotAList,
           "I was unable to obtain your customized service data: the answer of %1 is not a price list.  Contact %2 if the problem persists.  Leave the field blank to use the software with the default data displays.")
    K_TEXT(Profiler, kContinueOffline,
           "You appear to be working offline now.  Your service data will be updated when you relaunch the application with a network connection.")
    K_TEXT(Profiler, kIncompleteInformation,
           "One or more required fields are empty.  Clicking \"Continue\" again, in this state, will quit Lumbrel without saving this form; nothing stored before is removed.")
    // The mark on every other empty required field (the warning stands once,
    // at the first).
    K_TEXT(Profiler, kFieldRequired, "Required.")
    K_TEXT(Profiler, kWelcome, "Welcome to Lumbrel!")
    K_TEXT(Profiler, kReviewProfile, "Review Your User Profile")
    K_TEXT(Profiler, kCustomInfoHeader,
           "Complete the following only if the lab has given you this information.  If blank, defaults are used.")
    K_TEXT(Profiler, kSuccessfulCustomLogin, "Authentication confirmed.")
    K_TEXT(Profiler, kCustomeFTPfailure, "Check your login and password.")
    K_TEXT(Profiler, kPasswordRequired, "A password is required.")
    K_TEXT(Profiler, kPriceSheetLoaded, "Replacement price list successfully loaded.")
    // The mark on a malformed e-mail address.
    K_TEXT(Profiler, kBadEmailAddress,
           "This does not appear to be a valid email address.  Please check formatting and spelling.")
    // A failed save of the preferences; %1 says why.
    // The Continue button's caption while the profile is written.
    K_TEXT(Profiler, kSaving, "Saving...")
    K_TEXT(Profiler, kProfileNotSaved, "Your profile could not be saved (%1). Please try Continue again.")
    // The customer's price list could not be cached; %1 names the file and the reason.
    K_TEXT(Profiler, kPriceSheetNotCached, "%1 Your price list was not replaced.")

signals:
    // A Continue has ended: refused, kept open, or accepted (the window
    // then closes). Emitted once per Continue, also one that waited for the
    // price list.
    void continueFinished();
    // A login test has ended (stored or not).
    void loginTestFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    ~Profiler() override;

private:
    Profiler();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void Event_Open();
    void Event_Close();

    // Continue, once the fields are checked: the price list when it is due,
    // then storing and saving.
    void CustomizePriceSheet(const QStringList &values);
    void priceSheetArrived(const QStringList &values, const CustomerPriceSheet::Result &result);
    void acceptProfile(const QStringList &values);
    void setFetching(bool fetching);
    // The profile is written: no input, and no close, until it is on disk.
    void setSaving(bool saving);
    QStringList fieldValues() const;
    void loginTestEnded(const QString &user, const QString &password, int result, const QString &serverProblem);

    // The sets: RequiredField 0 to 7 (first name, last name, address, city,
    // state, ZIP, phone, e-mail) and FieldLabel 0 to 10 (caption k names
    // profile field k).
    TextFieldMember *m_required[8] = {};
    LabelMember *m_captions[11] = {};
    QLineEdit *m_companyName = nullptr;
    QLineEdit *m_accountNumber = nullptr;
    QCheckBox *m_accountBox = nullptr;
    LabWebSiteLink *m_homePage = nullptr;
    LinuxAwareButton *m_continue = nullptr;
    LabEmail *m_emailLink = nullptr;
    VersionReporter *m_version = nullptr;
    ErrorProvider *m_errors = nullptr;
    QTimer *m_addressTimer = nullptr;
    QLabel *m_label1 = nullptr;
    QCheckBox *m_ftpBox = nullptr;
    customFTPlogin *m_ftpUser = nullptr;
    customFTPlogin *m_ftpPassword = nullptr;
    QGroupBox *m_groupBox2 = nullptr;
    QLineEdit *m_keyField = nullptr;
    QCheckBox *m_keyBox = nullptr;
    AddressLabel *m_addressLabel = nullptr;
    BackdropCanvas *m_company = nullptr;

    bool m_fetching = false;
    bool m_accepted = false;
    bool m_saving = false;
    bool m_closed = false;
    struct LoginTest;
    std::unique_ptr<LoginTest> m_loginTest;
};
