// An area directory for the stored-message tests: a door attached to a
// scripted platform, the area ECHO\CHAT, stored messages to put in it and
// another process holding a file locked.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "areas/area_list.h"
#include "areas/stored_message.h"
#include "door_fixture.h"

namespace qwk::test {

inline namespace area_fixture {

// A header with a recognisable from field and the given reply-to, plus text.
inline std::string Message(uint16_t replyTo, const std::string& text, const char* from = "Sender") {
  StoredMessage m;
  CopyBounded(m.from, from, 35);
  CopyBounded(m.to, "All", 35);
  CopyBounded(m.subject, "Subject", 71);
  m.replyTo = replyTo;
  m.attribute = kAttrLocal;
  m.text = text;
  return EncodeStoredMessage(m);
}

// Another process that holds a file locked (flock, as another line's door
// or a tosser would) until it is dismissed.
class LockHolder {
 public:
  LockHolder(const std::string& path, int operation) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(path.c_str(), O_RDWR);
      char c = (fd >= 0 && flock(fd, operation) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    char c = 'x';
    (void)!write(release_[1], &c, 1);
    close(release_[0]);
    close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

}  // namespace area_fixture

class StoredMessageTest : public DoorFixture {
 protected:
  void SetUp() override {
    Attach();
    std::filesystem::create_directories(dir / "echo/chat");
    CopyBounded(area.directory, "ECHO\\CHAT", 79);
    CopyBounded(area.tag, "CHAT", 79);
  }
  std::string Path(const std::string& name) { return dir / ("echo/chat/" + name); }
  AreaEntry area;
};

}  // namespace qwk::test
