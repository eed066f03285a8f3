// localrecv: the upload of a demo board's local log-on (see tools/transfer.h).
#include "tools/transfer.h"

int main(int argc, char** argv) { return qwk::tools::LocalReceiveMain(argc, argv); }
