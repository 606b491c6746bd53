#include "form.h"

#include <QLatin1String>
#include <QWidget>

namespace Form {

void place(QWidget *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
}

} // namespace Form
