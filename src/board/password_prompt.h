// Asking for a name or a password on this terminal, as a caller who came in
// over SSH or telnet types it: without echo for a password, CR, LF or CR LF
// (or CR NUL, from telnet) ending a line, backspace taking back a character.
#pragma once

#include <string>

namespace qwk::board {

enum class Answer { kTyped, kHungUp, kTimedOut };

// Shows `prompt`, reads one line into *out (at most 128 characters kept),
// echoing it when `echo`; gives up after `seconds` without a line.
// Standard input need not be a terminal (a script's pipe); then nothing is
// echoed.
Answer Ask(const std::string& prompt, bool echo, int seconds, std::string* out);

// A password for `mirlow user passwd`: asked twice without echo on a
// terminal, else the first line of standard input (for scripts). False with
// the reason.
bool ReadNewPassword(std::string* out, std::string* why);

}  // namespace qwk::board
