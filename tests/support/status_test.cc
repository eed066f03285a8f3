// The result type: each code answers only its own question, and a failure
// keeps the reason for the log apart from what the caller is told.
#include "support/status.h"

#include <gtest/gtest.h>

namespace qwk::test {

TEST(StatusTest, EachCodeAnswersOnlyItsOwnQuestion) {
  struct Row {
    const char* name;
    Status status;
    bool ok, notFound, corruption, ioError, invalid, ended, timedOut;
    const char* message;
    const char* shown;
    const char* text;
  };
  const Row rows[] = {
      {"ok", Status::OK(), true, false, false, false, false, false, false, "", "", "OK"},
      {"default", Status(), true, false, false, false, false, false, false, "", "", "OK"},
      {"not found", Status::NotFound("no door.id"), false, true, false, false, false, false, false, "no door.id", "",
       "Not found: no door.id"},
      {"corruption", Status::Corruption("short header", "Damaged\r"), false, false, true, false, false, false, false,
       "short header", "Damaged\r", "Corruption: short header"},
      {"io error", Status::IOError("cannot write x", "Could not store\r"), false, false, false, true, false, false, false,
       "cannot write x", "Could not store\r", "IO error: cannot write x"},
      {"ended", Status::Ended("Bye\r"), false, false, false, false, false, true, false, "Bye\r", "Bye\r", "Ended: Bye\r"},
      {"ended silently", Status::Ended(), false, false, false, false, false, true, false, "", "", "Ended: "},
      {"invalid", Status::InvalidArgument("ADD X not understood", "Not understood\r"), false, false, false, false, true,
       false, false, "ADD X not understood", "Not understood\r", "Invalid argument: ADD X not understood"},
      {"timed out", Status::TimedOut(), false, false, false, false, false, false, true, "", "", "Timed out: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.status.ok(), row.ok);
    EXPECT_EQ(row.status.IsNotFound(), row.notFound);
    EXPECT_EQ(row.status.IsCorruption(), row.corruption);
    EXPECT_EQ(row.status.IsIOError(), row.ioError);
    EXPECT_EQ(row.status.IsInvalidArgument(), row.invalid);
    EXPECT_EQ(row.status.IsEnded(), row.ended);
    EXPECT_EQ(row.status.IsTimedOut(), row.timedOut);
    EXPECT_EQ(row.status.message(), row.message);
    EXPECT_EQ(row.status.shown(), row.shown);
    EXPECT_EQ(row.status.ToString(), row.text);
  }
}

namespace {

int reached = 0;

Status PassEnded(Status inner) {
  QWK_RETURN_IF_ENDED(inner);
  ++reached;
  return Status::OK();
}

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
  EXPECT_EQ(reached, 1);
  EXPECT_TRUE(PassError(Status::Ended()).IsEnded());
  EXPECT_TRUE(PassError(Status::OK()).ok());
  EXPECT_EQ(reached, 2);
}

}  // namespace qwk::test
