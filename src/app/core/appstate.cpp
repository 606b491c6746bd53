#include "app/core/appstate.h"

#include "app/core/apphooks.h"
#include "app/core/customerprofile.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/preferences.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "settings/plist.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QXmlStreamReader>

namespace {
AppState *g_instance = nullptr;

// The tick counter: sixtieths of a second on the monotonic clock, never the
// same value twice in one run.
qint64 nextTick()
{
    static QMutex lock;
    static qint64 last = -1;
    QMutexLocker locker(&lock);
    QElapsedTimer clock;
    clock.start();
    qint64 tick = clock.msecsSinceReference() * 60 / 1000;
    if (tick <= last)
        tick = last + 1;
    last = tick;
    return tick;
}

// The replacements that make the lab's readable form of a name: blanks become
// "_", path and drive separators "-", and characters no server takes vanish.
QString folderBaseName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name.replace(QLatin1Char('|'), QLatin1Char('-'));
    name.remove(QLatin1Char('?'));
    name.remove(QLatin1Char('<'));
    name.remove(QLatin1Char('>'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char('*'), QLatin1Char('-'));
    name.remove(QLatin1Char('"'));
    name.replace(QChar(0x00E9), QLatin1Char('e'));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Then the rule of every upload name, which also drops control
    // characters; a leading point would hide the folder.
    name = GlobalMethods::CleanFileName(name);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}
} // namespace

AppState::AppState()
{
    if (!g_instance)
        g_instance = this;
}

AppState::~AppState()
{
    if (g_instance == this)
        g_instance = nullptr;
}

AppState *AppState::instance() { return g_instance; }

QString AppState::Transcript() const { return ::Transcript::instance()->text(); }

QString AppState::GetMyPlatformName() { return ProgramInfo::name(); }

void AppState::setLumbrelPreferences(std::unique_ptr<plist> document)
{
    m_preferences = std::move(document);
}

void AppState::ReadPreferences()
{
    Preferences::OpenOutcome outcome = Preferences::Open(Preferences::FilePath());
    setLumbrelPreferences(std::move(outcome.document));
    if (!outcome.damaged)
        return;
    const QString message = outcome.setAsidePath.isEmpty()
        ? kPreferencesUnreadable().arg(outcome.damageReason)
        : kPreferencesDamaged().arg(outcome.damageReason, QFileInfo(outcome.setAsidePath).fileName());
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), message);
}

bool AppState::SavePreferences() { return Preferences::Save(m_preferences.get()); }

void AppState::Event_OpenDocument(const QString &document) { droppedFolderitem = document; }

void AppState::OpenDocuments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // A saved order, an image, or a folder of images.
        const QFileInfo info(argument);
        if (info.isFile() || info.isDir())
            Event_OpenDocument(info.absoluteFilePath());
    }
}

QString AppState::CreateTargetDirectory()
{
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const qint64 tick = nextTick();

    // The profile's first name, last name and company. A missing profile is
    // read as empty and not created.
    const QStringList profile = CustomerProfile::Read(m_preferences ? m_preferences->root() : nullptr);
    const QString names = profile[CustomerProfile::FirstName] + profile[CustomerProfile::LastName];
    const QString company = profile[CustomerProfile::Company];
    // A company (or name) of nothing but removed characters leaves the lab
    // a folder it could not tell apart: then the names, else "Order".
    QString base = folderBaseName(company);
    if (base.isEmpty())
        base = folderBaseName(names);
    if (base.isEmpty())
        base = QStringLiteral("Order");
    return base + date + QLatin1Char('-') + QString::number(tick);
}

QString AppState::NextTargetDirectory(const QString &name)
{
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1) >= u'0' && name.at(digits - 1) <= u'9')
        --digits;
    bool ok = false;
    const qulonglong number = name.mid(digits).toULongLong(&ok);
    if (!ok || digits == 0 || name.at(digits - 1) != u'-' || digits == name.size())
        return name + QStringLiteral("-2");
    return name.left(digits) + QString::number(number + 1);
}

QString AppState::PopulateAddressLabel()
{
    plistDict *root = m_preferences ? m_preferences->root() : nullptr;
    const QString company = Prefs::value(root, PrefKeys::Company);
    if (company.isEmpty())
        return QString();
    return company + QLatin1Char('\n') + Prefs::value(root, PrefKeys::Address) + QLatin1Char('\n')
           + QStringLiteral("Tel:  ") + Prefs::value(root, PrefKeys::Phone);
}

QStringList AppState::PopupMenuItems(const QString &priceListXml, const QString &name, QString *error)
{
    QXmlStreamReader xml(priceListXml);
    QString content;
    bool found = false;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (!found && depth == 2 && xml.name().compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                // The text of the element's first child node, as it stands.
                while (xml.readNext() == QXmlStreamReader::Characters)
                    content += xml.text();
                if (xml.tokenType() == QXmlStreamReader::StartElement)
                    ++depth;
                else if (xml.tokenType() == QXmlStreamReader::EndElement)
                    --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // The whole list must parse, not only the part before the element.
    if (xml.hasError() || priceListXml.trimmed().isEmpty()) {
        if (error)
            *error = priceListXml.trimmed().isEmpty()
                ? QStringLiteral("the price list is empty")
                : QStringLiteral("%1 (line %2, column %3)")
                      .arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
        return {};
    }
    if (error)
        error->clear();
    if (!found || content.isEmpty())
        return {};
    return content.split(QLatin1Char(','));
}

QStringList AppState::PopupMenuItems(const QString &name)
{
    const QString priceList = AppHooks::priceListXml();
    QString error;
    const QStringList items = PopupMenuItems(priceList, name, &error);
    if (!error.isEmpty()) {
        const size_t hash = qHash(priceList);
        if (m_lastBadPriceList != hash) {
            m_lastBadPriceList = hash;
            ::Transcript::instance()->append(
                QStringLiteral("The price list could not be read: %1\n").arg(error));
        }
    }
    return items;
}
