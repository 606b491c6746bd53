/*
 * Labels that act as links, fill themselves with program data, or wrap text at any character. In
 * the link labels a mouse press and an activating key both end in Event_MouseDown; the mail and
 * web site labels build a checked URL from a preference there and hand it to openUrl, which
 * reports a failure as a notification. The address label fills itself when first shown, the
 * version label when built. WrapAnywhereLabel measures and paints through the same lay(), so the
 * height it asks for matches what it draws.
 */
#include "app/labels.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"

#include <QDesktopServices>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Kept inside a function so that it is constructed at first use. While it is empty, openUrl goes
// to the desktop's own services.
std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

URLClickableTextClass::URLClickableTextClass(QWidget *parent) : QLabel(parent) {}
URLClickableTextClass::URLClickableTextClass(const QString &text, QWidget *parent) : QLabel(text, parent) {}

QColor URLClickableTextClass::textColor() const { return palette().color(QPalette::WindowText); }

void URLClickableTextClass::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

// Runs its body at the first show only; a colour set later survives hiding and showing the label
// again.
void URLClickableTextClass::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    setTextColor(linkBlue());
}

void URLClickableTextClass::Event_MouseEnter() { setTextColor(hoverGreen()); }
void URLClickableTextClass::Event_MouseExit() { setTextColor(linkBlue()); }

// False means the press was not used up: mousePressEvent then passes it on to QLabel.
bool URLClickableTextClass::Event_MouseDown(int x, int y)
{
    emit mouseDown(QPoint(x, y));
    return false;
}

void URLClickableTextClass::showEvent(QShowEvent *event)
{
    Event_Open();
    QLabel::showEvent(event);
}

void URLClickableTextClass::enterEvent(QEnterEvent *event)
{
    Event_MouseEnter();
    QLabel::enterEvent(event);
}

void URLClickableTextClass::leaveEvent(QEvent *event)
{
    Event_MouseExit();
    QLabel::leaveEvent(event);
}

void URLClickableTextClass::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (Event_MouseDown(p.x(), p.y()))
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void URLClickableTextClass::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The Enter key of the number pad carries KeypadModifier, so that one is let through; with
        // Shift, Ctrl or another modifier the key goes to QLabel.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        // A key has no position, so the label's centre stands in: a 200 x 20 label reports (100,
        // 10).
        Event_MouseDown(width() / 2, height() / 2);
        return;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void URLClickableTextClass::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The frame the style draws round a focused button's caption, round the
    // text.
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Some styles draw the focus frame only when the keyboard focus state is set as well.
    focus.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    // The call needs this-> because the new variable text already hides the method of that name
    // within its own initializer.
    const QRect text = fontMetrics().boundingRect(contentsRect(), int(alignment()), this->text());
    // Two pixels of air at the sides and one above and below, cut at the label's edge, beyond
    // which nothing can be painted.
    focus.rect = text.adjusted(-2, -1, 2, 1).intersected(rect());
    focus.backgroundColor = palette().color(backgroundRole());
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

// Holds for every link label, as the opener is shared; passing an empty function brings the
// desktop's services back.
void URLClickableTextClass::setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}

QString URLClickableTextClass::shownName(const QUrl &url)
{
    if (url.isLocalFile())
        return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(url.toLocalFile()));
    // The path alone is the address, so the subject in the query stays out of the message.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("a new mail to %1").arg(url.path(QUrl::FullyDecoded));
    return url.toDisplayString();
}

bool URLClickableTextClass::openUrl(const QUrl &url)
{
    const bool opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kNotOpened().arg(shownName(url)));
    return opened;
}

std::optional<QUrl> LabEmail::mailUrl(const QString &address)
{
    // One address only: a query, a path or a list separator would let the
    // configured text add recipients or change the mail.
    static const QRegularExpression unsafe(QStringLiteral("[?&/,;\\s]"));
    if (address.contains(unsafe))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address literally: a percent sign in it is encoded itself and does not
    // start an escape.
    url.setPath(address, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Inquiry regarding Lumbrel"));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool LabEmail::Event_MouseDown(int, int)
{
    // The preference is read at each press; an address that mailUrl refuses opens nothing and
    // reports nothing.
    if (const auto url = mailUrl(Prefs::value(PrefKeys::Email)))
        openUrl(*url);
    return false;
}

std::optional<QUrl> LabWebSiteLink::webSiteUrl(const QString &website)
{
    QString text = website.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A bare host name gets a scheme before parsing, since QUrl would otherwise take it for a
    // relative path. Text that names its own scheme is left alone and must pass the check below.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    // StrictMode makes malformed text invalid where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool LabWebSiteLink::Event_MouseDown(int, int)
{
    if (const auto url = webSiteUrl(Prefs::value(PrefKeys::Website)))
        openUrl(*url);
    return false;
}

AddressLabel::AddressLabel(QWidget *parent) : QLabel(parent) {}

// The address is asked for once, at the first show; without an AppState the label keeps the text
// it has.
void AddressLabel::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (AppState *state = AppState::instance())
        setText(state->PopulateAddressLabel());
}

void AddressLabel::showEvent(QShowEvent *event)
{
    Event_Open();
    QLabel::showEvent(event);
}

VersionReporter::VersionReporter(QWidget *parent) : QLabel(parent) { Event_Open(); }

void VersionReporter::Event_Open()
{
    setText(ProgramInfo::version());
}

// ---- WrapAnywhereLabel ----------------------------------------------------------

int WrapAnywhereLabel::heightAt(int width) const { return heightOf(text(), width); }

// Measures any text with this label's font and alignment in a layout of its own, leaving the shown
// text alone.
int WrapAnywhereLabel::heightOf(const QString &text, int width) const
{
    QTextLayout layout;
    return lay(layout, text, width);
}

// The margins come off the width before wrapping and go back onto the height: with 5 pixels on
// each side, a width of 110 wraps at 100 and adds 10. This must agree with contentsRect() in
// paintEvent.
int WrapAnywhereLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return heightAt(width - m.left() - m.right()) + m.top() + m.bottom();
}

// QLabel::paintEvent is not called, as it would draw the text a second time with its own wrapping.
void WrapAnywhereLabel::paintEvent(QPaintEvent *)
{
    QTextLayout layout;
    const QRect room = contentsRect();
    lay(layout, text(), room.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, room.topLeft());
}

// Expects the text and font to be set already and answers the total height; the layout is then
// ready to draw.
qreal layOutWrappedAnywhere(QTextLayout &layout, int width, Qt::Alignment alignment)
{
    QString shown = layout.text();
    // QTextLayout does not break lines at '\n', but does at a line separator. One character
    // replaces one, so text positions stay valid.
    layout.setText(shown.replace(u'\n', QChar::LineSeparator));
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set first: it decides which text the line takes and so its height.
        // Three lines of 16 pixels stand at 0, 16 and 32, and the answer is 48.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int WrapAnywhereLabel::lay(QTextLayout &layout, const QString &text, int width) const
{
    layout.setText(text);
    layout.setFont(font());
    // Rounded up so that a fractional height does not cut the last line: 47.2 becomes 48.
    return qCeil(layOutWrappedAnywhere(layout, width, alignment()));
}
