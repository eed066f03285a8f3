// zmrecv: the host's Zmodem receive program, run on the caller's line (see tools/transfer_programs.h).
#include "tools/transfer_programs.h"

int main(int argc, char** argv) { return qwk::tools::ReceiveMain(qwk::tools::Protocol::Zmodem, argc, argv); }
