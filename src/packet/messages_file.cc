/*
 * Turns messages into the blocks of messages.dat and keeps the packet counters in step with them.
 * MessagesStream owns the file; its FILE* goes first to WriteProducerBlock, then to
 * QwkWriteMessage once per message, since each writes at the stream's current position. Only
 * QwkWriteMessage advances the counters, so nextBlock must allow for the producer block from the
 * start. Neither writer checks its fwrite calls: a failure stays in the stream's error flag and
 * shows in the result of Close.
 */
#include "packet/messages_file.h"

#include <cstring>

#include "packet/packet_state.h"
#include "platform/dos.h"
#include "packet/qwk_header.h"
#include "platform/dos_date.h"
#include "support/door_date.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr char kProducerText[] = "Produced by Mirlow QWK Mail Door.";

// A name or subject field: the first `width` characters, blank-padded.
template <size_t N>
void PutPadded(char (&field)[N], const char* text, bool upper) {
  constexpr size_t width = N - 1;
  size_t n = strnlen(text, width);
  for (size_t i = 0; i < n; ++i) field[i] = upper ? AsciiUpper(text[i]) : text[i];
  std::memset(field + n, ' ', width - n);
  field[width] = '\0';
}

// A number field: the decimal value left-justified and blank-padded ("%-7d"
// for a 7-byte field); the digits are cut at the field's width.
template <size_t N>
void PutLeftJustified(char (&field)[N], int64_t value) {
  char digits[24];
  size_t n = 0;
  // Negated as unsigned, so even the lowest int64_t has a magnitude. Digits are gathered last
  // first and copied out backwards: -42 is held as "24-" and fills a 7-byte field as "-42" and
  // four blanks.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  constexpr size_t width = N - 1;
  size_t at = 0;
  while (n > 0 && at < width) field[at++] = digits[--n];
  while (at < width) field[at++] = ' ';
  field[width] = '\0';
}

void PutTwoDigits(char* out, unsigned value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// The completion of a last block: E3h, then blanks.
struct Padding {
  // Always written from its first byte, so E3h comes first however few bytes are needed.
  uint8_t bytes[kQwkBlockSize];
  Padding() {
    std::memset(bytes, ' ', sizeof(bytes));
    bytes[0] = kQwkLineEnd;
  }
};
const Padding kPadding;

}  // namespace

MessagesStream::~MessagesStream() { Close(); }

bool MessagesStream::Open(Dos& dos, const char* dosPath) {
  Close();
  if (!dos.Open(DosName(dosPath), "wb", &file_).ok()) return false;
  buffer_ = std::make_unique<char[]>(kMessagesBufferSize);
  // setvbuf must come before any other operation on the stream, and the buffer must outlive it:
  // Close frees it only after fclose.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kMessagesBufferSize);
  return true;
}

int MessagesStream::Close() {
  if (!file_) return 0;
  // Read before fclose, after which the stream is gone. fclose stands left of the && below so that
  // it runs even after a failed write.
  bool written = std::ferror(file_) == 0;
  written = std::fclose(file_) == 0 && written;
  file_ = nullptr;
  buffer_.reset();
  return written ? 0 : -1;
}

void WriteProducerBlock(FILE* messages) {
  uint8_t block[kQwkBlockSize];
  std::memset(block, ' ', sizeof(block));
  std::memcpy(block, kProducerText, sizeof(kProducerText) - 1);
  std::fwrite(block, 1, sizeof(block), messages);
}

void QwkWriteMessage(Dos& dos, PacketCounters& counters, FILE* messages, const QwkMessage& message) {
  DoorDate date;
  date.dayNumber = message.dayNumber;
  date.packedTime = message.packedTime;
  DoorDateFromStored(dos, date);
  counters.lastDay = date.dayNumber;
  counters.lastTime = date.packedTime;

  QwkHeader h;
  h.status = message.status;
  PutLeftJustified(h.number, message.number);
  // "MM-DD-YY" and "HH:MM"; every calendar field has at most two digits.
  PutTwoDigits(h.date, date.month);
  h.date[2] = '-';
  PutTwoDigits(h.date + 3, date.day);
  h.date[5] = '-';
  PutTwoDigits(h.date + 6, date.year % 100);
  PutTwoDigits(h.time, date.hour);
  h.time[2] = ':';
  PutTwoDigits(h.time + 3, date.minute);
  PutPadded(h.to, message.to, true);
  PutPadded(h.from, message.from, true);
  PutPadded(h.subject, message.subject, false);
  std::memset(h.password, ' ', kQwkPasswordWidth);
  PutLeftJustified(h.reference, message.reference);
  h.active = kQwkActive;
  h.conference = message.conference;
  h.logicalNumber = counters.nextLogical++;
  h.tag = ' ';

  char* text = message.text;
  const char* prefix = message.prefix;
  size_t textLength = text ? std::strlen(text) : 0;
  char* end = text + textLength;
  // One byte replaces one byte, so textLength still holds afterwards.
  for (char* p = text; (p = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))));) {
    *p++ = static_cast<char>(kQwkLineEnd);
  }
  size_t prefixLength = std::strlen(prefix);
  size_t bodyLength = prefixLength + textLength;
  size_t tail = bodyLength % kQwkBlockSize;
  // The 1 is the header block. A prefix of 20 and a text of 300 bytes make 320: two full blocks
  // and a tail of 64, so 4 blocks, with 64 bytes of padding. A body of exactly 256 has no tail and
  // gives 3 blocks, unpadded.
  size_t blocks = 1 + bodyLength / kQwkBlockSize + (tail != 0 ? 1 : 0);
  counters.nextBlock += blocks;
  PutLeftJustified(h.blocks, static_cast<int64_t>(blocks));

  uint8_t block[kQwkBlockSize];
  QwkPackHeader(h, block);
  std::fwrite(block, 1, sizeof(block), messages);
  if (prefixLength > 0) std::fwrite(prefix, 1, prefixLength, messages);
  if (textLength > 0) std::fwrite(text, 1, textLength, messages);
  if (tail != 0) std::fwrite(kPadding.bytes, 1, kQwkBlockSize - tail, messages);
  ++counters.messageCount;
}

}  // namespace qwk
