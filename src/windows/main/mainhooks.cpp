#include "windows/main/mainhooks.h"

#include "windows/main/maincontainer_standin.h"
#include "windows/main/windows_standin.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace MainHooks {

namespace {

QString openFileDialog(QWidget *parent) { return QFileDialog::getOpenFileName(parent); }
QString folderDialog(QWidget *parent) { return QFileDialog::getExistingDirectory(parent); }
MainContainerKind *newMainContainerStandin(QWidget *parent) { return new MainContainerStandin(parent); }

QWidget *newInspectorStandin(const InspectorRequest &request)
{
    auto *window = new MainStandins::InspectorStandin(request);
    window->show();
    return window;
}

void flipInspectorStandin(QWidget *inspector, double angle)
{
    if (auto *window = qobject_cast<MainStandins::InspectorStandin *>(inspector))
        window->Flip(angle);
}

void noSpecialInstructions(qint64) {}

void quitApplication()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

std::function<QString(QWidget *)> chooseFile = openFileDialog;
std::function<QString(QWidget *)> chooseFolder = folderDialog;
std::function<bool(QWidget *)> askResumePartial = MainStandins::askResumePartial;
std::function<void(QWidget *)> askGlobalOrderAddition = MainStandins::askGlobalOrderAddition;
std::function<MainContainerKind *(QWidget *)> newMainContainer = newMainContainerStandin;
std::function<QWidget *(const InspectorRequest &)> newInspectorWindow = newInspectorStandin;
std::function<void(QWidget *, double)> flipInspector = flipInspectorStandin;
std::function<void(qint64)> updateSpecialInstructions = noSpecialInstructions;
std::function<void()> quit = quitApplication;

void resetToDefaults()
{
    chooseFile = openFileDialog;
    chooseFolder = folderDialog;
    askResumePartial = MainStandins::askResumePartial;
    askGlobalOrderAddition = MainStandins::askGlobalOrderAddition;
    newMainContainer = newMainContainerStandin;
    newInspectorWindow = newInspectorStandin;
    flipInspector = flipInspectorStandin;
    updateSpecialInstructions = noSpecialInstructions;
    quit = quitApplication;
}

} // namespace MainHooks
