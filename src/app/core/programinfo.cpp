/*
 * Supplies the program's identity and derives its folders from it. The version strings and both
 * folder paths are built from name() and the three version numbers, so changing name() also moves
 * where resources and user data are looked for.
 */
#include "app/core/programinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace ProgramInfo {

namespace {
// A function-local static is built on first use, so the override works even during static
// initialisation. Returning a reference lets the setter assign through it.
QString &resourcesOverride()
{
    static QString path;
    return path;
}
} // namespace

QString name() { return QStringLiteral("Tessary Lumbrel Client"); }
QString executableName() { return QStringLiteral("tessary-lumbrel-client"); }

int majorVersion() { return 3; }
int minorVersion() { return 8; }
int bugVersion() { return 5; }

QString versionText(qint64 major, qint64 minor, qint64 bug)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bug);
}

QString version() { return versionText(majorVersion(), minorVersion(), bugVersion()); }

QString longVersion() { return name() + QLatin1Char(' ') + version(); }

QString savedOrderExtension() { return QStringLiteral(".vedErera"); }
QString savedOrderType() { return QStringLiteral("application/lumbrel"); }

QString resourcesFolder()
{
    // Setting an empty path cancels the override.
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    // applicationDirPath() needs an application object; without one, the current directory stands
    // in.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QDir::currentPath();
    return QDir(dir).filePath(name() + QStringLiteral(" Resources"));
}

void setResourcesFolder(const QString &path) { resourcesOverride() = path; }

QString applicationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString programFolder() { return QDir(applicationDataFolder()).filePath(name()); }

} // namespace ProgramInfo
