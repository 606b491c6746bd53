// Building the program's forms: every control sits where its form places
// it, named so that tests and the hooks find it.
#pragma once

class QWidget;

namespace Form {

// Names the control and puts it at its place in its parent.
void place(QWidget *control, const char *name, int left, int top, int width, int height);

} // namespace Form
