// Callers' passwords. Only a salted yescrypt hash of a password is kept
// (libcrypt's crypt_gensalt and crypt, the scheme of /etc/shadow on Debian):
// slow and memory-hard against guessing from a stolen store, and from the C
// library every Debian system already has.
#pragma once

#include <string>

namespace qwk::board {

// A new salted hash of `password` ("$y$..."); empty (with the reason in
// *error) when libcrypt cannot make one.
std::string HashPassword(const std::string& password, std::string* error);

// True when `password` is the one `hash` was made from. With an empty or
// unusable hash it still does the work of a check (so that the time taken
// does not tell a caller without a password from a wrong password) and is
// false.
bool PasswordMatches(const std::string& password, const std::string& hash);

// The rules for a new password: false with the reason.
bool AcceptablePassword(const std::string& password, std::string* why);

}  // namespace qwk::board
