// Registers what the application core asks of the order model
// (app/core/apphooks.h): the price-list text, access to an order line's
// thumbnail and rotation, and the writer of File > Save Order. Called once
// at start-up on the GUI thread, before the first window opens.
#pragma once

namespace OrderModel {

void RegisterAppHooks();

} // namespace OrderModel
