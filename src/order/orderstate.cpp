/*
 * Keeps the order's lines with two indexes beside them: one from case-folded upload name to line
 * pointers, and a pointer-to-position cache rebuilt on demand. A new line goes through
 * AppendOrderLine(), where checkForDuplicates() finds listed lines of the same name, prefixes both
 * sides from the shared DupePrefix counter and tells the registered handler of each change; only
 * then is the line appended. A name changed on a listed line without rename() leaves the name
 * index stale until reindex().
 */
#include "order/orderstate.h"

#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"

#include <QCoreApplication>
#include <QThread>

namespace {

void assertGuiThread()
{
    // Passes while no application object exists; builds that compile Q_ASSERT_X out check nothing.
    Q_ASSERT_X(!QCoreApplication::instance()
                   || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "OrderLineList", "the order lines belong to the GUI thread");
}

} // namespace

qsizetype OrderLineList::indexOf(const OrderSummary *line) const
{
    ensurePositions();
    return m_positions.value(line, -1);
}

void OrderLineList::indexLine(const Line &line, qsizetype position)
{
    m_names[key(line->MyUploadFolderName)].append(line.get());
    // A stale cache is left alone: the next ensurePositions() rebuilds it whole, by which time
    // this line is in m_lines.
    if (m_positionsValid)
        m_positions.insert(line.get(), position);
}

// Searches under the given name, not the line's current one, and drops a name's entry with its
// last line so that unused names do not pile up.
void OrderLineList::unindexName(const OrderSummary *line, const QString &name)
{
    const auto it = m_names.find(key(name));
    if (it == m_names.end())
        return;
    it->removeOne(line);
    if (it->isEmpty())
        m_names.erase(it);
}

// Runs behind const lookups, so even indexOf() and nextWithName() may write to the cache. Several
// removals in a row cost one rebuild, at the next lookup.
void OrderLineList::ensurePositions() const
{
    if (m_positionsValid)
        return;
    m_positions.clear();
    m_positions.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        m_positions.insert(m_lines[i].get(), i);
    m_positionsValid = true;
}

void OrderLineList::append(Line line)
{
    assertGuiThread();
    if (!line)
        line = std::make_shared<OrderSummary>();
    indexLine(line, m_lines.size());
    m_lines.append(std::move(line));
}

void OrderLineList::removeAt(qsizetype i)
{
    assertGuiThread();
    // This reference keeps the line alive until its raw pointer has left the name index.
    const Line line = m_lines.takeAt(i);
    unindexName(line.get(), line->MyUploadFolderName);
    m_positions.clear();
    m_positionsValid = false;
}

void OrderLineList::clear()
{
    assertGuiThread();
    m_lines.clear();
    m_names.clear();
    m_positions.clear();
    m_positionsValid = true;
}

void OrderLineList::replace(const OrderLines &lines)
{
    // The list is emptied before `lines` is read, so `lines` must not be this object's own
    // m_lines; reindex() passes a copy for that reason.
    clear();
    for (const Line &line : lines)
        append(line);
}

namespace {

GlobalMethods::LineRenamedHandler &lineRenamed()
{
    static GlobalMethods::LineRenamedHandler handler;
    return handler;
}

void tellRenamed(const OrderSummary &line, const QString &before)
{
    if (lineRenamed() && line.MyUploadFolderName != before)
        lineRenamed()(line, before);
}

} // namespace

void OrderLineList::rename(qsizetype i, const QString &name)
{
    assertGuiThread();
    const Line line = m_lines.at(i);
    const QString before = line->MyUploadFolderName;
    // The old entry goes while the old name is still known. Positions are keyed by pointer, so a
    // rename leaves them valid.
    unindexName(line.get(), before);
    line->MyUploadFolderName = name;
    m_names[key(name)].append(line.get());
    tellRenamed(*line, before);
}

void OrderLineList::reindex()
{
    const OrderLines lines = m_lines;
    replace(lines);
}

bool OrderLineList::holdsName(const QString &name, const OrderSummary *except) const
{
    const auto it = m_names.constFind(key(name));
    if (it == m_names.cend())
        return false;
    for (const OrderSummary *line : *it) {
        if (line != except)
            return true;
    }
    return false;
}

qsizetype OrderLineList::nextWithName(const QString &name, qsizetype after, qsizetype last) const
{
    const auto it = m_names.constFind(key(name));
    if (it == m_names.cend())
        return -1;
    ensurePositions();
    // Lines under one name stand in the order they were indexed, and a renamed line joins at the
    // end, so the lowest position in range has to be searched for.
    qsizetype best = -1;
    for (const OrderSummary *line : *it) {
        const qsizetype position = m_positions.value(line, -1);
        if (position > after && position <= last && (best < 0 || position < best))
            best = position;
    }
    return best;
}

namespace GlobalMethods {

OrderLineList CollectedOrderData;
QString dropShipAddress;
bool SaveDropShipAddress = false;
QString OrderFormShipIndex;
QString OrderFormAddressIndex;
bool QuestionGlobals = false;
qint64 DupePrefix = 0;
QByteArray LastSavedOrder;
ReloadedOrder ReloadedFrom;

namespace {

QString prefixed(qint64 counter, const QString &name)
{
    return QString::number(counter) + u'-' + name;
}

} // namespace

std::shared_ptr<OrderSummary> checkForDuplicates(const std::shared_ptr<OrderSummary> &newLine,
                                                 qint64 lastIndex, bool *renamed)
{
    if (renamed)
        *renamed = false;
    if (!newLine || lastIndex < 0)
        return newLine;
    OrderLineList &list = CollectedOrderData;
    // For an empty list this is -1, and the search below finds nothing.
    const qsizetype last = qMin<qint64>(lastIndex, list.lastIndex());

    // The rule: every listed line that shares the new line's current name,
    // in list order; both sides take a prefix.
    struct Renamed {
        qsizetype position;
        QString before; // the name it was prefixed from
    };
    QList<Renamed> changed;
    QString newBefore;
    qsizetype position = -1;
    // Each pass searches on from the line just renamed, with the new line's latest name. Example
    // with DupePrefix 0, the list "x.jpg", "2-x.jpg" and a new "x.jpg": the first becomes
    // "1-x.jpg" and the new one "2-x.jpg"; that matches the second, which becomes "3-2-x.jpg", and
    // the new one ends as "4-2-x.jpg".
    while ((position = list.nextWithName(newLine->MyUploadFolderName, position, last)) >= 0) {
        const QString old = list[position]->MyUploadFolderName;
        list.rename(position, prefixed(++DupePrefix, old));
        changed.append({position, old});
        newBefore = newLine->MyUploadFolderName;
        newLine->MyUploadFolderName = prefixed(++DupePrefix, newBefore);
        tellRenamed(*newLine, newBefore);
    }
    if (changed.isEmpty())
        return newLine;

    // A prefixed name may still equal another line's: give it the next
    // counter value until it is unique.
    for (const Renamed &r : changed) {
        // The counter goes before r.before, so a retry replaces the prefix instead of stacking
        // another. With "x.jpg", "1-x.jpg" listed and a new "x.jpg", the first line becomes
        // "1-x.jpg", collides with the second and ends as "3-x.jpg". The new line is not in the
        // name index yet, hence the separate comparison.
        const OrderSummary *line = list[r.position].get();
        while (list.holdsName(line->MyUploadFolderName, line)
               || line->MyUploadFolderName.compare(newLine->MyUploadFolderName, Qt::CaseInsensitive) == 0)
            list.rename(r.position, prefixed(++DupePrefix, r.before));
    }
    while (list.holdsName(newLine->MyUploadFolderName)) {
        const QString before = newLine->MyUploadFolderName;
        newLine->MyUploadFolderName = prefixed(++DupePrefix, newBefore);
        tellRenamed(*newLine, before);
    }

    if (renamed)
        *renamed = true;
    SendNotification(kGrowlFilesRenamed(),
                     kGrowlDuplicateFound(), false, 1);
    return newLine;
}

void setLineRenamedHandler(LineRenamedHandler handler) { lineRenamed() = std::move(handler); }

// A null line passes the duplicate check untouched, and append() then stores an empty line for it.
bool AppendOrderLine(const std::shared_ptr<OrderSummary> &line)
{
    bool renamed = false;
    if (!CollectedOrderData.isEmpty())
        checkForDuplicates(line, CollectedOrderData.lastIndex(), &renamed);
    CollectedOrderData.append(line);
    return renamed;
}

// The handler set by setLineRenamedHandler() stays registered.
void ResetOrderState()
{
    CollectedOrderData.clear();
    dropShipAddress.clear();
    SaveDropShipAddress = false;
    OrderFormShipIndex.clear();
    OrderFormAddressIndex.clear();
    QuestionGlobals = false;
    DupePrefix = 0;
    LastSavedOrder.clear();
    ReloadedFrom = {};
}

} // namespace GlobalMethods
