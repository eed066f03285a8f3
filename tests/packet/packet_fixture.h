// A door attached on the scripted kernel with a working directory ready for
// a packet (its qwk subdirectory made), and helpers to write messages.dat.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "door_fixture.h"
#include "packet/messages_file.h"
#include "platform/caller_record.h"

namespace qwk::test {

class PacketFixture : public DoorFixture {
 protected:
  PacketFixture() {
    Attach();
    std::filesystem::create_directories(dir / "qwk");
  }
  ~PacketFixture() override {
    if (messages) std::fclose(messages);
  }

  void OpenMessages() { ASSERT_TRUE(door->dos().Open(DosName("messages.dat"), "wb", &messages).ok()); }
  // Closes messages.dat and returns its bytes.
  std::string MessagesBytes() {
    if (messages) std::fclose(messages);
    messages = nullptr;
    return ReadFile(dir / "messages.dat");
  }

  // Writes one message with the given text (copied, since the writer
  // changes it in place).
  void Write(char status, int16_t number, uint16_t day, uint16_t time, const char* to,
             const char* from, const char* subject, int16_t reference, uint16_t conference,
             std::string text, const char* prefix) {
    if (!messages) OpenMessages();
    QwkWriteMessage(door->dos(), door->packet, messages,
                    {.status = status,
                     .number = number,
                     .dayNumber = day,
                     .packedTime = time,
                     .to = to,
                     .from = from,
                     .subject = subject,
                     .reference = reference,
                     .conference = conference,
                     .text = text.data(),
                     .prefix = prefix});
  }

  // Sets the caller's conference access mask.
  void SetAccessMask(uint64_t mask) {
    CallerRecord(kernel.UserRecord(0)).SetAccessMask(mask);
  }

  FILE* messages = nullptr;
};

}  // namespace qwk::test
