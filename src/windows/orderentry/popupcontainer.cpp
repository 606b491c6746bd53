/*
 * Runs a cascade of popups in which each choice decides what the next one may offer. A quantity
 * above zero opens the categories, a category fills the sizes and formats, and a size fills the
 * surfaces and mounts. The popups' index signals drive this, so putting one back on its prompt row
 * also clears the ones that depend on it. Popup rows double as positions in the catalogue read at
 * construction, shifted by the prompt row. The accept gate keeps no state: it works out its
 * verdict from the controls whenever it is asked.
 */
#include "windows/orderentry/popupcontainer.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/orderentrycontrols.h"
#include "order/calculateorder.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/cardlisting.h"
#include "windows/orderentry/orderentryhooks.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

} // namespace

PopUpContainer::PopUpContainer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PopUpContainer"));
    resize(370, 200);
    // The controls are created without a parent. This hands them to the chooser, which from then
    // on owns and deletes them.
    auto place = [this](QWidget *control, const char *name, int left, int top, int width, int height) {
        control->setParent(this);
        Form::place(control, name, left, top, width, height);
    };
    // Row 0 must stay the prompt in these popups: the handlers take any row above 0 as a choice
    // and subtract 1 to find a category in the catalogue.
    auto prompt = [](QComboBox *popup, const QString &text) {
        popup->addItem(text);
        popup->setCurrentIndex(0);
    };

    // Handlers are connected after every control has its initial state, so
    // setting it runs none of them.
    m_quantityField = new QuantityButtonClass;
    place(m_quantityField, "QuantityField", 61, 6, 33, 22);
    m_quantityField->setFont(FormFont::system(12));
    m_quantityField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_quantityField->setToolTip(kQuantityTip());
    m_quantityField->setEnabled(false);

    m_quantityLabel = new QLabel(kQuantity());
    place(m_quantityLabel, "QuantityLabel", 10, 6, 46, 20);
    m_quantityLabel->setFont(FormFont::system(10));

    m_categoryMenu = new QComboBox;
    place(m_categoryMenu, "CategoryMenu", 10, 44, 148, 20);
    prompt(m_categoryMenu, kSelectService());
    m_categoryMenu->setEnabled(false);

    m_sizeMenu = new OrderingPopupClass;
    place(m_sizeMenu, "SizeMenu", 10, 83, 148, 20);
    prompt(m_sizeMenu, kSize());
    m_sizeMenu->setEnabled(false);

    m_surfaceMenu = new OrderingPopupClass;
    place(m_surfaceMenu, "SurfaceMenu", 10, 126, 148, 20);
    prompt(m_surfaceMenu, kSurface());
    m_surfaceMenu->setEnabled(false);

    m_canvasMountMenu = new OrderingPopupClass;
    place(m_canvasMountMenu, "CanvasMountMenu", 200, 83, 135, 20);
    prompt(m_canvasMountMenu, kCanvasMount());
    m_canvasMountMenu->setEnabled(false);
    // Restyled now, not when it first shows: its room is the same hidden
    // or shown.
    m_canvasMountMenu->Event_Open();
    m_canvasMountMenu->hide();

    m_formatMenu = new QComboBox;
    place(m_formatMenu, "FormatMenu", 200, 38, 135, 26);
    m_formatMenu->hide();

    m_cardThread = new CardCacheThread(this);
    // The program may end with the main window still there: a pass still
    // running is cancelled and its thread joined before the event loop's end.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        // The abort has to come first, since waiting alone would hold the GUI thread until the
        // pass had run to its own end.
        m_cardThread->abort();
        m_cardThread->wait();
    });

    setTabOrder(m_quantityField, m_categoryMenu);
    setTabOrder(m_categoryMenu, m_sizeMenu);
    setTabOrder(m_sizeMenu, m_surfaceMenu);
    setTabOrder(m_surfaceMenu, m_canvasMountMenu);
    setTabOrder(m_canvasMountMenu, m_formatMenu);

    // FormatMenu has no handler: CategoryMenu_Change fills it and puts it on its first row before
    // it runs the gate.
    connect(m_quantityField, &QLineEdit::textChanged, this, &PopUpContainer::QuantityField_TextChange);
    connect(m_categoryMenu, &QComboBox::currentIndexChanged, this, &PopUpContainer::CategoryMenu_Change);
    connect(m_sizeMenu, &QComboBox::currentIndexChanged, this, &PopUpContainer::SizeMenu_Change);
    connect(m_surfaceMenu, &QComboBox::currentIndexChanged, this, &PopUpContainer::SurfaceMenu_Change);
    connect(m_canvasMountMenu, &QComboBox::currentIndexChanged, this, &PopUpContainer::CanvasMountMenu_Change);

    CategoryMenu_Open();
    // Needed although HoldEveryRow fits too, because CategoryMenu_Open returns before reaching it
    // when the price list is unusable.
    Form::fit(this);
}

// The worker is deleted while the chooser's own members still exist. Left to QWidget's clean-up of
// its children, it would go only after they had been destroyed.
PopUpContainer::~PopUpContainer()
{
    // A pass still running is cancelled and its thread joined (the thread's
    // own destructor) before the chooser goes.
    delete m_cardThread;
}

void PopUpContainer::showEvent(QShowEvent *event)
{
    // A widget gets a show event each time it is shown again, so the flag lets only the first one
    // start the worker.
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

// The settings are taken at the moment of this call, not when the chooser is made.
void PopUpContainer::Event_Open() { m_cardThread->Start(GreetingCardCache::CurrentSettings()); }

QString PopUpContainer::GetBaseURL() const { return CardListing::BaseURL(Prefs::value(PrefKeys::Website)); }

// ---- popup helpers -------------------------------------------------------------

void PopUpContainer::runChangeHandler(QComboBox *popup)
{
    // Called directly because FlushPopMenu has blocked the signal that would otherwise bring the
    // handler. FormatMenu matches no branch and runs nothing.
    if (popup == m_categoryMenu)
        CategoryMenu_Change();
    else if (popup == m_sizeMenu)
        SizeMenu_Change();
    else if (popup == m_surfaceMenu)
        SurfaceMenu_Change();
    else if (popup == m_canvasMountMenu)
        CanvasMountMenu_Change();
}

void PopUpContainer::FlushPopMenu(QComboBox *popup)
{
    // The old row is kept to tell whether the flush changed anything. With row 3 of five chosen,
    // rows 4 down to 1 are removed, the index ends at 0, and the handler runs once. A popup
    // already on its prompt runs nothing, nor does an empty one, which stays at -1.
    const int before = popup->currentIndex();
    {
        const QSignalBlocker block(popup);
        // Rows go from the end so that row 0, the prompt, never moves. Unblocked, removing the
        // chosen row would select another and run the handler halfway through.
        while (popup->count() > 1)
            popup->removeItem(popup->count() - 1);
        if (popup->count() > 0)
            popup->setCurrentIndex(0);
    }
    if (popup->currentIndex() != before)
        runChangeHandler(popup);
}

bool PopUpContainer::AdjustFinishingOptions(const PriceList::Item *item, QComboBox *popup, const QString &name)
{
    // No value means that the item has no such options. A list that is present but empty still
    // counts as found.
    const std::optional<QStringList> options = ChooserRules::FinishingOptions(item, name);
    if (!options)
        return false;
    // The options are appended to what is there, so the caller flushes the popup first, or the
    // previous size's options would remain above the new ones.
    const QSignalBlocker block(popup);
    popup->addItems(*options);
    return true;
}

ChooserRules::Category PopUpContainer::CurrentCategory() const
{
    // On the prompt row an empty name is passed on instead of the text shown, so that the prompt
    // is never looked up as a category.
    return ChooserRules::Category::of(m_categoryMenu->currentIndex() > 0 ? m_categoryMenu->currentText() : QString());
}

bool PopUpContainer::ChoiceComplete() const
{
    QList<ChooserRules::GateControl> controls;
    // The casts give the list one element type, as the popups are of two classes. Asking
    // isEnabledTo(this) leaves out the chooser and the panels around it, so disabling one of those
    // does not alter the verdict.
    for (const QComboBox *popup : {m_categoryMenu, static_cast<QComboBox *>(m_sizeMenu),
                                   static_cast<QComboBox *>(m_surfaceMenu),
                                   static_cast<QComboBox *>(m_canvasMountMenu), m_formatMenu})
        controls.append({true, popup->objectName(), popup->isEnabledTo(this), popup->currentIndex()});
    return ChooserRules::AcceptGate(controls)
        && !ChooserRules::BelowMinimum(CurrentCategory(), m_quantityField->text());
}

void PopUpContainer::SetAcceptButtons() { emit acceptButtonsChanged(ChoiceComplete()); }

void PopUpContainer::dumpGreetingCardWindow() { OrderEntryHooks::dumpGreetingCardWindow(); }

void PopUpContainer::OpenGreetingCardWindow() { OrderEntryHooks::openGreetingCardWindow(); }

LabModule::ServiceChoice PopUpContainer::CurrentChoice() const
{
    LabModule::ServiceChoice choice;
    choice.quantity = m_quantityField->text();
    for (const QComboBox *popup : {m_categoryMenu, static_cast<QComboBox *>(m_sizeMenu),
                                   static_cast<QComboBox *>(m_surfaceMenu),
                                   static_cast<QComboBox *>(m_canvasMountMenu), m_formatMenu}) {
        LabModule::ChooserPopup p;
        p.name = popup->objectName();
        // A popup without rows gives an empty text, while one on its prompt row gives the prompt
        // itself.
        p.shownText = popup->currentIndex() >= 0 ? popup->currentText() : QString();
        // Visibility is judged relative to the chooser, so a popup that was not hidden itself
        // counts as visible even while the whole window is hidden.
        p.visible = popup->isVisibleTo(this);
        p.enabled = popup->isEnabledTo(this);
        choice.popups.append(p);
    }
    return choice;
}

// ---- quantity and category ------------------------------------------------------

void PopUpContainer::QuantityField_TextChange()
{
    // Clearing "12" to an empty text with a category chosen puts CategoryMenu back on row 0. That
    // signal runs CategoryMenu_Change, which empties the sizes and formats and runs the gate, so
    // this handler calls the gate itself only for a positive quantity.
    const bool positive = ChooserRules::QuantityOpensCategories(m_quantityField->text());
    if (!positive)
        m_categoryMenu->setCurrentIndex(0);
    m_categoryMenu->setEnabled(positive);
    // The greeting-card minimum holds for the quantity as it changes, not
    // only when the category is chosen.
    if (positive && m_categoryMenu->currentIndex() > 0)
        SetAcceptButtons();
}

void PopUpContainer::CategoryMenu_Open()
{
    OrderingPopupClass::growOnOpen(m_categoryMenu);
    // Set before any row is added, because HoldEveryRow and the later handlers look up sizes and
    // items in it by popup row.
    m_catalogue = ChooserRules::Catalogue(CalculateOrder::priceList());
    if (!m_catalogue.usable()) {
        // A list that is not well-formed or holds no "Printing" offers
        // nothing; the start-up has already told of a missing one.
        if (!CalculateOrder::xmlstring().trimmed().isEmpty())
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kPriceListUnusable());
        return;
    }
    {
        // The categories are appended behind the prompt and nothing is cleared first, so a second
        // call would list them twice.
        const QSignalBlocker block(m_categoryMenu);
        m_categoryMenu->addItems(m_catalogue.categoryRows());
    }
    HoldEveryRow();
}

void PopUpContainer::HoldEveryRow()
{
    // Every row that any category can put into each popup: a popup keeps
    // the room of its widest one, so the chooser and the panel around it
    // hold still as the customer picks.
    QStringList sizes, surfaces, mounts, formats;
    const QStringList categories = m_catalogue.categoryRows();
    for (qsizetype k = 0; k < m_catalogue.categoryCount(); ++k) {
        const QStringList rows = m_catalogue.sizeRows(k);
        sizes << rows;
        // Categories count from 0 here, but sizeItem takes the size as a popup row, where 0 is the
        // prompt. Three sizes are therefore rows 1 to 3.
        for (int row = 1; row <= rows.size(); ++row) {
            const PriceList::Item *item = m_catalogue.sizeItem(k, row);
            surfaces << ChooserRules::FinishingOptions(item, QStringLiteral("Surfaces")).value_or(QStringList());
            mounts << ChooserRules::FinishingOptions(item, QStringLiteral("Mounting")).value_or(QStringList());
        }
        // The price list is dereferenced, so the catalogue must be usable. CategoryMenu_Open
        // returns before this call when it is not.
        formats << ChooserRules::RootList(*m_catalogue.prices(),
                                          ChooserRules::Category::of(categories.value(k)).formatList());
    }
    Form::holdTexts(m_sizeMenu, sizes);
    Form::holdTexts(m_surfaceMenu, surfaces);
    Form::holdTexts(m_canvasMountMenu, mounts);
    Form::holdTexts(m_formatMenu, formats);
    Form::fit(this);
}

void PopUpContainer::CategoryMenu_Change()
{
    const int row = m_categoryMenu->currentIndex();
    const ChooserRules::Category category = CurrentCategory();
    // Tested before anything is filled. The reset to row 0 runs this handler to its end inside the
    // call, so the sizes and formats are already empty when the focus moves to the quantity.
    if (ChooserRules::BelowMinimum(category, m_quantityField->text())) {
        dumpGreetingCardWindow();
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kInsufficient());
        // Runs this handler again, for the prompt row, which resets the rest.
        m_categoryMenu->setCurrentIndex(0);
        m_quantityField->setFocus();
        return;
    }
    m_sizeMenu->setEnabled(row > 0);
    m_surfaceMenu->setEnabled(false);
    // If a size was chosen, this runs SizeMenu_Change at the prompt row, which flushes the
    // surfaces and mounts and returns before it enables anything.
    FlushPopMenu(m_sizeMenu);
    FlushPopMenu(m_surfaceMenu);
    {
        const QSignalBlocker block(m_formatMenu);
        m_formatMenu->clear();
    }
    if (row < 1) {
        m_formatMenu->hide();
        SetAcceptButtons();
        return;
    }
    {
        const QSignalBlocker block(m_sizeMenu);
        // The prompt takes row 0, so popup row 3 is category 2 of the catalogue.
        m_sizeMenu->addItems(m_catalogue.sizeRows(row - 1));
    }
    {
        const QSignalBlocker block(m_formatMenu);
        m_formatMenu->addItems(ChooserRules::RootList(*CalculateOrder::priceList(), category.formatList()));
        if (m_formatMenu->count() > 0)
            m_formatMenu->setCurrentIndex(0);
    }
    // A list without formats has nothing to choose: no empty popup, and no
    // empty line in the order record.
    m_formatMenu->setVisible(!category.hidesFormat && m_formatMenu->count() > 0);
    // With earlier card windows closed, the next surface chosen opens a new one instead of showing
    // one left from a previous choice.
    if (category.cards)
        dumpGreetingCardWindow();
    SetAcceptButtons();
}

// ---- size, surface and mount ---------------------------------------------------------

void PopUpContainer::SizeMenu_Change()
{
    // Both are emptied before the new options are appended. If a surface or mount was chosen, its
    // own handler runs from here, at the prompt row.
    FlushPopMenu(m_surfaceMenu);
    FlushPopMenu(m_canvasMountMenu);
    const int size = m_sizeMenu->currentIndex();
    if (size < 1)
        return;
    // Only the category is shifted: category row 2 with size row 3 asks for sizeItem(1, 3).
    const PriceList::Item *item = m_catalogue.sizeItem(m_categoryMenu->currentIndex() - 1, size);
    if (!item)
        return;
    const bool found = AdjustFinishingOptions(item, m_surfaceMenu, QStringLiteral("Surfaces"));
    m_surfaceMenu->setEnabled(found);
    const bool canvas = CurrentCategory().canvasMount;
    m_canvasMountMenu->setEnabled(canvas);
    m_canvasMountMenu->setVisible(canvas);
    if (found && canvas) {
        AdjustFinishingOptions(item, m_canvasMountMenu, QStringLiteral("Mounting"));
    } else if (!found) {
        FlushPopMenu(m_surfaceMenu);
        FlushPopMenu(m_canvasMountMenu);
    }
    SetAcceptButtons();
}

void PopUpContainer::SurfaceMenu_Change()
{
    const ChooserRules::Category category = CurrentCategory();
    if (!category.cards) {
        SetAcceptButtons();
        return;
    }
    // A flush from SizeMenu_Change also arrives here, at row 0, and must not open a card window.
    if (m_surfaceMenu->currentIndex() < 1)
        return;
    // The card window enters the choice as it opens: too few pieces go no
    // further than here.
    if (ChooserRules::BelowMinimum(category, m_quantityField->text())) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kInsufficient());
        m_quantityField->setFocus();
        return;
    }
    // Nothing waits for the worker: while it runs, the customer gets a message and the surface
    // stays chosen.
    if (!m_cardThread->isRunning()) {
        OpenGreetingCardWindow();
        return;
    }
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kThumbnailCacheNotReady());
}

void PopUpContainer::CanvasMountMenu_Change() { SetAcceptButtons(); }
