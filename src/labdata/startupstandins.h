// Stand-ins for the windows the start-up hands over to, until their
// subsystems set the hooks of labdata/startuphooks.h. Each does the least the
// start-up needs of it.
#pragma once

#include <QDialog>

class ConfigFetch;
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

// The new-version window: the offered version and its release notes. Owns
// the finished check it is given.
class UpdateAlertStandin : public QDialog {
    Q_OBJECT
public:
    explicit UpdateAlertStandin(ConfigFetch *check);
    ConfigFetch *mySocket() const { return m_check; }

private:
    ConfigFetch *m_check;
};

} // namespace StartupStandins
