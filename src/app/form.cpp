#include "form.h"

#include "app/labels.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLatin1String>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace Form {

namespace {

// Where fit() keeps, on each control, its design and the place it gave it.
constexpr char kDesign[] = "_form_design";
constexpr char kAssigned[] = "_form_assigned";
constexpr char kFitted[] = "_form_fitter";
constexpr char kRootDesign[] = "_form_root_design";
constexpr char kHeldTexts[] = "_form_held_texts";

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
    if (combo->isEditable())
        widest = std::max(widest, metrics.horizontalAdvance(combo->currentText()) + 4);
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
    const QStringList values = heldTexts(field) << field->text();
    for (const QString &value : values) {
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

// The controls' designs: a control whose place the window's code changed
// since the last fit takes that place as its new design.
QRect designOf(const QWidget *control)
{
    const QVariant design = control->property(kDesign);
    const QVariant assigned = control->property(kAssigned);
    if (design.isValid() && assigned.isValid() && assigned.toRect() == control->geometry())
        return design.toRect();
    return control->geometry();
}

QSize fitContainer(QWidget *container, const QSize &designedSize);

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

QSize fitContainer(QWidget *container, const QSize &designedSize)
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
        control->setProperty(kDesign, placed.designed);
        placed.content = need(control, placed.designed);
        controls.append(placed);
    }
    const QSize size = arrange(controls, designedSize);
    for (const Placed &placed : std::as_const(controls)) {
        placed.control->setProperty(kAssigned, placed.placed);
        if (placed.control->geometry() != placed.placed)
            placed.control->setGeometry(placed.placed);
    }
    return size;
}

void resizeTo(QWidget *widget, const QSize &size)
{
    if (widget->minimumSize() == widget->maximumSize()) {
        widget->setFixedSize(size);
    } else {
        widget->setMaximumSize(widget->maximumSize().expandedTo(size));
        if (widget->isWindow())
            widget->setMinimumSize(widget->minimumSize().expandedTo(size));
    }
    widget->resize(size);
}

// Runs fit() again when a text, font or item of the form changes: a control
// whose size hint changes asks its parent for a new layout. A form inside
// another fitted form of the same window leaves the fitting to the outer
// one, so that the outer form makes room for it.
class Fitter : public QObject {
public:
    Fitter(QWidget *root, QWidget *window) : QObject(root), m_root(root), m_window(window)
    {
        root->setProperty(kFitted, QVariant::fromValue<QObject *>(this));
    }

    void refit()
    {
        if (Fitter *outer = outerFitter()) {
            outer->refit();
            return;
        }
        if (m_fitting || !m_root)
            return;
        m_fitting = true;
        QWidget *window = m_window ? m_window.data() : m_root->window();
        const bool fixed = window->minimumSize() == window->maximumSize();
        QVariant designSize = m_root->property(kRootDesign);
        if (!designSize.isValid()) {
            designSize = m_root->size();
            m_chrome = window == m_root ? QSize(0, 0) : window->size() - m_root->size();
            m_windowFixed = window->minimumSize();
        } else if (fixed && window->minimumSize() != m_windowFixed) {
            // A size the window's code gives a window of fixed size is its
            // new design (a part shown or hidden). It is read from the size
            // the code fixed, never from a size the platform or a layout
            // gives the form meanwhile, which may hold what this fit grew
            // it by: a fit never feeds on its own growth. A window the
            // customer resizes keeps its design.
            designSize = window->minimumSize() - m_chrome;
        }
        m_root->setProperty(kRootDesign, designSize.toSize());
        watch(m_root);
        const QSize design = designSize.toSize();
        const QSize needed = fitContainer(m_root, design).expandedTo(design);
        if (fixed) {
            // A window of fixed size is exactly what its form needs.
            const QSize target = needed + m_chrome;
            if (window->minimumSize() != target || window->maximumSize() != target)
                window->setFixedSize(target);
            if (window != m_root && m_root->size() != needed)
                resizeTo(m_root, needed);
            m_windowFixed = window->minimumSize();
        } else if (needed != design) {
            // Only a form that needs more than its design grows, and only
            // where it is smaller than that: a customer may make a window
            // that needs no more than its design smaller.
            const QSize more(std::max(0, needed.width() - m_root->width()),
                             std::max(0, needed.height() - m_root->height()));
            if (more.width() > 0 || more.height() > 0) {
                // A central widget's window grows by as much as its form.
                if (m_window && m_window != m_root)
                    resizeTo(m_window, m_window->size() + more);
                resizeTo(m_root, m_root->size() + more);
            }
        }
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (QCoreApplication::closingDown())
            return false;
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            refit();
            break;
        case QEvent::ChildAdded:
            // The new control is not built yet: fit once it is.
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget *container)
    {
        container->removeEventFilter(this);
        container->installEventFilter(this);
        for (QObject *child : container->children()) {
            if (!child || !child->isWidgetType())
                continue;
            auto *control = static_cast<QWidget *>(child);
            if (control->isWindow())
                continue;
            // A popup's items are fitted again when they change.
            if (auto *combo = qobject_cast<QComboBox *>(control); combo && !m_popups.contains(combo)) {
                m_popups.append(combo);
                QAbstractItemModel *items = combo->model();
                for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                    connect(items, signal, this, [this] { schedule(); });
                connect(items, &QAbstractItemModel::dataChanged, this, [this] { schedule(); });
                connect(items, &QAbstractItemModel::modelReset, this, [this] { schedule(); });
            }
            if (isContainer(control)) {
                watch(control);
            } else {
                // A hidden control tells its form nothing when its text
                // changes: it is fitted again when it shows.
                control->removeEventFilter(this);
                control->installEventFilter(this);
            }
        }
    }

    Fitter *outerFitter() const
    {
        Fitter *outer = nullptr;
        for (QWidget *w = m_root ? m_root->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto *f = static_cast<Fitter *>(w->property(kFitted).value<QObject *>()))
                outer = f;
            if (w->isWindow())
                break;
        }
        return outer;
    }

    // Fits again once the events at hand are handled.
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_scheduled = false;
            refit();
        }, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_window;
    QList<QPointer<QComboBox>> m_popups;
    // What the window adds around the form (a main window's menu bar), and
    // the fixed size this fit last gave a window of fixed size.
    QSize m_chrome{0, 0};
    QSize m_windowFixed;
    bool m_fitting = false;
    bool m_scheduled = false;
};

bool reaches(const QRect &from, const QRect &to, bool rightward)
{
    // "to" stands wholly beyond "from" in that direction and shares its row
    // (column). Designs may let neighbours touch or overlap by a pixel or two.
    constexpr int kSlack = 2;
    if (rightward)
        return to.left() > from.left() && to.left() >= from.right() + 1 - kSlack && to.top() < from.bottom() + 1
            && to.bottom() + 1 > from.top();
    return to.top() > from.top() && to.top() >= from.bottom() + 1 - kSlack && to.left() < from.right() + 1
        && to.right() + 1 > from.left();
}

void push(QList<Placed> &controls, qsizetype grown, const QRect &before, int by, bool rightward)
{
    QList<QRect> from{before};
    QList<qsizetype> queue{grown};
    QList<bool> moved(controls.size(), false);
    moved[grown] = true;
    for (qsizetype q = 0; q < queue.size(); ++q) {
        const QRect band = from.at(q);
        const Placed &mover = controls[queue.at(q)];
        for (qsizetype j = 0; j < controls.size(); ++j) {
            if (moved[j])
                continue;
            // What stands beyond it in its row (column) moves, and so does
            // what the design aligns with a control that moves: a column's
            // left edges (a row's tops) stay in line.
            const bool aligned = q > 0
                && (rightward ? controls[j].designed.left() == mover.designed.left()
                              : controls[j].designed.top() == mover.designed.top());
            if (!aligned && !reaches(band, controls[j].placed, rightward))
                continue;
            moved[j] = true;
            queue.append(j);
            from.append(controls[j].placed);
            controls[j].placed.translate(rightward ? by : 0, rightward ? 0 : by);
        }
    }
}

} // namespace

void place(QWidget *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
}

QRect designedPlace(const QWidget *control) { return designOf(control); }

void holdTexts(QWidget *control, const QStringList &texts)
{
    if (heldTexts(control) == texts)
        return;
    control->setProperty(kHeldTexts, texts);
    // The form fits again, for this control's new room (also a hidden one).
    if (QWidget *form = control->parentWidget())
        QCoreApplication::postEvent(form, new QEvent(QEvent::LayoutRequest));
}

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
    return QSize();
}

QSize arrange(QList<Placed> &controls, const QSize &designedSize)
{
    for (Placed &c : controls)
        c.placed = c.designed;
    QList<qsizetype> order(controls.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const QRect &ra = controls[a].designed;
        const QRect &rb = controls[b].designed;
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    for (qsizetype i : order) {
        Placed &c = controls[i];
        const int wider = c.content.width() - c.placed.width();
        if (wider > 0) {
            const QRect before = c.placed;
            c.placed.setWidth(c.content.width());
            push(controls, i, before, wider, true);
        }
        const int taller = controls[i].content.height() - controls[i].placed.height();
        if (taller > 0) {
            const QRect before = controls[i].placed;
            controls[i].placed.setHeight(controls[i].content.height());
            push(controls, i, before, taller, false);
        }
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
    QWidget *window = nullptr;
    QWidget *root = form;
    if (auto *main = qobject_cast<QMainWindow *>(form)) {
        window = main;
        root = main->centralWidget();
    } else if (form->parentWidget() && form->parentWidget()->isWindow() && form->parentWidget()->layout()) {
        window = form->parentWidget();
    }
    // A form with a layout of its own is laid out by it.
    if (!root || root->layout() || root->property(kFitted).isValid())
        return;
    // A central widget has its size once its window's layout has run.
    if (window && window->layout())
        window->layout()->activate();
    auto *fitter = new Fitter(root, window);
    fitter->refit();
}

} // namespace Form
