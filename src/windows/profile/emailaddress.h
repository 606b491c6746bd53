// The form of an e-mail address, as the profile window requires it of the
// customer's address: the whole text must match the pattern below (one
// at-sign; dot-separated atoms of letters, digits and
// !#$%&'*+/=?^_`{|}~- before it; two or more dot-separated labels of
// letters, digits and inner hyphens after it). Only the form is judged:
// nothing is looked up or sent.
#pragma once

#include <QString>

namespace EmailAddress {

// The pattern, as the program holds it.
inline constexpr char kPattern[] =
    "^[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+((\\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)?)+@(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\\.)+[a-zA-Z0-9](?:[a-zA-Z0-9\\-]*[a-zA-Z0-9])?$";

// Whether the whole text, unchanged (not trimmed), matches the pattern. A
// line break anywhere fails.
bool IsValid(const QString &text);

} // namespace EmailAddress
