// The posting operations as the door's callers use them: a failure is
// reported through the host (shown, then logged) right after the call, a
// hold that lost the tosser's lock is given back at once, and the number of
// the post (0 when none) is what the test reads.
#pragma once

#include <string>

#include "areas/area_post.h"
#include "host/host.h"

namespace qwk::test {

inline uint16_t PostReported(Dos& dos, Host& host, const AreaEntry& area, const char* tosserLock,
                             const std::string& message) {
  uint16_t number = 0;
  ReportFailure(host, PostToArea(dos, host, area, tosserLock, message, &number));
  return number;
}

inline uint16_t CommitHeldReported(Dos& dos, Host& host, AreaHold& hold, PreparedPost& post) {
  uint16_t number = 0;
  ReportFailure(host, CommitHeldPost(dos, host, hold, post, &number));
  if (hold.lockLost) ReportFailure(host, ReleaseArea(dos, host, &hold));
  return number;
}

inline uint16_t CommitReported(Dos& dos, Host& host, const AreaEntry& area, PreparedPost& post) {
  uint16_t number = 0;
  ReportFailure(host, CommitPost(dos, host, area, post, &number));
  return number;
}

// True when `status` is OK; a failure is reported first.
inline bool Reported(Host& host, const Status& status) {
  ReportFailure(host, status);
  return status.ok();
}

}  // namespace qwk::test
