// The board's text as the tool prints it for a sysop. The board keeps names,
// subjects and texts as the door and the callers' readers do, in the DOS
// character set (code page 437); a terminal and a JSON reader take UTF-8.
// Stored text is outside text: a subject holding an escape sequence must not
// act on the sysop's terminal, so control characters are shown as visible
// caret pairs ("^[" for ESC, "^?" for DEL), the way `cat -v` shows them.
#pragma once

#include <string>

namespace qwk::board {

// Each byte from 80h on becomes its code page 437 character in UTF-8; the
// bytes below 80h are kept as they are.
std::string Utf8FromCp437(const std::string& text);

// Text for one field of a listing: decoded as above, every control
// character shown as a caret pair.
std::string ShownText(const std::string& text);

// Text of several lines (a message body): as ShownText, but line ends and
// tabs are kept.
std::string ShownLines(const std::string& text);

// ShownText padded with blanks to `width` characters (not bytes), for a
// column of a listing; longer text is not cut.
std::string ShownColumn(const std::string& text, size_t width);

}  // namespace qwk::board
