// The three narrow interfaces through which the door reaches the machine:
// the kernel, the DOS file layer with its clock, and the serial port. None is
// owned here; a test puts scripted ones in their place.
#pragma once

namespace qwk {

class Kernel;
class Dos;
class Serial;

struct Platform {
  Kernel* kernel = nullptr;
  Dos* dos = nullptr;
  Serial* serial = nullptr;
};

}  // namespace qwk
