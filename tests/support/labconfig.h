// The installation configuration that the local lab writes, for the tests
// that run the program's code against the lab.
#pragma once

#include "app/core/installconfig.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace testsupport {

// Makes the lab's installation configuration the program's own for the
// test; one that cannot be read fails the test (wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop there).
inline void useLabConfig(const Lab &lab)
{
    InstallConfig config;
    QString error;
    ASSERT_TRUE(InstallConfig::load(lab.configFile(), &config, &error)) << error.toStdString();
    InstallConfig::set(config);
}

} // namespace testsupport
