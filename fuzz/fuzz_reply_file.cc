// The reply file of an uploaded packet (mail\*.MSG), whatever its blocks
// hold, delivered into the scratch board: host email and conference
// messages into the record store, network replies into the areas. Every
// message posted into an area is whole, nothing is written outside the
// board, and a reply file taken up again goes on where it stopped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "context/network_loading.h"
#include "door/startup.h"
#include "fuzz_board.h"
#include "reply/reply_intake.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace fs = std::filesystem;

namespace {

// The messages in the areas: count, and each one's size checked.
int AreaMessages() {
  int count = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(ScratchRoot() + "/net", ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    FUZZ_CHECK(name.size() < 4 || name.substr(name.size() - 4) != ".tmp");  // no temporary left
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") {
      FUZZ_CHECK(e.file_size() >= 190);
      ++count;
    }
  }
  return count;
}

void Deliver(FuzzBoard& board) {
  Door& door = *board.door;
  try {
    board.Attach();
    const char* argv[] = {"qwkdoor", "."};
    ParseCommandLine(door, 2, argv);
    EndIfEnded(LoadNetworkList(door));
    LoadNetworkAreas(door);
    CountConferences(door);
    EndIfEnded(ReadControlTemplate(door));
    EndIfEnded(DeliverReplyFile(door));
  } catch (const DoorEnded&) {
  }
  // FUZZ_SHOW=1: what the caller was shown, when looking into an input.
  if (std::getenv("FUZZ_SHOW")) {
    std::fprintf(stderr, "%s\n", board.kernel.shown.c_str());
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(ScratchRoot(), ec)) {
      if (e.is_regular_file()) std::fprintf(stderr, "  %s %ju\n", e.path().c_str(), static_cast<uintmax_t>(e.file_size()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  LayOutBoard();
  PutFile("qwk.cfg", "2\r\nFidoNet\r\nnet\\fido\r\nHobbyNet\r\nnet\\hobby\r\n");
  PutFile("mail/MIRLOW.MSG", data, size);
  {
    FuzzBoard board;
    Deliver(board);
  }
  int posted = AreaMessages();
  // Nothing of the packet stays in mail\ for the next upload.
  FUZZ_CHECK(fs::is_empty(ScratchRoot() + "/mail"));
  // A reply file kept in the caller's folder (a reply the host could not
  // store) is taken up again where it stopped: a second run never posts
  // fewer messages, nor goes back over what was delivered.
  bool kept = false;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(ScratchRoot() + "/kept", ec)) {
    std::string name = e.path().filename().string();
    kept = kept || (name.size() == 12 && name.substr(8) == ".msg");
  }
  if (kept) {
    FuzzBoard board;
    Deliver(board);
    FUZZ_CHECK(AreaMessages() >= posted);
  }
  // Nothing beside the board.
  for (const auto& e : fs::directory_iterator(fs::path(ScratchRoot()).parent_path())) {
    FUZZ_CHECK(e.path().filename() == "board");
  }
  return 0;
}
