// The form of the keyring references a saved connection keeps in its secretRef, and the UTF-8 check that
// decides whether an older database's password can go to the keyring unchanged.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::storage::detail {

// What a secretRef holds for a password kept in the keyring: this prefix and a random UUID.
inline constexpr std::string_view kSecretReferencePrefix = "zorviftp:site:";

// A fresh reference: the prefix and a random (version 4) UUID in lower case.
[[nodiscard]] std::string newSecretReference();

// Older site databases hold the password itself where the reference belongs; anything but the prefix
// followed by a non-nil UUID (8-4-4-4-12 hexadecimal digits, no braces) is such a password.
[[nodiscard]] bool isSecretReference(std::string_view secretRef);

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values above U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace zorviftp::storage::detail
