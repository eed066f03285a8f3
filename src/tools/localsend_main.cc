// localsend: the download of a demo board's local log-on (see tools/transfer_programs.h).
#include "tools/transfer_programs.h"

int main(int argc, char** argv) { return qwk::tools::LocalSendMain(argc, argv); }
