// Localized texts.
//
// Every text the program shows is a constant whose name begins with k and
// whose key is the class (or module) name, a point and the constant's name,
// e.g. "App.kCancel". Reading it asks the translation tables for that key
// and falls back to the English default. The program ships no translations;
// a Qt translator installed at start-up may supply them (context = class
// name, source text = constant name).
//
// Declare a constant inside a class or a namespace with
//     K_TEXT(App, kCancel, "Cancel")
// and read it as App::kCancel().
#pragma once

#include <QString>

namespace Localized {

// The text for key "<context>.<name>", or englishDefault when no
// translation is installed for it.
QString text(const char *context, const char *name, const char *englishDefault);

} // namespace Localized

#define K_TEXT(Context, Name, English)                                        \
    static QString Name() { return Localized::text(#Context, #Name, English); }
