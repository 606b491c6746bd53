#include "form.h"

#include "app/labels.h"
#include "app/onscreen.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLatin1String>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTreeView>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace Form {

namespace {

// Where the forms keep, on each control, its design and held texts, and on
// each window, its designed size and the limits it was built with.
constexpr char kDesign[] = "_form_design";
constexpr char kFormSize[] = "_form_size";
constexpr char kBuilt[] = "_form_built";
constexpr char kMinimum[] = "_form_minimum";
constexpr char kMaximum[] = "_form_maximum";
constexpr char kHeldTexts[] = "_form_held_texts";
constexpr char kGivesWay[] = "_form_gives_way";

QStringList heldTexts(const QWidget *control) { return control->property(kHeldTexts).toStringList(); }

// A caption as it is drawn: "&" marks a mnemonic, "&&" is an ampersand.
QString shownCaption(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown.append(caption.at(i));
    }
    return shown;
}

int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QSize labelNeed(const QLabel *label, const QSize &designed)
{
    const QStringList held = heldTexts(label);
    if ((label->text().isEmpty() && held.isEmpty()) || !label->pixmap().isNull())
        return QSize();
    const QMargins m = label->contentsMargins();
    const int frameWidth = m.left() + m.right() + 2 * label->margin() + std::max(0, label->indent());
    const int frameHeight = m.top() + m.bottom() + 2 * label->margin();
    const QFontMetrics metrics = label->fontMetrics();
    if (!label->wordWrap()) {
        QSize need = label->text().isEmpty() ? QSize() : label->sizeHint();
        for (const QString &text : held) {
            const QSize lines = metrics.size(0, text);
            need = need.expandedTo(QSize(lines.width() + frameWidth, lines.height() + frameHeight));
        }
        return need;
    }
    // A wrapping label keeps its width unless one word is wider, and takes
    // the height its lines need.
    int width = designed.width();
    const bool wrapsInWords = qobject_cast<const WrapAnywhereLabel *>(label);
    if (!wrapsInWords && (!Qt::mightBeRichText(label->text()) || label->textFormat() == Qt::PlainText)) {
        int widestWord = 0;
        const QStringList texts = QStringList(held) << label->text();
        for (const QString &text : texts) {
            for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
        }
        width = std::max(width, widestWord + frameWidth + 1);
    }
    int height = label->text().isEmpty() ? 0 : label->heightForWidth(width);
    // A held text is laid out as the label lays out plain text.
    const QRect lines(0, 0, width - frameWidth, 1 << 20);
    const auto *anywhere = qobject_cast<const WrapAnywhereLabel *>(label);
    for (const QString &text : held)
        height = std::max(height, (anywhere ? anywhere->heightOf(text, lines.width())
                                            : metrics.boundingRect(lines, int(label->alignment()) | Qt::TextWordWrap, text).height())
                                      + frameHeight);
    return QSize(width, height);
}

QSize buttonNeed(const QAbstractButton *button, const QSize &designed)
{
    QStyle::SubElement contents;
    if (qobject_cast<const QPushButton *>(button))
        contents = QStyle::SE_PushButtonContents;
    else if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else
        return QSize();
    if (button->text().isEmpty())
        return QSize();
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(QPoint(0, 0), designed);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    int text = widestLine(metrics, shownCaption(button->text()));
    if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents)
        text += button->iconSize().width() + 4;
    const int lines = int(button->text().count(QLatin1Char('\n'))) + 1;
    return QSize(designed.width() + std::max(0, text - room.width()),
                 designed.height() + std::max(0, lines * metrics.height() - room.height()));
}

QSize comboNeed(const QComboBox *combo, const QSize &designed)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = QRect(QPoint(0, 0), designed);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    // The label is drawn one pixel inside the edit field on each side.
    const QRect room = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                           .adjusted(1, 0, -1, 0);
    const QFontMetrics metrics = combo->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        int item = metrics.horizontalAdvance(combo->itemText(i));
        if (!combo->itemIcon(i).isNull())
            item += combo->iconSize().width() + 4;
        widest = std::max(widest, item);
    }
    for (const QString &text : heldTexts(combo))
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return QSize(designed.width() + std::max(0, widest - room.width()),
                 designed.height() + std::max(0, metrics.height() - room.height()));
}

QSize lineEditNeed(const QLineEdit *field, const QSize &designed)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = QRect(QPoint(0, 0), designed);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    // The field draws its text 2 pixels inside its contents, 1 above and below.
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins())
                           .adjusted(2, 1, -2, -1);
    const QFontMetrics metrics = field->fontMetrics();
    // A masked field shows one sign for each character.
    const bool masked = field->echoMode() != QLineEdit::Normal;
    const QChar sign(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, field));
    int text = metrics.horizontalAdvance(field->placeholderText());
    for (const QString &value : heldTexts(field)) {
        if (field->echoMode() == QLineEdit::NoEcho)
            break;
        text = std::max(text, metrics.horizontalAdvance(masked ? QString(value.size(), sign) : value));
    }
    return QSize(designed.width() + std::max(0, text + 1 - room.width()),
                 designed.height() + std::max(0, metrics.height() - room.height()));
}

QSize groupBoxTitleNeed(const QGroupBox *box, const QSize &designed)
{
    if (box->title().isEmpty())
        return QSize();
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.rect = QRect(QPoint(0, 0), designed);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int text = box->fontMetrics().horizontalAdvance(shownCaption(box->title()));
    const int margins = 2 * std::max(0, label.left());
    return QSize(text + margins + 2, label.bottom() + 1);
}

// A tree shows every row whole: as wide as its columns' contents, with
// room for a vertical scroll bar whether or not it shows one; a tree whose
// rows wrap holds them at its design's width.
QSize treeNeed(const QTreeView *tree, const QSize &designed)
{
    if (!tree->model() || tree->model()->columnCount() == 0)
        return QSize();
    if (tree->wordWrap())
        return designed;
    int columns = 0;
    for (int column = 0; column < tree->model()->columnCount(); ++column) {
        if (!tree->isColumnHidden(column))
            columns += std::max(static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column),
                                tree->header()->sectionSizeHint(column));
    }
    const int width = columns + 2 * tree->frameWidth()
                    + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    return QSize(std::max(width, designed.width()), designed.height());
}

// A control holding placed controls of its own, whose places fit() keeps:
// a plain widget, frame or group box without a layout.
bool isContainer(const QWidget *widget)
{
    if (widget->layout() || widget->isWindow())
        return false;
    const QMetaObject *meta = widget->metaObject();
    while (meta && !QByteArray(meta->className()).startsWith('Q'))
        meta = meta->superClass();
    if (!meta)
        return false;
    const QByteArray qtClass(meta->className());
    if (qtClass != "QWidget" && qtClass != "QFrame" && qtClass != "QGroupBox")
        return false;
    for (QObject *child : widget->children()) {
        if (child && child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            return true;
    }
    return false;
}

// A control's design: the place Form::place gave it, else its place when a
// fit first met it.
QRect designOf(QWidget *control)
{
    const QVariant design = control->property(kDesign);
    if (design.isValid())
        return design.toRect();
    control->setProperty(kDesign, control->geometry());
    return control->geometry();
}

QSize fitContainer(QWidget *container, const QSize &designedSize, int within = 0);

QSize need(QWidget *control, const QRect &design)
{
    if (isContainer(control)) {
        QSize inner = fitContainer(control, design.size());
        if (auto *box = qobject_cast<QGroupBox *>(control))
            inner = inner.expandedTo(groupBoxTitleNeed(box, design.size()));
        return inner;
    }
    return contentSize(control, design.size());
}

// Whether the two share a row (for the horizontal direction) or a column.
bool shareBand(const QRect &a, const QRect &b, bool horizontal);

// The arrangement of a form that must be at most that high: the room under
// its lowest controls gives way first (a control the design draws down to
// the form's bottom edge is shorter with it), then the control that gives
// way (givesWay), down to its least height, and what stands under it in its
// column comes up with it. Answers the size the form then needs.
QSize arrangeWithin(QList<Placed> &controls, const QSize &designedSize, int height)
{
    const QSize form(designedSize.width(), std::min(designedSize.height(), height));
    for (Placed &c : controls) {
        if (c.designed.bottom() + 1 >= designedSize.height() && c.designed.top() < form.height())
            c.designed.setBottom(form.height() - 1);
    }
    QSize size = arrange(controls, form);
    auto list = std::find_if(controls.begin(), controls.end(),
                             [](const Placed &c) { return c.control->property(kGivesWay).isValid(); });
    if (size.height() <= height || list == controls.end())
        return size;
    const QRect was = list->designed;
    const int least = list->control->property(kGivesWay).toInt();
    const int by = std::min(size.height() - height, std::max(0, was.height() - least));
    for (Placed &c : controls) {
        if (c.control != list->control && c.designed.top() > was.bottom() && shareBand(c.designed, was, false))
            c.designed.translate(0, -by);
    }
    list->designed.setHeight(was.height() - by);
    return arrange(controls, form);
}

QSize fitContainer(QWidget *container, const QSize &designedSize, int within)
{
    QList<Placed> controls;
    for (QObject *child : container->children()) {
        // A form being deleted holds empty places for the controls gone.
        if (!child || !child->isWidgetType())
            continue;
        auto *control = static_cast<QWidget *>(child);
        if (control->isWindow() || control->objectName().startsWith(QLatin1String("qt_"))
            || qobject_cast<QSizeGrip *>(control))
            continue;
        Placed placed;
        placed.control = control;
        placed.designed = designOf(control);
        placed.content = need(control, placed.designed);
        controls.append(placed);
    }
    const QSize size = within > 0 ? arrangeWithin(controls, designedSize, within) : arrange(controls, designedSize);
    for (const Placed &placed : std::as_const(controls)) {
        if (placed.control->geometry() != placed.placed)
            placed.control->setGeometry(placed.placed);
    }
    return size;
}

// The limits a window (or its central widget) was built with, kept from
// its first fit: a fit widens them to what the form needs, from them.
struct Limits {
    QSize minimum;
    QSize maximum;
    bool fixed() const { return minimum == maximum; }
};

Limits limitsOf(QWidget *widget)
{
    if (!widget->property(kMinimum).isValid()) {
        widget->setProperty(kMinimum, widget->minimumSize());
        widget->setProperty(kMaximum, widget->maximumSize());
    }
    return {widget->property(kMinimum).toSize(), widget->property(kMaximum).toSize()};
}

// Gives the widget that size: a widget of fixed size is fixed at it; another
// may not be made smaller than that where its form needs more than its
// design, nor kept smaller than that by its maximum.
void sizeTo(QWidget *widget, const QSize &size, bool needsMore)
{
    const Limits limits = limitsOf(widget);
    if (widget->isWindow())
        OnScreen::AllowSize(widget, size);
    if (limits.fixed()) {
        if (widget->minimumSize() != size || widget->maximumSize() != size)
            widget->setFixedSize(size);
    } else {
        widget->setMaximumSize(limits.maximum.expandedTo(size));
        widget->setMinimumSize(needsMore ? limits.minimum.expandedTo(size) : limits.minimum);
    }
    if (widget->size() != size)
        widget->resize(size);
}

// What a window adds around its form: a main window's menu bar, at the
// window's width.
QSize chromeOf(QWidget *window, int width)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    QWidget *bar = main ? main->menuWidget() : nullptr;
    if (!bar || bar->isHidden())
        return QSize(0, 0);
    // A menu bar too narrow for its menus takes a second line.
    const int height = bar->hasHeightForWidth() ? bar->heightForWidth(width) : -1;
    return QSize(0, std::max(height, bar->sizeHint().height()));
}

// How far the window would reach below its screen's available area, its
// frame and menu bar included, at the form's size: for a form with a
// control that gives way, on a screen that holds the window's width (one
// wider than its screen stands at its top left corner); else 0.
int belowTheScreen(QWidget *window, QWidget *form, const QSize &size)
{
    const QList<QObject *> &children = form->children();
    if (std::none_of(children.begin(), children.end(),
                     [](const QObject *c) { return c->property(kGivesWay).isValid(); }))
        return 0;
    const QScreen *screen = window->screen();
    if (!screen)
        return 0;
    const QRect area = screen->availableGeometry();
    const QRect frame = OnScreen::FrameOf(window);
    const QSize chrome = chromeOf(window, size.width());
    if (size.width() + chrome.width() + frame.width() - window->width() > area.width())
        return 0;
    return std::max(0, size.height() + chrome.height() + frame.height() - window->height() - area.height());
}

// Fits a window again each time it shows: texts its controls take as they
// show (an address label fills itself then) are measured as shown.
class ShowFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            fit(static_cast<QWidget *>(watched));
        return false;
    }
};

// The widget that holds a window's form: a main window's central widget,
// else the window itself.
QWidget *formOf(QWidget *window)
{
    if (auto *main = qobject_cast<QMainWindow *>(window))
        return main->centralWidget();
    return window;
}

bool before(const QRect &a, const QRect &b, bool horizontal)
{
    // "b" stands wholly beyond "a" in that direction. Designs may let
    // neighbours touch or overlap by a pixel or two.
    constexpr int kSlack = 2;
    if (horizontal)
        return b.left() > a.left() && b.left() >= a.right() + 1 - kSlack;
    return b.top() > a.top() && b.top() >= a.bottom() + 1 - kSlack;
}

// Whether the two share a row (for the horizontal direction) or a column.
bool shareBand(const QRect &a, const QRect &b, bool horizontal)
{
    if (horizontal)
        return a.top() < b.bottom() + 1 && b.top() < a.bottom() + 1;
    return a.left() < b.right() + 1 && b.left() < a.right() + 1;
}

int startOf(const QRect &r, bool horizontal) { return horizontal ? r.left() : r.top(); }
int endOf(const QRect &r, bool horizontal) { return horizontal ? r.right() + 1 : r.bottom() + 1; }

void moveTo(QRect &r, int start, bool horizontal)
{
    if (horizontal)
        r.moveLeft(start);
    else
        r.moveTop(start);
}

// Moves every control, in the design's order, clear of the neighbours its
// design puts before it in its row (column), and with it the controls the
// design aligns with it at that edge. Answers whether any moved.
bool settle(QList<Placed> &controls, const QList<qsizetype> &order, bool horizontal)
{
    bool moved = false;
    for (qsizetype i : order) {
        Placed &c = controls[i];
        int at = startOf(c.placed, horizontal);
        for (const Placed &n : std::as_const(controls)) {
            if (&n == &c || !before(n.designed, c.designed, horizontal) || !shareBand(n.placed, c.placed, horizontal))
                continue;
            const int gap = startOf(c.designed, horizontal) - endOf(n.designed, horizontal);
            at = std::max(at, endOf(n.placed, horizontal) + std::min(gap, kSpacing));
        }
        if (at == startOf(c.placed, horizontal))
            continue;
        moved = true;
        const int edge = startOf(c.designed, horizontal);
        for (Placed &aligned : controls) {
            if (startOf(aligned.designed, horizontal) == edge && startOf(aligned.placed, horizontal) < at)
                moveTo(aligned.placed, at, horizontal);
        }
    }
    return moved;
}

} // namespace

void place(QWidget *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    control->setProperty(kDesign, control->geometry());
}

void place(QWidget *control, const QRect &place)
{
    control->setGeometry(place);
    control->setProperty(kDesign, place);
    fit(control);
}

QRect designedPlace(const QWidget *control)
{
    const QVariant design = control->property(kDesign);
    return design.isValid() ? design.toRect() : control->geometry();
}

QSize designedSize(const QWidget *window)
{
    const QWidget *form = formOf(const_cast<QWidget *>(window));
    return form ? form->property(kFormSize).toSize() : QSize();
}

void holdTexts(QWidget *control, const QStringList &texts) { control->setProperty(kHeldTexts, texts); }

void givesWay(QWidget *control, int least) { control->setProperty(kGivesWay, least); }

QSize contentSize(const QWidget *control, const QSize &designed)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return labelNeed(label, designed);
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return buttonNeed(button, designed);
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return comboNeed(combo, designed);
    if (const auto *field = qobject_cast<const QLineEdit *>(control))
        return lineEditNeed(field, designed);
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        return groupBoxTitleNeed(box, designed);
    if (const auto *tree = qobject_cast<const QTreeView *>(control))
        return treeNeed(tree, designed);
    return QSize();
}

QSize arrange(QList<Placed> &controls, const QSize &designedSize)
{
    for (Placed &c : controls)
        c.placed = QRect(c.designed.topLeft(), c.designed.size().expandedTo(c.content));
    // Controls the design gives one left and one right edge (a column of
    // one width: popups one under the other) keep both aligned: each is as
    // wide as the widest of them.
    for (Placed &c : controls) {
        for (const Placed &n : std::as_const(controls)) {
            if (n.designed.left() == c.designed.left() && n.designed.width() == c.designed.width())
                c.placed.setWidth(std::max(c.placed.width(), n.placed.width()));
        }
    }
    // A control moved down may come to share a row it did not share before:
    // the two directions are settled in turn until nothing moves.
    QList<qsizetype> byLeft(controls.size());
    std::iota(byLeft.begin(), byLeft.end(), 0);
    QList<qsizetype> byTop = byLeft;
    std::stable_sort(byLeft.begin(), byLeft.end(),
                     [&](qsizetype a, qsizetype b) { return controls[a].designed.left() < controls[b].designed.left(); });
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](qsizetype a, qsizetype b) { return controls[a].designed.top() < controls[b].designed.top(); });
    for (qsizetype round = 0; round <= controls.size(); ++round) {
        const bool across = settle(controls, byLeft, true);
        const bool down = settle(controls, byTop, false);
        if (!across && !down)
            break;
    }
    // The container keeps the margins of its design around what it holds. A
    // control the design puts wholly outside is kept out of sight on purpose
    // and does not count; of one that reaches past the edge, what the
    // container must hold is its text, or the whole control when it has
    // none of its own (a text area, a list).
    const QRect inside(QPoint(0, 0), designedSize);
    QRect designedHull, placedHull;
    for (const Placed &c : std::as_const(controls)) {
        if (!c.designed.intersects(inside))
            continue;
        QRect held = c.placed;
        QRect designed = c.designed;
        if (!inside.contains(c.designed) && !c.content.isEmpty()) {
            held.setSize(c.content.expandedTo((c.designed & inside).size()).boundedTo(c.placed.size()));
            designed = c.designed & inside;
        }
        designedHull |= designed;
        placedHull |= held;
    }
    if (designedHull.isNull())
        return designedSize;
    const int rightMargin = designedSize.width() - (designedHull.right() + 1);
    const int bottomMargin = designedSize.height() - (designedHull.bottom() + 1);
    const int right = placedHull.right() + 1 + (rightMargin >= 0 ? rightMargin : std::max(0, designedHull.left()));
    const int bottom = placedHull.bottom() + 1 + (bottomMargin >= 0 ? bottomMargin : std::max(0, designedHull.top()));
    return designedSize.expandedTo(QSize(right, bottom));
}

void fit(QWidget *form)
{
    QWidget *window = form->window();
    QWidget *root = formOf(window);
    // A form with a layout of its own is laid out by it.
    if (!root || root->layout())
        return;
    if (!root->property(kBuilt).isValid()) {
        // The window is not built yet: its own fit comes once it is.
        if (form != window)
            return;
        // A central widget has its size once its window's layout has run.
        if (root != window && window->layout())
            window->layout()->activate();
        if (!root->property(kFormSize).isValid())
            root->setProperty(kFormSize, root->size());
        root->setProperty(kBuilt, true);
        window->installEventFilter(new ShowFit(window));
    }
    limitsOf(window);
    if (root != window)
        limitsOf(root);
    // Texts are measured in the fonts and style the window shows them in.
    window->ensurePolished();
    const QSize design = root->property(kFormSize).toSize();
    QSize needed = fitContainer(root, design).expandedTo(design);
    if (const int below = belowTheScreen(window, root, needed); below > 0)
        needed = fitContainer(root, design, needed.height() - below);
    const bool needsMore = needed != design;
    if (root != window)
        sizeTo(root, needed, needsMore);
    sizeTo(window, needed + chromeOf(window, needed.width()), needsMore);
}

void makeMainWindowForm(QMainWindow *window, const QSize &designed)
{
    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("Content"));
    content->setFixedSize(designed);
    window->setCentralWidget(content);
    window->setFixedSize(designed.width(), designed.height() + window->menuBar()->sizeHint().height());
}

void setDesignedSize(QWidget *form, const QSize &size)
{
    QWidget *root = formOf(form->window());
    if (!root)
        return;
    root->setProperty(kFormSize, size);
    if (root->property(kBuilt).isValid())
        fit(form->window());
}

} // namespace Form
