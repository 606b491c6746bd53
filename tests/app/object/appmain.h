// What the application-object suite's test main saw before the tests ran.
#pragma once

namespace appmain {
// How often the start-up showed the splash screen by itself.
extern int splashScreensAtStart;
}
