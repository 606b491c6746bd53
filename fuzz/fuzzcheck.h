// What the fuzz drivers share: an invariant check that ends the run (a crash
// for libFuzzer, a failed test for the corpus runner), and silence for Qt's
// messages, which the parsers write for bad input and which would only slow
// the fuzzer down.
#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Drops Qt's messages; call at the start of every input (only the first
// call does anything).
inline void quiet()
{
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)installed;
}

} // namespace fuzz
