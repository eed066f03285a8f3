// ymsend: the host's Ymodem send program, run on the caller's line (see tools/transfer_programs.h).
#include "tools/transfer_programs.h"

int main(int argc, char** argv) { return qwk::tools::SendMain(qwk::tools::Protocol::Ymodem, argc, argv); }
