// The faults the download and upload fault tests inject at each call in
// turn: every kind of file call, each with the error it most often meets in
// the field, the record store's writes, and a disk that fills up at a call
// and stays full (the file layer and the store alike) to the end of the run;
// and the report of how many calls of each kind a clean run made.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "testing/fault_dos.h"
#include "testing/fault_vfs.h"

namespace qwk::test {

// Where the faults of a case are counted.
enum class FaultLayer { Files, Store };

struct FaultCase {
  const char* name;  // names the test instance
  FaultLayer layer;
  FaultOp op;        // for FaultLayer::Files
  FaultError error;
  // The disk is full from the fault on: every later write of both layers
  // fails too (the error is then NoRoom).
  bool staysFull = false;
};

inline constexpr FaultCase kFaultCases[] = {
    {"CreateNoRoom", FaultLayer::Files, FaultOp::Create, FaultError::NoRoom},
    {"WriteNoRoom", FaultLayer::Files, FaultOp::Write, FaultError::NoRoom},
    {"OpenIoError", FaultLayer::Files, FaultOp::Open, FaultError::IoError},
    {"LockHeld", FaultLayer::Files, FaultOp::Lock, FaultError::AccessDenied},
    {"RenameIoError", FaultLayer::Files, FaultOp::Rename, FaultError::IoError},
    {"RemoveIoError", FaultLayer::Files, FaultOp::Remove, FaultError::IoError},
    {"ReadIoError", FaultLayer::Files, FaultOp::Read, FaultError::IoError},
    {"ListingIoError", FaultLayer::Files, FaultOp::List, FaultError::IoError},
    {"StatIoError", FaultLayer::Files, FaultOp::Stat, FaultError::IoError},
    {"StoreNoRoom", FaultLayer::Store, FaultOp::Write, FaultError::NoRoom},
    {"StoreIoError", FaultLayer::Store, FaultOp::Write, FaultError::IoError},
    {"DiskFullFromAFileWrite", FaultLayer::Files, FaultOp::Write, FaultError::NoRoom, true},
    {"DiskFullFromAStoreWrite", FaultLayer::Store, FaultOp::Write, FaultError::NoRoom, true},
};

inline std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

// A case prints as its name, so that the test's full name (which ctest keeps
// its timings under) is the same from one build to the next, not the
// struct's bytes with the address of its name in them.
inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// How many calls the case's fault can be armed at, from a clean run's counts.
inline int FaultPoints(const FaultCase& c, const int (&files)[kFaultOpCount], int storeWrites) {
  return c.layer == FaultLayer::Store ? storeWrites : files[static_cast<int>(c.op)];
}

// Arms the case's fault at its `nth` call. A disk that stays full fills up
// on the other layer at the moment the fault fires.
inline void ArmFault(const FaultCase& c, int nth, FaultDos& files, FaultVfs& store) {
  if (c.layer == FaultLayer::Store) {
    store.FailNthWrite(nth, c.error, c.staysFull);
    if (c.staysFull) store.onFault = [&files] { files.FailNth(FaultOp::Write, 1, FaultError::NoRoom, true); };
  } else {
    files.FailNth(c.op, nth, c.error, c.staysFull);
    if (c.staysFull) files.onFault = [&store] { store.FailNthWrite(1, FaultError::NoRoom, true); };
  }
}

// A disk full before the run starts, for both layers.
inline void FillDisk(FaultDos& files, FaultVfs& store) {
  files.FailNth(FaultOp::Write, 1, FaultError::NoRoom, true);
  store.FailNthWrite(1, FaultError::NoRoom, true);
}

// What the armed fault did first ("write #3 to messages.dat: no room"), or
// "(not reached)".
inline std::string FirstFault(const FaultDos& files, const FaultVfs& store) {
  if (!files.firedAt().empty() && !store.firedAt().empty()) return files.firedAt()[0] + "; store: " + store.firedAt()[0];
  if (!files.firedAt().empty()) return files.firedAt()[0];
  if (!store.firedAt().empty()) return store.firedAt()[0];
  return "(not reached)";
}

// "download calls: open 55, create 18, ..." for the note of a run.
inline void PrintCallCounts(const char* what, const int (&counts)[kFaultOpCount], int storeWrites) {
  std::printf("%s calls: open %d, create %d, lock %d, write %d, remove %d, rename %d, read %d, listing %d, "
              "stat %d; store writes %d\n",
              what, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6], counts[7], counts[8],
              storeWrites);
}

}  // namespace qwk::test
