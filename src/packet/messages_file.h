// Writing messages.dat, the message file of a QWK packet: a sequence of
// 128-byte blocks numbered from 1. Block 1 is the producer block; then each
// message is one header block (qwk_header.h) followed by its body: the
// collector's prefix line and the text with every carriage return turned into
// the QWK line separator E3h, the last block completed with one E3h and
// blanks. The writer keeps the packet counters (door.packet): the block the
// next header gets, the messages written and the next logical number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qwk {

class Dos;
struct PacketCounters;

// messages.dat open for writing through a buffer of its own: a packet is
// megabytes of small messages, handed to the file in pieces of
// kMessagesBufferSize (stdio ignores the size asked of setvbuf without a
// buffer, and writes in pieces of 4 KB). The stream is closed at Close or,
// at the latest, with this object, before its buffer goes.
constexpr size_t kMessagesBufferSize = 1 << 20;

class MessagesStream {
 public:
  MessagesStream() = default;
  MessagesStream(const MessagesStream&) = delete;
  MessagesStream& operator=(const MessagesStream&) = delete;
  ~MessagesStream();

  // Creates (or truncates) `dosPath` in binary mode; false when it cannot.
  bool Open(Dos& dos, const char* dosPath);
  FILE* file() const { return file_; }
  // Closes the stream: 0 when every byte written reached the file (no
  // write error before, none at the last flush).
  int Close();

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

// Block 1: "Produced by Mirlow QWK Mail Door." and blanks, no NUL.
void WriteProducerBlock(FILE* messages);

// One message for QwkWriteMessage: the fields of its header and its body.
// Written with designated initializers, a field left out takes the default
// here.
struct QwkMessage {
  char status = ' ';          // '+' private, ' ' public
  int16_t number = 0;         // the message's number at its source
  uint16_t dayNumber = 0;     // its stored date and time (door_date.h);
  uint16_t packedTime = 0;    //   day 0 means now
  const char* to = "";        // cut to 25 characters and upper-cased (a-z)
  const char* from = "";      // as `to`
  const char* subject = "";   // cut to 25 characters, case kept
  int16_t reference = 0;      // the number of the message it answers, 0 for none
  uint16_t conference = 0;    // its QWK conference number (conference_numbers.h)
  char* text = nullptr;       // NUL-terminated (null: none); its carriage returns become E3h in place
  const char* prefix = "";    // written before the text as it is; may be empty
};

// Writes one message at the end of `messages` and advances the counters.
// counters.lastDay and lastTime keep the date the header got (the clock's
// when dayNumber was 0).
void QwkWriteMessage(Dos& dos, PacketCounters& counters, FILE* messages, const QwkMessage& message);

}  // namespace qwk
