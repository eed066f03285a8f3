#include "door/door_main.h"

#include <cstdio>

namespace qwk {

int DoorMain(int, char**) {
  std::puts("Mirlow BBS not running.");
  return 0;
}

}  // namespace qwk
