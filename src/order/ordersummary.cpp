#include "order/ordersummary.h"

OrderLines copyOrderLines(const OrderLines &lines)
{
    OrderLines copies;
    copies.reserve(lines.size());
    for (const auto &line : lines)
        copies.append(std::make_shared<OrderSummary>(line ? *line : OrderSummary{}));
    return copies;
}
