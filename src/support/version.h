// The release of the programs (the door, the board tool and its helpers):
// what `qwkdoor --version` and `mirlow --version` print and the door's
// greeting shows.
#pragma once

namespace qwk {

constexpr const char* kReleaseVersion = "2.10";
constexpr const char* kReleaseDate = "Apr 02 1994";

}  // namespace qwk
