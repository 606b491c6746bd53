#include "windows/profile/profiler.h"

#include "app/onscreen.h"
#include "app/form.h"
#include "app/buttons.h"
#include "app/core/appstate.h"
#include "app/core/customerprofile.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/preferenceswriter.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "app/labels.h"
#include "app/menubars.h"
#include "app/pictures.h"
#include "labdata/splashscreen.h"
#include "labdata/startuphooks.h"
#include "settings/plist.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/profile/customerpricesheet.h"
#include "windows/profile/customlogin.h"
#include "windows/profile/dropshipinfowindow.h"
#include "windows/profile/emailaddress.h"
#include "windows/profile/errorprovider.h"
#include "app/formfont.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <tuple>
#include <utility>

namespace {


QPointer<Profiler> g_window;

using Form::place;

// The visible captions' texts, by field; the hidden captions 3 and 10 name
// their fields' fixed keys.
QString captionText(int index)
{
    switch (index) {
    case 0: return Profiler::kFirstName();
    case 1: return Profiler::kLastName();
    case 2: return Profiler::kCompanyName();
    case 3: return QStringLiteral("AccountNumber");
    case 4: return Profiler::kAddress();
    case 5: return Profiler::kCity();
    case 6: return Profiler::kState();
    case 7: return QStringLiteral("ZIP");
    case 8: return Profiler::kPhone();
    case 9: return QStringLiteral("E-Mail");
    default: return QStringLiteral("PriceSheet");
    }
}

} // namespace

struct Profiler::LoginTest {
    QPointer<CustomLoginTest> running;
    bool pending = false;
    QString user;
    QString password;
};

// ---- the one window --------------------------------------------------------------

Profiler *Profiler::existing() { return g_window.data(); }

Profiler *Profiler::instance()
{
    if (!g_window)
        g_window = new Profiler;
    return g_window.data();
}

void Profiler::ShowProfileWindow() { GlobalMethods::BringToFront(instance()); }

void Profiler::RegisterHooks()
{
    StartupHooks::showProfileWindow = ShowProfileWindow;
    StartupHooks::profileWindowOpen = [] { return existing() && existing()->isVisible(); };
    MainHooks::showProfileWindow = ShowProfileWindow;
    OrderEntryHooks::showDropShipWindow = ShowDropShipWindow;
}

Profiler::Profiler() : m_loginTest(std::make_unique<LoginTest>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

Profiler::~Profiler() = default;

// ---- form ---------------------------------------------------------------------------

void Profiler::Layout()
{
    setObjectName(QStringLiteral("Profiler"));
    MenuBar1::instance()->buildFor(this);
    // No close box; the window closes through Continue.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QString());
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("ProfilerContent"));
    content->setMinimumSize(64, 64);
    content->setMaximumSize(kWidth, kHeight);
    setCentralWidget(content);
    // The window itself opens at its largest size: it can be made smaller,
    // never larger.
    const int bar = menuBar() ? menuBar()->sizeHint().height() : 0;
    setMaximumSize(kWidth, kHeight + bar);
    resize(kWidth, kHeight + bar);
    // Centred on the main screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        OnScreen::Place(this, screen->availableGeometry().center(), Qt::AlignCenter);
}

void Profiler::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    Form::fit(this);

    // The profile fields in field order; the custom login fields are none.
    Field = {m_required[0], m_required[1], m_companyName, m_accountNumber, m_required[2], m_required[3],
             m_required[4], m_required[5], m_required[6], m_required[7], m_keyField};
    FieldNumber = Field.size() - 1;

    // Tab order: the profile fields, the account box, the lab's home page,
    // Continue, the lab's mail address, the price sheet's box. The two links
    // take the focus from the keyboard, as they take a click.
    m_homePage->setFocusPolicy(Qt::TabFocus);
    m_emailLink->setFocusPolicy(Qt::TabFocus);
    QList<QWidget *> order(Field.begin(), Field.end());
    order << m_accountBox << m_homePage << m_continue << m_emailLink << m_keyBox;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Return in a field presses Continue, the window's default button.
    for (QLineEdit *field : std::as_const(Field))
        connect(field, &QLineEdit::returnPressed, m_continue, &QPushButton::click);
}

void Profiler::_CreateControls0()
{
    QWidget *content = centralWidget();
    const QFont fieldFont = FormFont::system(12);
    const QFont captionFont = FormFont::system(10, true);
    const QFont boxFont = FormFont::system(9, true);

    auto requiredField = [&](int index, int left, int top, int width, int height) {
        auto *field = new TextFieldMember("RequiredField", index, content);
        field->setGeometry(left, top, width, height);
        field->setFont(fieldFont);
        m_required[index] = field;
        connect(field, &QLineEdit::textChanged, this, [this, field] { RequiredField_TextChange(field); });
    };
    auto caption = [&](int index, int left, int top, int width, int height) {
        auto *label = new LabelMember("FieldLabel", index, content);
        label->setText(captionText(index));
        label->setFont(captionFont);
        label->setGeometry(left, top, width, height);
        m_captions[index] = label;
    };
    auto textField = [&](const char *name, int left, int top, int width, int height) {
        auto *field = new QLineEdit(content);
        place(field, name, left, top, width, height);
        field->setFont(fieldFont);
        return field;
    };

    requiredField(1, 186, 185, 237, 20);
    m_companyName = textField("CompanyNameField", 20, 240, 403, 20);
    m_accountNumber = textField("AccountNumberField", 160, 268, 109, 20);
    m_accountNumber->setFont(FormFont::system(0));
    requiredField(2, 77, 300, 346, 20);
    requiredField(3, 77, 333, 152, 20);
    requiredField(5, 350, 334, 73, 21);
    requiredField(6, 76, 366, 193, 20);
    caption(0, 20, 164, 128, 20);
    requiredField(7, 76, 405, 194, 20);
    caption(1, 192, 166, 228, 20);
    caption(2, 20, 217, 131, 20);
    caption(4, 20, 301, 52, 20);

    m_accountBox = new QCheckBox(AppState::kAccountNumber(), content);
    place(m_accountBox, "AccountBox", 20, 268, 135, 20);
    m_accountBox->setFont(boxFont);
    connect(m_accountBox, &QCheckBox::toggled, this, &Profiler::AccountBox_Action);

    caption(5, 20, 334, 44, 20);
    caption(7, 325, 334, 23, 20);
    caption(8, 20, 367, 55, 20);
    caption(9, 20, 405, 55, 17);

    m_homePage = new LabWebSiteLink(QStringLiteral("Lab Home Page"), content);
    place(m_homePage, "HomePageLink", 232, 126, 83, 19);
    m_homePage->setFont(FormFont::system(10));
    m_homePage->setAlignment(Qt::AlignCenter);

    m_continue = new LinuxAwareButton(AppState::kContinue(), content);
    place(m_continue, "ContinueButton", 192, 450, 80, 20);
    m_continue->setDefault(true);
    // While the profile is written the button says so.
    Form::holdTexts(m_continue, {kSaving()});
    connect(m_continue, &QPushButton::clicked, this, &Profiler::ContinueButton_Action);

    m_emailLink = new LabEmail(QStringLiteral("E-Mail"), content);
    place(m_emailLink, "EmailLink", 241, 94, 85, 20);
    m_emailLink->setFont(FormFont::system(10));

    requiredField(0, 20, 185, 128, 20);

    m_version = new VersionReporter(content);
    place(m_version, "VersionReporter1", 365, 451, 83, 20);
    m_version->setFont(FormFont::system(10));
    m_version->setAlignment(Qt::AlignCenter);

    m_errors = new ErrorProvider(this);
    m_errors->setObjectName(QStringLiteral("ValidationErrorNotifier"));

    m_addressTimer = new QTimer(this);
    m_addressTimer->setObjectName(QStringLiteral("AddressLabelTimer"));
    m_addressTimer->setInterval(50);
    connect(m_addressTimer, &QTimer::timeout, this, &Profiler::AddressLabelTimer_Action);
    m_addressTimer->start();

    requiredField(4, 279, 334, 37, 20);
    caption(6, 241, 332, 36, 20);

    // The custom FTP login, beyond the window's right edge: never seen, and
    // kept out of reach of the keyboard (no focus, no tab stop), so that
    // nothing can be typed into these fields unseen.
    m_label1 = new QLabel(kCustomInfoHeader(), content);
    place(m_label1, "Label1", 493, 126, 339, 41);
    m_label1->setWordWrap(true);
    m_label1->setFont(FormFont::system(0));

    m_ftpBox = new QCheckBox(QStringLiteral("FTP Account"), content);
    place(m_ftpBox, "FTPBox", 493, 229, 196, 20);
    m_ftpBox->setFont(boxFont);
    m_ftpBox->setFocusPolicy(Qt::NoFocus);
    connect(m_ftpBox, &QCheckBox::toggled, this, &Profiler::FTPBox_Action);

    m_ftpUser = new customFTPlogin(content);
    place(m_ftpUser, "CustomFTPuser", 493, 263, 142, 20);
    m_ftpPassword = new customFTPlogin(content);
    place(m_ftpPassword, "CustomFTPpassword", 679, 269, 139, 20);
    m_ftpPassword->setEchoMode(QLineEdit::Password);
    for (customFTPlogin *field : {m_ftpUser, m_ftpPassword}) {
        field->setFont(fieldFont);
        field->setFocusPolicy(Qt::NoFocus);
        field->setVisible(false);
        field->installEventFilter(this);
    }
}

void Profiler::_CreateControls1()
{
    QWidget *content = centralWidget();

    // The hidden captions name the keys of the account number and the
    // price-sheet key; they stand beyond the right edge and never show.
    for (const auto &[index, top, width] : {std::tuple{10, 333, 69}, std::tuple{3, 300, 119}}) {
        auto *label = new LabelMember("FieldLabel", index, content);
        label->setText(captionText(index));
        label->setGeometry(493, top, width, 20);
        label->setVisible(false);
        m_captions[index] = label;
    }

    m_groupBox2 = new QGroupBox(QStringLiteral("Use Only If Directed"), content);
    place(m_groupBox2, "GroupBox2", 281, 365, 165, 73);
    m_groupBox2->setFont(FormFont::system(10));

    m_keyField = new QLineEdit(m_groupBox2);
    place(m_keyField, "PriceSheetKeyField", 20, 42, 121, 20);
    m_keyField->setFont(FormFont::system(12));
    m_keyField->setEnabled(false);
    m_keyField->setVisible(false);
    m_keyField->installEventFilter(this);
    connect(m_keyField, &QLineEdit::textChanged, this, &Profiler::PriceSheetKeyField_TextChange);

    m_keyBox = new QCheckBox(QStringLiteral("Custom Price Sheet"), m_groupBox2);
    place(m_keyBox, "KeyBox", 20, 16, 137, 20);
    m_keyBox->setFont(FormFont::system(9, true));
    connect(m_keyBox, &QCheckBox::toggled, this, &Profiler::KeyBox_Action);

    m_addressLabel = new AddressLabel(content);
    place(m_addressLabel, "myAddressLabel", 241, 6, 207, 81);
    m_addressLabel->setFont(FormFont::system(10));
    m_addressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Several lines; a line longer than the label wraps instead of being cut.
    m_addressLabel->setWordWrap(true);

    m_company = new BackdropCanvas(content);
    place(m_company, "Company", 20, 6, 200, 135);
    m_company->setBackdrop(Pictures::CompanyLogo());
    m_company->setFocusPolicy(Qt::NoFocus);
}

QAction *Profiler::MenuItem(const QString &name) const
{
    return MenuBarItem(menuBar(), name);
}

// ---- opening and closing ------------------------------------------------------------

void Profiler::Event_Open()
{
    // The custom login's controls open with the window.
    FTPBox_Open();
    CustomFTPuser_Open();
    CustomFTPpassword_Open();

    plistDict *root = Prefs::root();
    std::optional<QStringList> values;
    if (CustomerProfile::Exists(root))
        values = CustomerProfile::Read(root);
    else
        values = CustomerProfile::TakeImport(root);
    if (values) {
        for (qsizetype k = 0; k < Field.size() && k < values->size(); ++k)
            Field[k]->setText(values->at(k));
    }

    AccountBox()->setChecked(!AccountNumberField()->text().isEmpty());
    AccountNumberField()->setEnabled(AccountBox()->isChecked());
    KeyBox()->setChecked(!PriceSheetKeyField()->text().isEmpty());
    PriceSheetKeyField()->setEnabled(KeyBox()->isChecked());
    PriceSheetKeyField()->setVisible(KeyBox()->isChecked());

    // Filling the fields has touched the key; nothing is pending yet.
    Prefs::setValue(PrefKeys::PriceSheetChanged, false);
    // The cursor opens in the first name, or in the account number when
    // one is stored, as its box's checking asks.
    (AccountBox()->isChecked() ? AccountNumberField() : RequiredField(0))->setFocus();
}

void Profiler::closeEvent(QCloseEvent *event)
{
    // A profile on its way to the disk decides what the close does: the
    // window waits for it (the close box, a Quit), unless the program
    // ends meanwhile; the write goes on.
    if (m_saving && !QCoreApplication::closingDown() && !MenuHandlers::QuittingWithoutQuestions()) {
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    event->accept();
}

void Profiler::Event_Close()
{
    if (m_accepted) {
        StartupHooks::showMainWindow();
        // The account number decides how the order is paid: the panel's
        // check refreshes its Payment button and notice too.
        if (MainContainer *panel = MainContainer::Current())
            panel->CheckForLegalOrder();
        return;
    }
    // Closed without an accepted profile (the window manager, the
    // program's Quit): back to an open main window, or, at the first start,
    // out of the program with nothing saved.
    Main *main = Main::existing();
    if (main && main->isVisible())
        GlobalMethods::BringToFront(main);
    else
        StartupHooks::quit();
}

// ---- Continue ---------------------------------------------------------------------

QStringList Profiler::fieldValues() const
{
    QStringList values;
    for (QLineEdit *field : Field)
        values << field->text();
    return values;
}

void Profiler::ContinueButton_Action()
{
    if (m_fetching)
        return;
    // The e-mail field: the last of the required fields.
    qint64 last = -1;
    for (QLineEdit *field : std::as_const(Field))
        last += field->objectName().contains(QLatin1String("RequiredField"));

    for (qint64 i = 0; i <= last; ++i) {
        if (!RequiredField(int(i))->text().isEmpty())
            continue;
        if (SecondAttempt) {
            // Warned before: the customer insists. Nothing is kept of this
            // window, and the program ends.
            emit continueFinished();
            Main *main = Main::existing();
            if (!main || !main->isVisible()) {
                StartupHooks::quit();
                return;
            }
            // Over the main window: the Quit command's own road, with its
            // questions about running uploads and an order neither sent nor
            // saved; the form goes first.
            close();
            MenuHandlers::Choose(nullptr, QStringLiteral("FileQuit"));
            return;
        }
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kIncompleteInformation());
        SecondAttempt = true;
        // The warning stands once, under the first empty field.
        bool warned = false;
        for (qint64 m = 0; m <= last; ++m) {
            if (!RequiredField(int(m))->text().isEmpty())
                continue;
            ValidationErrorNotifier()->ShowError(RequiredField(int(m)),
                                                 warned ? kFieldRequired() : kIncompleteInformation(), true, true);
            warned = true;
        }
        emit continueFinished();
        return;
    }

    if (!ValidateEmailAddress(last)) {
        ValidationErrorNotifier()->ShowError(RequiredField(int(last)), kBadEmailAddress(), true, true);
        RequiredField(int(last))->setFocus();
        emit continueFinished();
        return;
    }
    CustomizePriceSheet(fieldValues());
}

bool Profiler::ValidateEmailAddress(qint64 index) const
{
    return EmailAddress::IsValid(RequiredField(int(index))->text());
}

void Profiler::CustomizePriceSheet(const QStringList &values)
{
    if (!Prefs::value(PrefKeys::PriceSheetChanged)) {
        acceptProfile(values);
        return;
    }
    PriceSheetError = false;
    setFetching(true);
    CustomerPriceSheet::Fetch(values.value(CustomerProfile::PriceSheet), this,
                              [this, values](const CustomerPriceSheet::Result &result) {
                                  priceSheetArrived(values, result);
                              });
}

void Profiler::priceSheetArrived(const QStringList &values, const CustomerPriceSheet::Result &result)
{
    using CustomerPriceSheet::Outcome;
    setFetching(false);
    switch (result.outcome) {
    case Outcome::Loaded:
        GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kPriceSheetLoaded());
        acceptProfile(values);
        return;
    case Outcome::NotCached:
        GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kPriceSheetLoaded());
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        splashscreen::kPriceListNotStored().arg(result.detail));
        acceptProfile(values);
        return;
    case Outcome::Offline:
        // The key is stored with the profile; the next start fetches its list.
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kContinueOffline());
        acceptProfile(values);
        return;
    case Outcome::CacheFailed:
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kPriceSheetNotCached().arg(result.detail));
        PriceSheetError = true;
        break;
    case Outcome::Unreachable:
        // Nothing says the key is wrong: it stays for another try.
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        kPriceSheetUnreachable().arg(result.detail, Prefs::value(PrefKeys::Company)));
        PriceSheetError = true;
        break;
    case Outcome::NotAPriceList:
    case Outcome::Refused:
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        result.outcome == Outcome::Refused
                                            ? kPriceSheetError1() + Prefs::value(PrefKeys::Company) + kPriceSheetError2()
                                            : kPriceSheetNotAList().arg(result.detail, Prefs::value(PrefKeys::Company)));
        Prefs::setValue(PrefKeys::PriceSheetFolder, QString());
        PriceSheetError = true;
        KeyBox()->setChecked(false);
        break;
    }
    emit continueFinished();
}

void Profiler::acceptProfile(const QStringList &values)
{
    CustomerProfile::Store(Prefs::root(), values);
    // The profile is written on a worker, the window live and waiting: it
    // closes only once the file holds the profile.
    setSaving(true);
    PreferencesWriter::Save(this, [this](const PreferencesWriter::Saved &saved) {
        setSaving(false);
        if (!saved.ok) {
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kProfileNotSaved().arg(saved.reason));
            emit continueFinished();
            return;
        }
        m_accepted = true;
        emit continueFinished();
        close();
    });
}

void Profiler::setSaving(bool saving)
{
    m_saving = saving;
    setFetching(saving);
    m_continue->setText(saving ? kSaving() : AppState::kContinue());
}

void Profiler::setFetching(bool fetching)
{
    m_fetching = fetching;
    // No input while the list is fetched: what is stored afterwards is what
    // the customer sees.
    centralWidget()->setEnabled(!fetching);
    if (fetching)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// ---- the other handlers ------------------------------------------------------------

void Profiler::RequiredField_TextChange(QLineEdit *)
{
    if (!SecondAttempt)
        return;
    SecondAttempt = false;
    for (TextFieldMember *field : m_required) {
        if (field->text().isEmpty()) {
            SecondAttempt = true;
            return;
        }
    }
}

void Profiler::AccountBox_Action()
{
    AccountNumberField()->setEnabled(AccountBox()->isChecked());
    if (AccountBox()->isChecked())
        AccountNumberField()->setFocus();
    else
        AccountNumberField()->clear();
}

void Profiler::AddressLabelTimer_Action()
{
    if (myAddressLabel()->text().isEmpty()) {
        if (AppState *state = AppState::instance())
            myAddressLabel()->setText(state->PopulateAddressLabel());
    } else {
        AddressLabelTimer()->stop();
    }
}

void Profiler::PriceSheetKeyField_GotFocus() { Prefs::setValue(PrefKeys::PriceSheetChanged, true); }

void Profiler::PriceSheetKeyField_TextChange()
{
    Prefs::setValue(PrefKeys::PriceSheetChanged, true);
    if (PriceSheetKeyField()->text().isEmpty())
        KeyBox()->setChecked(false);
}

void Profiler::PriceSheetKeyField_LostFocus()
{
    if (PriceSheetKeyField()->text().isEmpty())
        KeyBox()->setChecked(false);
}

void Profiler::KeyBox_Action()
{
    Prefs::setValue(PrefKeys::PriceSheetChanged, true);
    const bool on = KeyBox()->isChecked();
    PriceSheetKeyField()->setEnabled(on);
    PriceSheetKeyField()->setVisible(on);
    if (on)
        PriceSheetKeyField()->setFocus();
    else
        PriceSheetKeyField()->clear();
}

bool Profiler::eventFilter(QObject *watched, QEvent *event)
{
    // A focus that leaves with the window (another window comes to the
    // front, a popup opens) comes back with it: no change of field.
    auto fieldChange = [event] {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    if (event->type() == QEvent::FocusIn && watched == m_keyField && fieldChange())
        PriceSheetKeyField_GotFocus();
    if (event->type() == QEvent::FocusOut && fieldChange()) {
        if (watched == m_keyField)
            PriceSheetKeyField_LostFocus();
        else if (watched == m_ftpUser)
            CustomFTPuser_LostFocus();
        else if (watched == m_ftpPassword)
            CustomFTPpassword_LostFocus();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- the custom FTP login --------------------------------------------------------

void Profiler::FTPBox_Open() { FTPBox()->setChecked(!Prefs::storedText(PrefKeys::CustomFTPLogon).isEmpty()); }

void Profiler::FTPBox_Action()
{
    const bool on = FTPBox()->isChecked();
    CustomFTPuser()->setVisible(on);
    CustomFTPpassword()->setVisible(on);
    if (on)
        return;
    Prefs::setValue(PrefKeys::CustomFTPLogon, QString());
    Prefs::setValue(PrefKeys::CustomFTPPassword, QString());
    CustomFTPuser()->clear();
    CustomFTPpassword()->clear();
}

void Profiler::CustomFTPuser_Open() { CustomFTPuser()->setText(Prefs::value(PrefKeys::CustomFTPLogon)); }

void Profiler::CustomFTPpassword_Open() { CustomFTPpassword()->setText(Prefs::value(PrefKeys::CustomFTPPassword)); }

void Profiler::CustomFTPuser_LostFocus()
{
    if (CustomFTPuser()->text().isEmpty() || CustomFTPpassword()->text().isEmpty())
        return;
    TestCustomLogin(CustomFTPuser()->text(), CustomFTPpassword()->text());
}

void Profiler::CustomFTPpassword_LostFocus()
{
    if (CustomFTPuser()->text().isEmpty())
        return;
    if (CustomFTPpassword()->text().isEmpty()) {
        ValidationErrorNotifier()->ShowError(CustomFTPpassword(), kPasswordRequired(), true, true);
        return;
    }
    TestCustomLogin(CustomFTPuser()->text(), CustomFTPpassword()->text());
}

bool Profiler::testingLogin() const { return !m_loginTest->running.isNull(); }

void Profiler::TestCustomLogin(const QString &user, const QString &password)
{
    LoginTest &test = *m_loginTest;
    if (test.running) {
        // One test at a time: the newest pair is tested next.
        test.pending = true;
        test.user = user;
        test.password = password;
        return;
    }
    test.running = CustomLoginTest::start(user, password, this);
    connect(test.running, &CustomLoginTest::finished, this,
            [this, user, password](int result, const QString &serverProblem) {
                loginTestEnded(user, password, result, serverProblem);
            });
}

void Profiler::loginTestEnded(const QString &user, const QString &password, int result,
                              const QString &serverProblem)
{
    if (result == 0) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kSuccessfulCustomLogin());
        Prefs::setValue(PrefKeys::CustomFTPLogon, user);
        Prefs::setValue(PrefKeys::CustomFTPPassword, password);
    } else {
        // Only a refused login is the customer's login; the server's own
        // problem (its host key, no answer) is said as such.
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        serverProblem.isEmpty() ? kCustomeFTPfailure() : serverProblem);
    }
    LoginTest &test = *m_loginTest;
    test.running.clear();
    emit loginTestFinished();
    if (test.pending) {
        const QString nextUser = std::exchange(test.user, QString());
        const QString nextPassword = std::exchange(test.password, QString());
        test.pending = false;
        TestCustomLogin(nextUser, nextPassword);
    }
}
