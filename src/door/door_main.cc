#include "door/door_main.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/local_kernel.h"
#include "platform/serial.h"
#include "support/version.h"

namespace qwk {

namespace {

// --help and --version are answered before the door looks for its host, so
// that they work on any terminal, with or without a board; the door's own
// arguments ("/pk=1", a directory) never begin with "--".
bool AnswerAboutProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("qwkdoor %s (%s)\n", kReleaseVersion, kReleaseDate);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: qwkdoor [DIRECTORY] [/pk=1]\n\n"
          "The Mirlow BBS QWK mail door. The host starts it on a caller's line ('mirlow run'\n"
          "or 'mirlow login' on a board); run by hand it says \"Mirlow BBS not running.\".\n"
          "DIRECTORY holds qwk.cfg, the list of networks (default: none); /pk=1 ends the door\n"
          "without the reset notices and the serial-port reset at quit.\n");
      return true;
    }
  }
  return false;
}

}  // namespace

int DoorMain(int argc, char** argv) {
  if (AnswerAboutProgram(argc, argv)) return 0;
  PosixDos dos;
  LocalKernel kernel(&dos);
  TerminalSerial serial;
  std::unique_ptr<Door> door = NewDoor(Platform{&kernel, &dos, &serial});
  RunDoor(*door, argc, argv);
}

}  // namespace qwk
