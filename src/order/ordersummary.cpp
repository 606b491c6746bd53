/*
 * Holds the identity list that links lines to each other, and the helpers that copy and count
 * order lines. The links are weak references, so they keep no line alive, and lookups and
 * comparison skip those that have expired.
 */
#include "order/ordersummary.h"

void LinesByIdentity::add(const std::shared_ptr<OrderSummary> &line)
{
    if (line && !contains(line.get()))
        m_lines.append(line);
}

// Also drops the entries whose lines are gone; the other methods only skip them.
void LinesByIdentity::remove(const OrderSummary *line)
{
    m_lines.removeIf([line](const std::weak_ptr<OrderSummary> &held) {
        const std::shared_ptr<OrderSummary> alive = held.lock();
        return !alive || alive.get() == line;
    });
}

bool LinesByIdentity::contains(const OrderSummary *line) const
{
    for (const std::weak_ptr<OrderSummary> &held : m_lines) {
        if (const std::shared_ptr<OrderSummary> alive = held.lock(); alive && alive.get() == line)
            return true;
    }
    return false;
}

QList<std::shared_ptr<OrderSummary>> LinesByIdentity::alive() const
{
    QList<std::shared_ptr<OrderSummary>> lines;
    for (const std::weak_ptr<OrderSummary> &held : m_lines) {
        if (std::shared_ptr<OrderSummary> line = held.lock())
            lines.append(std::move(line));
    }
    return lines;
}

bool LinesByIdentity::operator==(const LinesByIdentity &other) const { return alive() == other.alive(); }

// A null entry becomes an empty line, so positions match the source. NamedByCards is copied as it
// stands: a copy's links still point to the original lines, not to their copies.
OrderLines copyOrderLines(const OrderLines &lines)
{
    OrderLines copies;
    copies.reserve(lines.size());
    for (const auto &line : lines)
        copies.append(std::make_shared<OrderSummary>(line ? *line : OrderSummary{}));
    return copies;
}

qint64 chargedLines(const OrderLines &lines)
{
    qint64 charged = 0;
    for (const auto &line : lines)
        charged += line && line->charged() ? 1 : 0;
    return charged;
}
