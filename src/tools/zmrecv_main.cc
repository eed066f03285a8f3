// zmrecv: the host's Zmodem receive program, run on the caller's line (see tools/transfer.h).
#include "tools/transfer.h"

int main(int argc, char** argv) { return qwk::tools::ReceiveMain(qwk::tools::Protocol::Zmodem, argc, argv); }
