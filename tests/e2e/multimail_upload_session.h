// A board with a demo caller whose packets MultiMail opens and answers: the
// tests that go through the real reader start from it, and are skipped where
// MultiMail or the programs it needs are not installed.
#pragma once

#include <string>

#include "e2e/multimail_driver.h"
#include "e2e/upload_session.h"

namespace qwk::test {

class MultiMailUploadSession : public UploadSession {
 protected:
  void SetUp() override {
    mm_ = FindInPath("mm");
    tmux_ = FindInPath("tmux");
    if (mm_.empty() || tmux_.empty() || FindInPath("unzip").empty() || FindInPath("zip").empty()) {
      GTEST_SKIP() << "MultiMail, tmux, zip or unzip is not installed";
    }
    UploadSession::SetUp();
  }

  std::string mm_, tmux_;
};

}  // namespace qwk::test
