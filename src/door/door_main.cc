#include "door/door_main.h"

#include "platform/dos.h"
#include "platform/local_kernel.h"
#include "platform/serial.h"

namespace qwk {

int DoorMain(int argc, char** argv) {
  PosixDos dos;
  LocalKernel kernel(&dos);
  TerminalSerial serial;
  std::unique_ptr<Door> door = NewDoor(Platform{&kernel, &dos, &serial});
  RunDoor(*door, argc, argv);
}

}  // namespace qwk
