// Texts taken from a reply (addressee, subject, BBS ID) as the caller is
// shown them: control characters (a carriage return that was an E3h byte,
// an escape sequence) are shown as '?', so that a reply's own bytes never
// act on the caller's terminal. What is stored keeps the text as it came.
#pragma once

#include <string>

namespace qwk {

std::string ShownText(const char* text);

}  // namespace qwk
