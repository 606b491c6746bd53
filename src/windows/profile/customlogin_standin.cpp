// Stand-in for the login test until the program's transfer session
// (upload/mycurlsmbs.h) is there: every test ends at once as failed, and
// nothing is stored. Replaced by customlogin.cpp.
#include "windows/profile/customlogin.h"

#include <QTimer>

#include <memory>

struct CustomLoginTest::Worker {};

namespace {
int g_totalTimeout = 30000;
constexpr int kNoSession = 2; // CURLE_FAILED_INIT
} // namespace

CustomLoginTest::CustomLoginTest(QObject *parent) : QObject(parent) {}
CustomLoginTest::~CustomLoginTest() = default;

CustomLoginTest *CustomLoginTest::start(const QString &, const QString &, QObject *parent)
{
    auto *test = new CustomLoginTest(parent);
    QTimer::singleShot(0, test, [test] {
        emit test->finished(kNoSession);
        test->deleteLater();
    });
    return test;
}

int CustomLoginTest::totalTimeout() { return g_totalTimeout; }
void CustomLoginTest::setTotalTimeoutForTesting(int milliseconds) { g_totalTimeout = milliseconds; }
