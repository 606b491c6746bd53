// Stand-ins for the windows the start-up hands over to, until their
// subsystems set the hooks of labdata/startuphooks.h. Each does the least the
// start-up needs of it.
#pragma once

#include <QDialog>

class QLabel;

namespace StartupStandins {

// The customer profile window: a Continue button that closes it; closing
// it shows the main window, as the real one does. The default
// StartupHooks::profileWindowOpen finds it by its class.
class ProfilerStandin : public QDialog {
    Q_OBJECT
public:
    ProfilerStandin();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closed = false;
};

} // namespace StartupStandins
