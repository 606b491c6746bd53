/*
 * Builds order records from the chooser's popups and has them priced, creates folders by plain
 * name, and holds a few strings shared between threads. EnterThisOrder checks selection and
 * quantity before it builds anything, and prices the record before returning it, so the summary
 * already counts what the caller then stores.
 */
#include "order/labmodule.h"

#include "app/core/globalmethods.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace LabModule {

QString ServiceChoice::shown(const QString &controlName) const
{
    for (const ChooserPopup &p : popups) {
        if (p.name.compare(controlName, Qt::CaseInsensitive) == 0)
            return p.shownText;
    }
    return {};
}

bool IsValidQuantity(const QString &quantity)
{
    const QString digits = quantity.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    // Compared with "0" to "9" directly, so digits of other scripts are refused.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // At most nine digits cannot overflow; this last test refuses "0" and "000".
    return digits.toLongLong() > 0;
}

std::optional<EnteredOrder> EnterThisOrder(const ServiceChoice &choice, qint64 mode,
                                           qsizetype selectedIndex, QString *error)
{
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    if (selectedIndex < 0 || selectedIndex >= lines.size()) {
        if (error)
            *error = Texts::kNoImageSelected();
        return std::nullopt;
    }
    if (!IsValidQuantity(choice.quantity)) {
        if (error)
            *error = Texts::kInvalidQuantity();
        return std::nullopt;
    }
    // Files that cannot be sent are not charged.
    qint64 count = mode == 1 ? chargedLines(lines.lines()) : lines[selectedIndex]->charged() ? 1 : 0;

    QString record = QStringLiteral("Quantity:  ") + choice.quantity + u'\n';
    for (const ChooserPopup &p : choice.popups) {
        if (!p.visible || !p.enabled)
            continue;
        // The prefix's colon makes priceRecord charge the mount as a service of its own. Popup
        // order matters as well, since category and size are found by their line.
        if (p.name.contains(u"Mount", Qt::CaseInsensitive))
            record += QStringLiteral("Mounting:  ");
        record += p.shownText + u'\n';
    }

    // Asked only when more than one image is charged; the index passed is that of the last image
    // in the list.
    const qint64 refused = count > 1 ? CheckGlobalAcceptability(record, lines.size() - 1) : 0;
    count -= refused;
    CalculateOrder::PriceRecord(record, count);
    return EnteredOrder{refused == 0, record};
}

qint64 CheckGlobalAcceptability(const QString &, qint64) { return 0; }

void CheckSpecialServices(const QString &) {}

QString NavigateToTarget(const QString &folder, const QString &name)
{
    // A single plain name only: nothing that leads out of the folder or
    // into another one.
    const bool plainName = !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
                           && !name.contains(QChar(0));
    if (folder.isEmpty() || !plainName)
        return {};
    // exists() follows links and is false for a dangling one, so the separate link test keeps a
    // folder from being created through it. An existing item's path is returned as it is, folder
    // or not.
    const QString path = QDir(folder).filePath(name);
    // The order's folder holds its files until they are sent: owner only.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        GlobalMethods::CreatePrefsFolders(path);
    return path;
}

namespace {
// Guards both values below; the getters return copies, so callers read them without the lock.
QMutex g_lock;
QString g_newVersion;
QStringList g_cards;
} // namespace

QString NewVersionAvailable()
{
    QMutexLocker locker(&g_lock);
    return g_newVersion;
}

void setNewVersionAvailable(const QString &version)
{
    QMutexLocker locker(&g_lock);
    g_newVersion = version;
}

QStringList GreetingCardList()
{
    QMutexLocker locker(&g_lock);
    return g_cards;
}

void appendGreetingCard(const QString &fileName)
{
    QMutexLocker locker(&g_lock);
    g_cards.append(fileName);
}

void clearGreetingCardList()
{
    QMutexLocker locker(&g_lock);
    g_cards.clear();
}

} // namespace LabModule
