// The faults the download and upload fault tests inject at each call in
// turn: every kind of file call, each with the error it most often meets in
// the field, and the report of how many calls of each kind a clean run made.
#pragma once

#include <cstdio>

#include "platform/fault_dos.h"

namespace qwk::test {

struct FaultCase {
  FaultOp op;
  FaultError error;
};

inline constexpr FaultCase kFaultCases[] = {
    {FaultOp::Create, FaultError::NoRoom}, {FaultOp::Write, FaultError::NoRoom},
    {FaultOp::Open, FaultError::IoError},  {FaultOp::Lock, FaultError::AccessDenied},
    {FaultOp::Rename, FaultError::IoError}, {FaultOp::Remove, FaultError::IoError}};

// "download calls: open 55, create 18, ..." for the note of a run.
inline void PrintCallCounts(const char* what, const int (&counts)[kFaultOpCount]) {
  std::printf("%s calls: open %d, create %d, lock %d, write %d, remove %d, rename %d\n", what, counts[0], counts[1],
              counts[2], counts[3], counts[4], counts[5]);
}

}  // namespace qwk::test
