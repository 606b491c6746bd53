#include "labdata/startuphooks.h"

#include "app/core/globalmethods.h"
#include "app/core/localized.h"
#include "app/core/programinfo.h"
#include "app/standins.h"
#include "labdata/configfetch.h"
#include "labdata/startupstandins.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStartup, "lumbrel.labdata.startup")

namespace {

void showMainStandin()
{
    auto *window = new Standins::MainStandin;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void showProfilerStandin()
{
    auto *window = new StartupStandins::ProfilerStandin;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

bool anyProfilerOpen() { return StartupHooks::OpenProfileWindow() != nullptr; }

void logDocument(const QString &path, bool savedOrder)
{
    qCWarning(lcStartup) << "no main window to take" << (savedOrder ? "the saved order" : "the document")
                         << path;
}

// The new-version window registers its own (windows/update).
void dropNewVersionCheck(ConfigFetch *check)
{
    qCWarning(lcStartup) << "no new-version window to show version" << check->pNewVersion;
    delete check;
}

void modalMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, ProgramInfo::name(), text, QMessageBox::Ok, parent);
    box.exec();
}

void quitApplication()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

struct Texts {
    K_TEXT(StartupStandins, kProfileTitle, "Customer Profile")
    K_TEXT(StartupStandins, kProfileText, "Your customer profile is not complete yet.")
    K_TEXT(StartupStandins, kContinue, "Continue")
};

} // namespace

namespace StartupHooks {

std::function<void()> showMainWindow = showMainStandin;
std::function<void()> showProfileWindow = showProfilerStandin;
QWidget *OpenProfileWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()
            && (window->inherits("Profiler") || window->inherits("StartupStandins::ProfilerStandin")))
            return window;
    }
    return nullptr;
}

std::function<bool()> profileWindowOpen = anyProfilerOpen;
std::function<void(const QString &, bool)> openDocument = logDocument;
std::function<void(ConfigFetch *)> showNewVersionWindow = dropNewVersionCheck;
std::function<void(QObject *, std::function<void(bool)>)> checkNetwork = GlobalMethods::CheckForNetwork;
std::function<void(QWidget *, const QString &)> showMessage = modalMessage;
std::function<void()> quit = quitApplication;

void resetToDefaults()
{
    showMainWindow = showMainStandin;
    showProfileWindow = showProfilerStandin;
    profileWindowOpen = anyProfilerOpen;
    openDocument = logDocument;
    showNewVersionWindow = dropNewVersionCheck;
    checkNetwork = GlobalMethods::CheckForNetwork;
    showMessage = modalMessage;
    quit = quitApplication;
}

} // namespace StartupHooks

namespace StartupStandins {

ProfilerStandin::ProfilerStandin()
{
    setWindowTitle(Texts::kProfileTitle());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Texts::kProfileText(), this));
    auto *button = new QPushButton(Texts::kContinue(), this);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &QWidget::close);
}

void ProfilerStandin::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        StartupHooks::showMainWindow();
    }
    QDialog::closeEvent(event);
}

} // namespace StartupStandins
