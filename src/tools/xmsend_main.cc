// xmsend: the host's Xmodem send program, run on the caller's line (see tools/transfer.h).
#include "tools/transfer.h"

int main(int argc, char** argv) { return qwk::tools::SendMain(qwk::tools::Protocol::Xmodem, argc, argv); }
