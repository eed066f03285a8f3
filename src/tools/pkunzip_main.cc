// pkunzip: the stand-in for the DOS unpacker (see tools/packer.h).
#include "tools/packer.h"

int main(int argc, char** argv) { return qwk::tools::PkunzipMain(argc, argv); }
