// ymsend: the host's Ymodem send program, run on the caller's line (see tools/transfer.h).
#include "tools/transfer.h"

int main(int argc, char** argv) { return qwk::tools::SendMain(qwk::tools::Protocol::Ymodem, argc, argv); }
