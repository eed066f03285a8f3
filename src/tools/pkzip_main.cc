// pkzip: the stand-in for the DOS packer (see tools/packer.h).
#include "tools/packer.h"

int main(int argc, char** argv) { return qwk::tools::PkzipMain(argc, argv); }
