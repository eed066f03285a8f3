// qwkdoor: the QWK offline-mail door, run by the host on a caller's line.
#include "door/door_main.h"

int main(int argc, char** argv) { return qwk::DoorMain(argc, argv); }
