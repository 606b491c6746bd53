#include "windows/profile/errorprovider.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

constexpr int kSignSize = 14;
constexpr int kGap = 2;

QIcon errorIcon(const QWidget *widget)
{
    return widget->style()->standardIcon(QStyle::SP_MessageBoxCritical);
}

} // namespace

ErrorProvider::ErrorProvider(QObject *parent) : QObject(parent) {}

ErrorProvider::~ErrorProvider()
{
    for (const Mark &mark : std::as_const(m_marks)) {
        if (mark.sign)
            mark.sign->deleteLater();
    }
}

void ErrorProvider::ShowError(QWidget *source, const QString &message, bool centerVertically,
                              bool placementToLeft)
{
    if (!source)
        return;
    Mark &mark = m_marks[source];
    mark.field = source;
    mark.message = message;
    auto *field = qobject_cast<QLineEdit *>(source);
    if (!mark.sign) {
        if (field) {
            mark.sign = field->addAction(errorIcon(field), placementToLeft ? QLineEdit::LeadingPosition
                                                                           : QLineEdit::TrailingPosition);
            connect(field, &QLineEdit::textChanged, this, [this, source] { removeMark(source); });
        } else if (source->parentWidget()) {
            auto *sign = new QLabel(source->parentWidget());
            sign->setPixmap(errorIcon(source).pixmap(kSignSize, kSignSize));
            sign->setFixedSize(kSignSize, kSignSize);
            const QRect box = source->geometry();
            const int x = placementToLeft ? box.left() - kGap - kSignSize : box.right() + 1 + kGap;
            const int y = centerVertically ? box.top() + (box.height() - kSignSize) / 2 : box.top();
            sign->move(x, y);
            sign->show();
            mark.sign = sign;
        }
        connect(source, &QObject::destroyed, this, [this, source] { m_marks.remove(source); });
    }
    if (auto *action = qobject_cast<QAction *>(mark.sign.data()))
        action->setToolTip(message);
    else if (auto *label = qobject_cast<QLabel *>(mark.sign.data()))
        label->setToolTip(message);
    source->setAccessibleDescription(message);
}

void ErrorProvider::removeMark(const QWidget *source)
{
    const auto it = m_marks.find(source);
    if (it == m_marks.end())
        return;
    if (it->sign)
        it->sign->deleteLater();
    if (it->field) {
        it->field->setAccessibleDescription(QString());
        disconnect(it->field, nullptr, this, nullptr);
    }
    m_marks.erase(it);
}

bool ErrorProvider::hasError(const QWidget *source) const { return m_marks.contains(source); }

QString ErrorProvider::errorMessage(const QWidget *source) const { return m_marks.value(source).message; }
