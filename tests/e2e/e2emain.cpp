// The end-to-end test's entry: with "--e2e-phase PHASE" the process is the
// program with its customer (phases.cpp); otherwise it runs the tests,
// which start such processes.
#include "road.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], e2e::kPhaseArgument) == 0)
        return e2e::runPhase(argc, argv, QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
