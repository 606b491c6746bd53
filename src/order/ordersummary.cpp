#include "order/ordersummary.h"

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
