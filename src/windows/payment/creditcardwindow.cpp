#include "windows/payment/creditcardwindow.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/preferenceswriter.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "settings/plist.h"
#include "windows/upload/uploadwindowhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <functional>
#include <memory>

namespace {

QPointer<CreditCardWindow> g_window;

// The form's fixed texts (not looked up).
const char kCardTypeRow[] = "Card Type";
const char kDemonstrationNote[] =
    "Since this is only a demonstration of the software, do not use a real credit card number.";

QLabel *caption(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(FormFont::system(10));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// Up to a number of digits. The blanks and dashes that group a card number
// as it is printed ("4111 1111 1111 1111", typed or pasted) are dropped, so
// that such a number is taken, not refused.
class CardDigitsValidator : public QValidator {
public:
    // limit: how many digits at most, asked at every check.
    CardDigitsValidator(std::function<int()> limit, QObject *parent) : QValidator(parent), m_limit(std::move(limit)) {}

    State validate(QString &input, int &pos) const override
    {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (input.at(i) != u' ' && input.at(i) != u'-')
                continue;
            input.remove(i, 1);
            if (i < pos)
                --pos;
        }
        if (input.size() > m_limit())
            return Invalid;
        for (const QChar c : std::as_const(input)) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
        return Acceptable;
    }

private:
    std::function<int()> m_limit;
};

// A card field: masked, disabled until a card type is chosen; with a
// digitLimit it takes only up to that many digits.
QLineEdit *cardField(QWidget *parent, const char *name, const QRect &geometry, std::function<int()> digitLimit)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    field->setEchoMode(QLineEdit::Password);
    field->setEnabled(false);
    if (digitLimit)
        field->setValidator(new CardDigitsValidator(std::move(digitLimit), field));
    return field;
}

} // namespace

TermsbuttonElement::TermsbuttonElement(int index, QWidget *parent) : QRadioButton(parent), m_index(index)
{
    setObjectName(QStringLiteral("Termsbutton"));
}

CreditCardWindow *CreditCardWindow::existing() { return g_window.data(); }

void CreditCardWindow::RegisterHooks()
{
    OrderEntryHooks::showPaymentWindow = [] { ShowPaymentWindow(); };
    // A resumed card order is sent once the customer has given the card's
    // code again here; the code goes to that order when the window closes.
    UploadWindowHooks::askCardCode = [](QWidget *, const QString &, std::function<void(const QString &)> done) {
        CreditCardWindow *window = ShowPaymentWindow();
        QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), [done = std::move(done)] {
            const PaymentChoice::Stored stored = PaymentChoice::Read(Prefs::root());
            done(stored.cod || !stored.cardStored ? QString() : PaymentChoice::CardCode());
        });
    };
    // A resumed order whose form was never written gets its payment here:
    // only a choice confirmed with OK counts, never one the window merely
    // shows (a choice of this session that Cancel leaves as it was).
    UploadWindowHooks::askPayment = [](QWidget *, const QString &, std::function<void(bool)> done) {
        CreditCardWindow *window = ShowPaymentWindow();
        auto confirmed = std::make_shared<bool>(false);
        QObject::connect(window, &CreditCardWindow::choiceConfirmed, QCoreApplication::instance(),
                         [confirmed] { *confirmed = true; });
        QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(),
                         [confirmed, done = std::move(done)] { done(*confirmed); });
    };
}

CreditCardWindow *CreditCardWindow::ShowPaymentWindow()
{
    if (!g_window)
        g_window = new CreditCardWindow(Main::existing());
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window.data();
}

CreditCardWindow::CreditCardWindow(QWidget *parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CreditCardWindow"));
    setWindowTitle(kTitle());
    setFixedSize(429, 185);
    // A dialog with close, minimize and maximize boxes (its size stays fixed).
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // A sheet over the main window where there is one. The main window
    // waits for it, so it never stands behind that window: when the main
    // window comes to the front (it shows after a question asked at a
    // start, the customer clicks it), the question comes in front of it.
    if (parent) {
        setWindowModality(Qt::WindowModal);
        parent->window()->installEventFilter(this);
    }
    _CreateControls0();
    // The card fields have the room of the longest value each takes (shown
    // masked, a sign for each character), whatever they hold when the
    // window opens.
    Form::holdTexts(m_cardNumber, {QString(20, u'0')});
    Form::holdTexts(m_expiration, {QStringLiteral("MM/YY")});
    Form::holdTexts(m_vcode, {QString(4, u'0')});
    Form::holdTexts(m_note, {kKeepingChoice()});
    Form::fit(this);
    Event_Open();
    // Every change of the box from here on, the customer's or the
    // program's; the opening's own setting is the stored value.
    connect(m_remember, &QCheckBox::toggled, this, &CreditCardWindow::CheckBox1_Action);
}

bool CreditCardWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched == parentWidget() && isVisible())
        QTimer::singleShot(0, this, [this] { GlobalMethods::BringToFront(this); });
    return QDialog::eventFilter(watched, event);
}

void CreditCardWindow::_CreateControls0()
{
    m_terms[0] = new TermsbuttonElement(0, this);
    m_terms[0]->setText(kCardButton());
    m_terms[0]->setGeometry(20, 27, 72, 20);

    m_cardType = new QComboBox(this);
    m_cardType->setObjectName(QStringLiteral("CardTypePopup"));
    m_cardType->setGeometry(93, 26, 167, 20);
    m_cardType->addItem(QLatin1String(kCardTypeRow));
    m_cardType->setCurrentIndex(0);

    m_cardNumber = cardField(this, "CardNumberField", QRect(93, 59, 183, 22), [] { return 20; });
    m_expiration = cardField(this, "ExpirationField", QRect(288, 59, 41, 22), {});
    m_cardCaption = caption(this, "CardCaption", kCardNumber(), QRect(93, 85, 183, 19));
    // The code has as many digits as the chosen type's code: four for
    // American Express, three for the others. A code typed for another
    // type stays as it is when the type changes, and OK says what is wrong.
    m_vcode = cardField(this, "VCodeField", QRect(370, 59, 34, 22),
                        [this] { return PaymentChoice::CardCodeLength(cardInFields().type); });
    m_expiresCaption = caption(this, "StaticText2", kExpires(), QRect(288, 85, 41, 19));
    m_vcodeCaption = caption(this, "StaticText3", kVcode(), QRect(341, 85, 68, 19));

    m_ok = new QPushButton(AppState::kOK(), this);
    m_ok->setObjectName(QStringLiteral("PushButton1"));
    m_ok->setGeometry(329, 145, 80, 20);
    m_ok->setDefault(true);

    m_note = new QLabel(QLatin1String(kDemonstrationNote), this);
    m_note->setObjectName(QStringLiteral("StaticText4"));
    m_note->setGeometry(20, 116, 202, 49);
    m_note->setFont(FormFont::system(10));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_terms[1] = new TermsbuttonElement(1, this);
    m_terms[1]->setText(kCODButton());
    m_terms[1]->setGeometry(20, 59, 72, 20);

    m_cancel = new QPushButton(AppState::kCancel(), this);
    m_cancel->setObjectName(QStringLiteral("PushButton2"));
    m_cancel->setGeometry(239, 145, 80, 20);
    m_cancel->setAutoDefault(false);

    m_remember = new QCheckBox(kRemember(), this);
    m_remember->setObjectName(QStringLiteral("CheckBox1"));
    m_remember->setGeometry(239, 116, 165, 20);
    m_remember->setFont(FormFont::system(9));

    // The form's tab order: Card and the number field share the first place.
    QWidget *order[] = {m_terms[0], m_cardNumber, m_cardType, m_expiration, m_vcode,
                        m_ok, m_terms[1], m_cancel, m_remember};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (TermsbuttonElement *element : m_terms) {
        const int index = element->Index();
        connect(element, &QRadioButton::clicked, this, [this, index] { Termsbutton_Action(index); });
    }
    connect(m_cardType, &QComboBox::currentIndexChanged, this, [this] { CardTypePopup_Change(); });
    connect(m_vcode, &QLineEdit::editingFinished, this, &CreditCardWindow::VCodeField_LostFocus);
    connect(m_ok, &QPushButton::clicked, this, &CreditCardWindow::PushButton1_Action);
    connect(m_cancel, &QPushButton::clicked, this, &CreditCardWindow::PushButton2_Action);
}

void CreditCardWindow::Event_Open()
{
    const PaymentChoice::Stored stored = PaymentChoice::Read(Prefs::root());
    // Nothing chosen yet opens on COD.
    const bool cod = stored.codStored ? stored.cod : true;
    Termsbutton(1)->setChecked(cod);
    Termsbutton(0)->setChecked(!cod);

    if (AppState *state = AppState::instance())
        CardTypePopup()->addItems(state->PopupMenuItems(QStringLiteral("Credit_Cards")));
    if (!stored.card.type.isEmpty()) {
        // The last row that names the stored type; the first row never does.
        for (int row = CardTypePopup()->count() - 1; row > 0; --row) {
            if (CardTypePopup()->itemText(row).compare(stored.card.type, Qt::CaseInsensitive) == 0) {
                CardTypePopup()->setCurrentIndex(row);
                break;
            }
        }
    }

    CardNumberField()->setText(stored.card.number);
    if (!stored.card.number.isEmpty())
        CardCaption()->setText(CardCaption()->text() + QStringLiteral(" (card ends in ")
                               + stored.card.number.right(4) + QLatin1Char(')'));
    ExpirationField()->setText(stored.card.expires);
    VCodeField()->setText(stored.card.code);
    UpdateCardControls();
    CheckBox1_Open();
    // The keyboard starts on the choice the window shows: of the Card/COD
    // pair only the focused one is a Tab stop, the arrows move between them.
    Termsbutton(cod ? 1 : 0)->setFocus();
}

void CreditCardWindow::UpdateCardControls()
{
    const bool card = Termsbutton(0)->isChecked();
    CardTypePopup()->setEnabled(card);
    const bool typeChosen = card && CardTypePopup()->currentIndex() > 0;
    for (QLineEdit *field : {CardNumberField(), ExpirationField(), VCodeField()})
        field->setEnabled(typeChosen);
}

void CreditCardWindow::Termsbutton_Action(int index)
{
    if (index != 0) {
        for (QLineEdit *field : {CardNumberField(), VCodeField(), ExpirationField()})
            field->clear();
        CardTypePopup()->setCurrentIndex(0);
    }
    UpdateCardControls();
    if (index != 0)
        PushButton1()->setFocus();
    else
        CardTypePopup()->setFocus();
}

void CreditCardWindow::CardTypePopup_Change()
{
    if (CardTypePopup()->currentIndex() <= 0) {
        for (QLineEdit *field : {CardNumberField(), ExpirationField(), VCodeField()})
            field->clear();
    }
    UpdateCardControls();
}

void CreditCardWindow::VCodeField_LostFocus()
{
    if (!VCodeField()->text().isEmpty())
        VCodeField()->setEchoMode(QLineEdit::Password);
}

PaymentChoice::Card CreditCardWindow::cardInFields() const
{
    PaymentChoice::Card card;
    if (CardTypePopup()->currentIndex() > 0)
        card.type = CardTypePopup()->currentText();
    card.number = CardNumberField()->text();
    card.expires = ExpirationField()->text();
    card.code = VCodeField()->text();
    return card;
}

void CreditCardWindow::ReportCardProblem(PaymentChoice::CardProblem problem)
{
    using PaymentChoice::CardProblem;
    QString reason;
    QWidget *field = nullptr;
    switch (problem) {
    case CardProblem::None:
        return;
    case CardProblem::NoCardType:
        reason = kNoCardType();
        field = CardTypePopup();
        break;
    case CardProblem::Number:
        reason = kBadCardNumber();
        field = CardNumberField();
        break;
    case CardProblem::Expiry:
        reason = kBadExpiry();
        field = ExpirationField();
        break;
    case CardProblem::Code: {
        const QString type = cardInFields().type;
        reason = kBadVcode().arg(PaymentChoice::CardCodeLength(type)).arg(type);
        field = VCodeField();
        break;
    }
    }
    // The message names the field, never its contents.
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kPaymentInfoError() + QStringLiteral("  ") + reason);
    if (field->isEnabled())
        field->setFocus();
}

void CreditCardWindow::PushButton1_Action()
{
    const bool cod = Termsbutton(1)->isChecked();
    const PaymentChoice::Card card = cod ? PaymentChoice::Card() : cardInFields();
    if (!cod) {
        const PaymentChoice::CardProblem problem = PaymentChoice::CheckCard(card);
        if (problem != PaymentChoice::CardProblem::None) {
            ReportCardProblem(problem);
            return;
        }
    }
    const auto store = [cod, card](plistDict *root) {
        if (cod)
            PaymentChoice::StoreCOD(root);
        else
            PaymentChoice::StoreCard(root, card);
    };
    if (!CheckBox1()->isChecked())
        return confirmChoice(store);
    // A choice kept for future sessions reaches the file before the window
    // lets go of it, so that it is kept even if the program does not end
    // in order. It is written first, from a copy, on a worker, the window
    // waiting meanwhile: a file that cannot take it (a full disk) leaves
    // the choice in the run as it was and this window open with what was
    // typed.
    const QString codeBefore = PaymentChoice::CardCode();
    setSaving(true);
    writePreferencesFile(this, store, kChoiceNotKept(), [this, store, codeBefore](bool written) {
        setSaving(false);
        if (!written)
            return restoreCardCode(codeBefore);
        confirmChoice(store);
    });
}

void CreditCardWindow::confirmChoice(const std::function<void(plistDict *)> &store)
{
    store(Prefs::root());
    emit choiceConfirmed();

    // Closing has the panel re-check the order, which also brings its
    // Payment button and payment notice up to date.
    close();
}

void CreditCardWindow::setSaving(bool saving)
{
    m_saving = saving;
    for (QWidget *control : std::initializer_list<QWidget *>{PushButton1(), PushButton2(), CheckBox1(), Termsbutton(0),
                                                             Termsbutton(1), CardTypePopup(), CardNumberField(),
                                                             ExpirationField(), VCodeField()})
        control->setEnabled(!saving);
    StaticText4()->setText(saving ? kKeepingChoice() : QString::fromLatin1(kDemonstrationNote));
    if (saving)
        setCursor(Qt::BusyCursor);
    else {
        unsetCursor();
        UpdateCardControls();
    }
}

void CreditCardWindow::writePreferencesFile(QObject *context, const std::function<void(plistDict *)> &change,
                                            const QString &failure, const std::function<void(bool)> &done)
{
    // Only where the file exists: a first run writes it with the profile.
    PreferencesWriter::Options options;
    options.change = change;
    options.onlyWhereTheFileIs = true;
    PreferencesWriter::Save(
        context,
        [failure, done](const PreferencesWriter::Saved &saved) {
            if (!saved.ok)
                GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), failure.arg(saved.reason));
            if (done)
                done(saved.ok);
        },
        options);
}

void CreditCardWindow::restoreCardCode(const QString &code)
{
    // Storing the choice in the copy set the run's card code; the run's
    // record is as it was, so its code is too.
    if (code == PaymentChoice::CardCode())
        return;
    PaymentChoice::Card card = PaymentChoice::Read(Prefs::root()).card;
    card.code = code;
    plistDict scratch;
    if (code.isEmpty() || !PaymentChoice::StoreCard(&scratch, card))
        PaymentChoice::ForgetCardCode();
}

void CreditCardWindow::PushButton2_Action() { close(); }

void CreditCardWindow::reject() { close(); }

void CreditCardWindow::CheckBox1_Open()
{
    CheckBox1()->setChecked(Prefs::value(PrefKeys::SavePayInfoToProfile));
}

void CreditCardWindow::CheckBox1_Action()
{
    const bool keep = CheckBox1()->isChecked();
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, keep);
    // The file follows the box at once: a choice to keep is kept from now
    // on, and a choice no longer to keep takes the stored payment out of
    // the file now. Where the file cannot take it, the run keeps the box's
    // state all the same (the save when the program ends tries again) and
    // the customer is told.
    writePreferencesFile(nullptr, {}, keep ? kChoiceNotKept() : kChoiceNotForgotten(), {});
}

bool CreditCardWindow::Event_CancelClose(bool appQuitting)
{
    if (!appQuitting) {
        if (MainContainer *panel = MainContainer::Current())
            panel->CheckForLegalOrder();
    }
    return false;
}

void CreditCardWindow::closeEvent(QCloseEvent *event)
{
    // A choice on its way to the file holds the window (Escape, the close
    // box) until it is there or refused, unless the program ends.
    if (m_saving && !QCoreApplication::closingDown()) {
        event->ignore();
        return;
    }
    if (Event_CancelClose(QCoreApplication::closingDown())) {
        event->ignore();
        return;
    }
    event->accept();
}
