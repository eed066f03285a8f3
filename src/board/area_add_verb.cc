// mirlow area add: an echo area (or the netmail area) of a network.
#include <cstdio>

#include "board/board.h"
#include "board/network_files.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

int RunAreaAdd(const Args& args) {
  Options o(args, {"--netmail"}, {});
  if (!o.ok()) return Usage(o.error());
  const auto& words = o.positional();
  bool netmail = o.Has("--netmail");
  // Three words pass with or without --netmail, two only with it: "area add B N" is refused, while
  // "area add B N --netmail" goes on and takes kNetmailTag as its tag.
  if (words.size() != 3 && !(netmail && words.size() == 2)) {
    return Usage("area add needs BOARD, NETWORK and TAG (TAG may be left out with --netmail)");
  }
  std::string tag = words.size() == 3 ? words[2] : kNetmailTag;
  // A tag given along with --netmail has to be the netmail tag, in whatever letter case; a
  // different one is refused before the board is opened.
  if (netmail && !EqualNoCase(tag.c_str(), kNetmailTag)) {
    return Fail(std::string("the netmail area is tagged ") + kNetmailTag);
  }
  std::string error;
  Board board;
  if (!board.Open(LinuxPath(words[0]), &error)) return Fail(error);
  LinuxPath dir;
  if (!AddArea(board, words[1], tag, &dir, &error)) return Fail(error);
  // Only the printed line uses this form: AddArea has already been given the tag as typed.
  tag = AsciiUpperCopy(tag);
  std::printf("Area %s added at %s.\n", tag.c_str(), dir.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("area add", "BOARD NETWORK TAG [--netmail]",
            "Adds the echo area TAG to the network NETWORK: a directory for its *.MSG files\n"
            "in the network's directory and its line in the network's AREAS.BBS. With\n"
            "--netmail the area is the network's netmail area, tagged NETMAIL.",
            RunAreaAdd);

}  // namespace qwk::board
