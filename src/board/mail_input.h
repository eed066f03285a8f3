// What the mail verbs of the board tool share: checking names and subjects,
// reading a message text from the command line, a file or standard input,
// and the --date/--time options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/verbs.h"

namespace qwk::board {

// 1 to `maxChars` printable characters.
bool ValidMailField(const std::string& text, size_t maxChars, bool mayBeEmpty = false);

// The text of a message in the host's form (lines end in CR): the words
// given (joined by blanks), else the file of --text-file ("-": standard
// input), else standard input. False with a reason when it cannot be read
// or is longer than `maxChars`.
bool ReadMailText(const Options& o, const std::vector<std::string>& words, size_t maxChars, std::string* text,
                  std::string* error);

// --date YYYY-MM-DD and --time HH:MM, each defaulting to now.
bool ParseWhen(const Options& o, uint16_t* day, uint16_t* time, std::string* error);

}  // namespace qwk::board
