// The result type: each code answers only its own question, and a failure
// keeps the reason for the log apart from what the caller is told.
#include "support/status.h"

#include <gtest/gtest.h>

namespace qwk::test {

TEST(StatusTest, EachCodeAnswersOnlyItsOwnQuestion) {
  // Which of the codes a row is: its one query that answers true.
  enum Is { kOk, kNotFound, kCorruption, kIOError, kInvalid, kAccessDenied, kAlreadyExists, kNotAFile, kEnded, kTimedOut };
  // One status with what each of its accessors must give back.
  struct Row {
    const char* name;
    Status status;
    Is is;
    // The reason for the log.
    const char* message;
    // The caller's words, empty in the rows that pass no second argument. Ended differs: its one
    // argument is both message and shown.
    const char* shown;
    // The code's name, a colon and a blank, then the message; shown stays out of it. An empty
    // message still leaves "Timed out: ", while OK is the bare word.
    const char* text;
  };
  const Row rows[] = {
      {"ok", Status::OK(), kOk, "", "", "OK"},
      {"default", Status(), kOk, "", "", "OK"},
      {"not found", Status::NotFound("no door.id"), kNotFound, "no door.id", "", "Not found: no door.id"},
      {"corruption", Status::Corruption("short header", "Damaged\r"), kCorruption, "short header", "Damaged\r",
       "Corruption: short header"},
      {"io error", Status::IOError("cannot write x", "Could not store\r"), kIOError, "cannot write x",
       "Could not store\r", "IO error: cannot write x"},
      {"ended", Status::Ended("Bye\r"), kEnded, "Bye\r", "Bye\r", "Ended: Bye\r"},
      {"ended silently", Status::Ended(), kEnded, "", "", "Ended: "},
      {"invalid", Status::InvalidArgument("ADD X not understood", "Not understood\r"), kInvalid, "ADD X not understood",
       "Not understood\r", "Invalid argument: ADD X not understood"},
      {"access denied", Status::AccessDenied("mail\\x.dat is locked"), kAccessDenied, "mail\\x.dat is locked", "",
       "Access denied: mail\\x.dat is locked"},
      {"already exists", Status::AlreadyExists("echo\\5.msg is taken", "Taken\r"), kAlreadyExists,
       "echo\\5.msg is taken", "Taken\r", "Already exists: echo\\5.msg is taken"},
      {"not a file", Status::NotAFile("echo\\6.msg is a FIFO"), kNotAFile, "echo\\6.msg is a FIFO", "",
       "Not a file: echo\\6.msg is a FIFO"},
      {"timed out", Status::TimedOut(), kTimedOut, "", "", "Timed out: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row expects one true answer and nine false ones, so a query that also accepted another
    // row's code would fail here.
    EXPECT_EQ(row.status.ok(), row.is == kOk);
    EXPECT_EQ(row.status.IsNotFound(), row.is == kNotFound);
    EXPECT_EQ(row.status.IsCorruption(), row.is == kCorruption);
    EXPECT_EQ(row.status.IsIOError(), row.is == kIOError);
    EXPECT_EQ(row.status.IsInvalidArgument(), row.is == kInvalid);
    EXPECT_EQ(row.status.IsAccessDenied(), row.is == kAccessDenied);
    EXPECT_EQ(row.status.IsAlreadyExists(), row.is == kAlreadyExists);
    EXPECT_EQ(row.status.IsNotAFile(), row.is == kNotAFile);
    EXPECT_EQ(row.status.IsEnded(), row.is == kEnded);
    EXPECT_EQ(row.status.IsTimedOut(), row.is == kTimedOut);
    EXPECT_EQ(row.status.message(), row.message);
    EXPECT_EQ(row.status.shown(), row.shown);
    EXPECT_EQ(row.status.ToString(), row.text);
  }
}

namespace {

// Counts the calls that got past the macro in either helper. It outlives a single test run, so the
// test sets it to 0 first.
int reached = 0;

// An Ended status leaves through the macro before the count. Other statuses fall through, and the
// answer is then OK even where inner was a failure.
Status PassEnded(Status inner) {
  QWK_RETURN_IF_ENDED(inner);
  ++reached;
  return Status::OK();
}

// Here a failure and an end both leave through the macro; only an OK status gets as far as the
// count.
Status PassError(Status inner) {
  QWK_RETURN_IF_ERROR(inner);
  ++reached;
  return Status::OK();
}

}  // namespace

TEST(StatusTest, TheMacrosReturnOnlyWhatTheySayAndPassItUnchanged) {
  reached = 0;
  Status ended = PassEnded(Status::Ended("Bye\r"));
  EXPECT_TRUE(ended.IsEnded());
  EXPECT_EQ(ended.message(), "Bye\r");
  EXPECT_EQ(reached, 0);
  // A failure is not an end: the function goes on (and here answers OK).
  EXPECT_TRUE(PassEnded(Status::IOError("x")).ok());
  EXPECT_EQ(reached, 1);

  Status failed = PassError(Status::NotFound("gone", "Not there\r"));
  EXPECT_TRUE(failed.IsNotFound());
  EXPECT_EQ(failed.shown(), "Not there\r");
  // Still 1: the NotFound went back before the count was raised.
  EXPECT_EQ(reached, 1);
  EXPECT_TRUE(PassError(Status::Ended()).IsEnded());
  EXPECT_TRUE(PassError(Status::OK()).ok());
  // Of the last two calls only the OK one was counted, which takes the count from 1 to 2.
  EXPECT_EQ(reached, 2);
}

}  // namespace qwk::test
