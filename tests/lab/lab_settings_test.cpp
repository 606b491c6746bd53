// The installation configuration the lab writes must read back through QSettings
// exactly as the program will read it.

#include "lab_state.h"

#include <gtest/gtest.h>

#include <QSettings>

namespace {

// Compares the "Lab" group of the INI file named in the lab's state with that same state, key by
// key, and skips when there is no state folder.
TEST(LabSettingsTest, ConfigurationReadsBackThroughQSettings)
{
    if (lablab::stateDir().isEmpty())
        GTEST_SKIP() << "the local lab is not running";
    QString error;
    const auto state = lablab::loadState(&error);
    ASSERT_TRUE(state) << error.toStdString();
    // Going through QVariant gives text for a JSON number as well as for a string, so a port
    // stored as 8443 compares as "8443".
    auto text = [&](const char *key) { return state->value(QLatin1String(key)).toVariant().toString(); };

    QSettings settings(text("config_file"), QSettings::IniFormat);
    ASSERT_EQ(settings.status(), QSettings::NoError);
    settings.beginGroup(QStringLiteral("Lab"));
    EXPECT_EQ(settings.value(QStringLiteral("KeyText")).toString(), text("key_text"));
    EXPECT_EQ(settings.value(QStringLiteral("Host")).toString(),
              QStringLiteral("localhost:") + text("https_port"));
    EXPECT_EQ(settings.value(QStringLiteral("PlainHost")).toString(),
              QStringLiteral("localhost:") + text("http_port"));
    EXPECT_EQ(settings.value(QStringLiteral("CABundle")).toString(), text("ca_file"));
    ASSERT_TRUE(settings.contains(QStringLiteral("AllowPlainHttp")));
    // The fallback is true, so a missing or unreadable key could not pass for a false one.
    EXPECT_FALSE(settings.value(QStringLiteral("AllowPlainHttp"), true).toBool());
}

} // namespace
