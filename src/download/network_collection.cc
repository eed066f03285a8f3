// Collecting a network's echo mail (see network_collection.h).
#include "download/network_collection.h"

#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "areas/stored_date_parse.h"
#include "areas/data_file.h"
#include "areas/high_water_marks.h"
#include "areas/highest_message.h"
#include "areas/subscriptions.h"
#include "areas/stored_message.h"
#include "areas/unsent_posts.h"
#include "packet/index_files.h"
#include "packet/long_fields.h"
#include "packet/qwk_header.h"
#include "platform/caller_record.h"
#include "platform/dos_date.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr int16_t kNetworkAnswerLength = 10;
constexpr int kNetworkAnswerTimeout = 120;
constexpr int kLineWidth = 80;
// A run of 01h bytes may carry a line past 80 characters; past this many the
// line is broken as after an ordinary byte, so the buffer never overflows.
constexpr int kLineCapacity = 1024;
constexpr int kProgressStep = 50;
constexpr uint8_t kSoftReturn = 0x8D;
constexpr uint8_t kKludgeMark = 0x01;

struct CallerNames {
  std::string name;
  std::string second;
  bool othersPrivate;
  bool ownMessages;  // the caller's own messages go into the packet
};

CallerNames NamesOf(Door& door) {
  CallerNames names;
  const CallerRecord caller(door.host.Caller());
  names.name = caller.name();
  names.second = caller.secondName();
  names.othersPrivate = caller.MayReceiveOthersPrivateEcho();
  names.ownMessages = caller.IncludesOwnEcho();
  return names;
}

// An empty name is nobody's: a caller without a second name (the board
// leaves it empty) is not the addressee of a message addressed to "".
bool IsCaller(const CallerNames& names, const char* who) {
  if (who[0] == '\0') return false;
  return EqualNoCase(who, names.name.c_str()) || (!names.second.empty() && EqualNoCase(who, names.second.c_str()));
}

// A typed "q" stops the area (*stopped); a hang-up is Ended; anything else
// that waits in the input queue is dropped.
Status CallerStopped(Door& door, bool* stopped) {
  Host& host = door.host;
  *stopped = false;
  if (!QueuePending(host, host.session.inputQueue)) return Status::OK();
  int16_t n = QueueReceive(host, host.session.inputQueue, host.message, kTerminalReceiveCapacity);
  uint16_t type = DecodeFixed16(host.message);
  if (type == kMsgHangUp) return Status::Ended();
  if (type != kMsgText || DecodeFixed16(host.message + 2) == 0) return Status::OK();
  size_t textBytes = n > static_cast<int16_t>(kTerminalTextOffset) ? n - kTerminalTextOffset : 0;
  const char* text = reinterpret_cast<const char*>(host.message + kTerminalTextOffset);
  *stopped = strnlen(text, textBytes) == 1 && AsciiLower(text[0]) == 'q';
  return Status::OK();
}

// The fields of every message header, written without the cost of a
// format for the values they usually hold (the same text as "%-Nd" and
// "%02d-%02d-%02d", "%02d:%02d"); anything else goes through snprintf.
void LeftJustified(char* out, size_t size, long value, int width) {
  char digits[24];
  int n = 0;
  if (value >= 0 && size > static_cast<size_t>(width)) {
    long v = value;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && n <= width);
  }
  if (value < 0 || n > width || size <= static_cast<size_t>(width)) {
    std::snprintf(out, size, "%-*ld", width, value);
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  for (int i = n; i < width; ++i) out[i] = ' ';
  out[width] = '\0';
}

bool TwoDigits(int value, char* out) {
  if (value < 0 || value > 99) return false;
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return true;
}

// "MM-DD-YY" and "HH:MM" (16 bytes each).
void DateAndTime(int month, int day, int year, int hour, int minute, char* date, char* time) {
  if (TwoDigits(month, date) && TwoDigits(day, date + 3) && TwoDigits(year % 100, date + 6)) {
    date[2] = date[5] = '-';
    date[8] = '\0';
  } else {
    std::snprintf(date, 16, "%02d-%02d-%02d", month, day, year % 100);
  }
  if (TwoDigits(hour, time) && TwoDigits(minute, time + 3)) {
    time[2] = ':';
    time[5] = '\0';
  } else {
    std::snprintf(time, 16, "%02d:%02d", hour, minute);
  }
}

// Upper-cased (letters a-z), cut and padded with blanks to 25 characters.
void NameField(const char* text, bool upper, char* out /*26 bytes*/) {
  size_t n = strnlen(text, kQwkToWidth);
  for (size_t i = 0; i < kQwkToWidth; ++i) out[i] = i < n ? (upper ? AsciiUpper(text[i]) : text[i]) : ' ';
  out[kQwkToWidth] = '\0';
}

// Where a copied message goes: one piece of memory holding its header
// block, text and padding, written to the stream with one call once the
// header is known (the memory is reused from message to message). A text
// longer than kBodyInMemory goes to the stream as it is copied, behind a
// placeholder header that is filled in afterwards, so that a huge message
// costs no more memory than a usual one.
class MessageSink {
 public:
  // `withHeader` false: the text alone, without a header block.
  MessageSink(FILE* out, std::vector<char>* memory, bool withHeader = true) : out_(out) {
    if (memory->size() < kCapacity) memory->resize(kCapacity);
    data_ = memory->data();
    size_ = withHeader ? kQwkBlockSize : 0;
    std::memset(data_, 0, size_);  // the header's place
  }
  // Room for n bytes (at most kRoomAtMost) at the end of what is written;
  // Took(n) then keeps the n bytes put there.
  char* Room(size_t n) {
    if (size_ + n > limit_) MakeRoom();
    return data_ + size_;
  }
  void Took(size_t n) { size_ += n; }
  void Write(const char* bytes, size_t n) {
    while (n > 0) {
      size_t piece = n < kRoomAtMost ? n : kRoomAtMost;
      std::memcpy(Room(piece), bytes, piece);
      Took(piece);
      bytes += piece;
      n -= piece;
    }
  }
  // Puts `padding` bytes of blank line end (E3h, then blanks) behind the
  // text and the header block (when there is one) in its place, and writes
  // what is left.
  void Finish(const uint8_t* header, size_t padding) {
    if (padding > 0) {
      char* at = Room(padding);
      std::memset(at, ' ', padding);
      at[0] = static_cast<char>(kQwkLineEnd);
      Took(padding);
    }
    if (!spilled_ && header != nullptr) std::memcpy(data_, header, kQwkBlockSize);
    std::fwrite(data_, 1, size_, out_);
    if (!spilled_ || header == nullptr) return;
    long end = std::ftell(out_);
    std::fseek(out_, headerAt_, SEEK_SET);
    std::fwrite(header, 1, kQwkBlockSize, out_);
    std::fseek(out_, end, SEEK_SET);
  }

  // The longest piece Room gives.
  static constexpr size_t kRoomAtMost = 4096;

 private:
  // A text past the memory's share goes to the stream from here on, its
  // placeholder header first; then the memory is written out whenever it
  // is full.
  void MakeRoom() {
    if (!spilled_) {
      spilled_ = true;
      headerAt_ = std::ftell(out_);
      limit_ = kCapacity;
    }
    std::fwrite(data_, 1, size_, out_);
    size_ = 0;
  }
  static constexpr size_t kBodyInMemory = 64 * 1024;
  static constexpr size_t kCapacity = kQwkBlockSize + kBodyInMemory + kRoomAtMost;
  FILE* out_;
  char* data_;
  size_t size_;
  size_t limit_ = kQwkBlockSize + kBodyInMemory;
  bool spilled_ = false;
  long headerAt_ = -1;
};

// Writes the line's characters up to its first NUL; returns the count.
long WriteLine(const char* line, int length, MessageSink& out) {
  size_t n = strnlen(line, static_cast<size_t>(length));
  if (n > 0) out.Write(line, n);
  return static_cast<long>(n);
}

// Copies the run of whole lines at the start of `bytes` that need no look
// of their own: each shorter than the width, holding none of the bytes
// the copy looks at (00h, LF, CR, 8Dh) but 01h, shown as "^", and ending
// in a return, made the line end. `out` has room for n bytes; what lies
// past the run there is of no use. Returns the bytes of the run (the
// same count is written).
size_t CopyPlainLines(const uint8_t* bytes, size_t n, char* out) {
  size_t lineStart = 0;  // where the line under way began
  size_t done = 0;       // the end of the last whole line
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: copied with their returns and 01h bytes
  // replaced, then the lines ending among them checked.
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(kKludgeMark);
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i ret = _mm_set1_epi8('\r');
  const __m128i soft = _mm_set1_epi8(static_cast<char>(kSoftReturn));
  const __m128i lineEnd = _mm_set1_epi8(static_cast<char>(kQwkLineEnd));
  const __m128i caret = _mm_set1_epi8('^');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i ends = _mm_cmpeq_epi8(v, ret);
    const __m128i kludges = _mm_cmpeq_epi8(v, one);
    const __m128i others =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, lineFeed)), _mm_cmpeq_epi8(v, soft));
    const __m128i replaced = _mm_or_si128(_mm_and_si128(ends, lineEnd), _mm_and_si128(kludges, caret));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_andnot_si128(_mm_or_si128(ends, kludges), v), replaced));
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(others));
    const unsigned stopAt = stop != 0 ? static_cast<unsigned>(__builtin_ctz(stop)) : 16u;
    for (unsigned e = static_cast<unsigned>(_mm_movemask_epi8(ends)); e != 0; e &= e - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(e));
      if (bit >= stopAt) break;
      const size_t at = i + bit;
      if (at - lineStart >= static_cast<size_t>(kLineWidth)) return done;
      lineStart = done = at + 1;
    }
    // A byte with a look of its own, or a line already too long for the
    // width: the run ends with the last whole line.
    if (stop != 0 || i + 16 - lineStart >= static_cast<size_t>(kLineWidth)) return done;
  }
#endif
  for (; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\r') {
      if (i - lineStart >= static_cast<size_t>(kLineWidth)) return done;
      out[i] = static_cast<char>(kQwkLineEnd);
      lineStart = done = i + 1;
      continue;
    }
    if (b == 0 || b == '\n' || b == kSoftReturn) return done;
    out[i] = b == kKludgeMark ? '^' : static_cast<char>(b);
    if (i + 1 - lineStart >= static_cast<size_t>(kLineWidth)) return done;
  }
  return done;
}

// The copy of one text, fed in the pieces it is read in: the line being
// built is kept between pieces.
class TextCopy {
 public:
  explicit TextCopy(MessageSink& out) : out_(out) {}

  void Feed(const uint8_t* bytes, size_t n) {
    size_t k = 0;
    while (k < n) {
      // Whole lines that need no look of their own, as many as follow one
      // another: copied as they stand.
      if (length_ == 0) {
        size_t window = n - k < MessageSink::kRoomAtMost ? n - k : MessageSink::kRoomAtMost;
        size_t run = CopyPlainLines(bytes + k, window, out_.Room(window));
        if (run > 0) {
          out_.Took(run);
          written_ += static_cast<long>(run);
          k += run;
          continue;
        }
      }
      // Otherwise byte by byte, up to the end of this line.
      while (k < n) {
        bool ended = Take(bytes[k++]);
        if (ended && length_ == 0) break;
      }
    }
  }

  // The rest of a text without a final return; the bytes written in all.
  long Finish() {
    if (length_ > 0) written_ += WriteLine(line_, length_, out_);
    length_ = 0;
    return written_;
  }

 private:
  // One byte into the line; true when a line was written.
  bool Take(uint8_t byte) {
    if (byte == kSoftReturn || byte == '\n') return false;
    if (byte == '\r') {
      line_[length_++] = static_cast<char>(kQwkLineEnd);
      written_ += WriteLine(line_, length_, out_);
      length_ = 0;
      return true;
    }
    const bool kludge = byte == kKludgeMark;
    line_[length_++] = kludge ? '^' : static_cast<char>(byte);
    // The break is looked for after ordinary bytes only.
    if (length_ < kLineWidth || (kludge && length_ < kLineCapacity)) return false;
    int blank = -1;
    for (int i = length_ - 1; i >= 1; --i) {
      if (line_[i] == ' ') {
        blank = i;
        break;
      }
    }
    if (blank < 0) {
      written_ += WriteLine(line_, length_, out_);
      length_ = 0;
      return true;
    }
    line_[blank] = static_cast<char>(kQwkLineEnd);
    written_ += WriteLine(line_, blank + 1, out_);
    int rest = length_ - blank - 1;
    std::memmove(line_, line_ + blank + 1, static_cast<size_t>(rest));
    length_ = rest;
    return true;
  }

  MessageSink& out_;
  // Room for a full line plus the line end.
  char line_[kLineCapacity + 4];
  int length_ = 0;
  long written_ = 0;
};

// Copies the text: the bytes read with the header first, then the rest of
// the file. False when a read of the rest failed (what was read is copied).
bool CopyText(StoredText& text, MessageSink& out, long* written) {
  TextCopy copy(out);
  copy.Feed(text.first, text.firstLength);
  bool read = true;
  if (text.rest) {
    for (;;) {
      long n = text.rest->Read(text.buffer, text.capacity);
      if (n < 0) read = false;
      if (n <= 0) break;
      copy.Feed(text.buffer, static_cast<size_t>(n));
    }
  }
  *written = copy.Finish();
  return read;
}

// A message that is there but cannot be read: the caller is told, and the
// area's collection stops before it, so that it comes in a later download
// instead of being passed unseen. The caller's new pointer.
uint16_t StopAtUnreadable(Door& door, const AreaEntry& area, const std::string& path, int32_t n) {
  PrintFormatted(door.host, "\rMessage %d of %s could not be read; the rest of the area comes next time.\r",
                 static_cast<int>(n), area.tag);
  LogEvent(door.host, "message %s could not be read; %s collected up to %d", path.c_str(), area.tag,
           static_cast<int>(n - 1));
  return static_cast<uint16_t>(n - 1);
}

// "1,730": a count as the caller reads it.
std::string WithCommas(uint32_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The message files of the area numbered above `after`, up to `top`.
uint32_t MessagesAbove(Door& door, const AreaEntry& area, uint16_t after, uint16_t top) {
  uint32_t count = 0;
  std::string pattern = StringPrintf("%s\\*.msg", area.directory);
  for (const DosDirEntry& e : door.dos().Find(DosName(pattern))) {
    uint32_t n = MessageNumberOfName(e.name.c_str());
    if (!e.directory && n > after && n <= top && n >= 2) ++count;
  }
  return count;
}

// Whether the caller's limits leave room for one more message of the area:
// at most areaLimit of one area, packetLimit in the whole packet (0: none).
bool LimitReached(Door& door, uint32_t packedHere) {
  const CallerRecord caller(door.host.Caller());
  uint16_t areaLimit = caller.areaLimit();
  uint32_t packetLimit = caller.packetLimit();
  return (areaLimit != 0 && packedHere >= areaLimit) || (packetLimit != 0 && door.packet.messageCount >= packetLimit);
}

}  // namespace

Status AskNetwork(Door& door, NetworkEntry network, bool* wanted) {
  *wanted = false;
  UserAreaRecord record;
  if (!LoadUserAreas(door.host, network.directory, &record).ok() || record.Stamp() == 0) return Status::OK();
  PrintFormatted(door.host, "\033[1;37mCollect new %s messages? (y/N)", network.name);
  char answer[kNetworkAnswerLength + 1] = {};
  Status read = ReadLineTimed(door.host, answer, kNetworkAnswerLength, kNetworkAnswerTimeout);
  if (read.IsEnded()) return read;
  if (!read.ok()) answer[0] = '\0';
  *wanted = AsciiUpper(answer[0]) == 'Y';
  return Status::OK();
}

Status CollectNetwork(Door& door, LoadedNetwork& network, FILE* messages, uint16_t base) {
  AreaTable& areas = network.areas;
  for (int i = 0; i < areas.count; ++i) {
    if (!AreaAccessAllowed(door.dos(), door.host, areas, i).ok()) continue;
    int slot = SlotForArea(network.userAreas, areas.entries[i].tag);
    if (slot < 0 || !network.userAreas.Subscribed(slot)) continue;
    PrintFormatted(door.host, "Area: %s ", areas.entries[i].tag);
    QWK_RETURN_IF_ENDED(CollectArea(door, network, i, slot, messages, base));
    PrintText(door.host, "\r");
  }
  return Status::OK();
}

uint16_t AreaTopNumber(Door& door, const AreaEntry& area) {
  uint16_t mark = 0;
  Status doorRead = ReadHighWaterMark(door.dos(), door.host, area, kDoorMark, &mark);
  ReportFailure(door.host, doorRead);
  if (!doorRead.ok()) {
    std::vector<RemovedNullMessage> removed;
    mark = FindHighestMessage(door.dos(), area.directory, &removed);
    TellNullMessagesRemoved(door.host, removed);
    if (mark != 0) ReportFailure(door.host, WriteHighWaterMark(door.dos(), door.host, mark, area, kDoorMark));
  }
  uint16_t other = 0;
  Status processorRead = ReadHighWaterMark(door.dos(), door.host, area, kProcessorMark, &other);
  ReportFailure(door.host, processorRead);
  if (!processorRead.ok()) other = 0;
  // Marks are message numbers, 1 to 65535, compared as such.
  const uint16_t m = mark, o = other;
  if (o > m) {
    ReportFailure(door.host, WriteHighWaterMark(door.dos(), door.host, other, area, kDoorMark));
    return o;
  }
  if (o == 0 && m == 0) {
    ReportFailure(door.host, WriteHighWaterMark(door.dos(), door.host, 1, area, kProcessorMark));
    ReportFailure(door.host, WriteHighWaterMark(door.dos(), door.host, 1, area, kDoorMark));
    return 1;
  }
  if (o == 0) {
    // The tosser's mark is made from the door's, but never at or above a
    // post of the door's that the tosser has still to export: its scan
    // starts above the mark and would pass such a post for good.
    uint16_t processorMark = ProcessorMarkBelowUnsent(door.dos(), area.directory, mark);
    ReportFailure(door.host, WriteHighWaterMark(door.dos(), door.host, processorMark, area, kProcessorMark));
    return m;
  }
  return m;
}

namespace {

// "N.MSG" in any letter case, N a message number written plainly (no sign,
// no leading zero): N, or 0 when the name is no such name.
uint32_t MessageNumberOf(const std::string& name) {
  size_t digits = 0;
  uint32_t n = 0;
  while (digits < name.size() && digits < 6 && name[digits] >= '0' && name[digits] <= '9') {
    n = n * 10 + static_cast<uint32_t>(name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || name[0] == '0' || n > 65535 || name.size() != digits + 4) return 0;
  return EqualNoCase(name.c_str() + digits, ".MSG") ? n : 0;
}

// The area's message files of the numbers first..top, listed once: the
// stored name of each number, -1 for a number without a file. Where two
// names differ only in letter case the first listed is the one, as the DOS
// layer resolves such a name.
std::vector<int32_t> NamesByNumber(const std::vector<std::string>& names, int32_t first, int32_t top) {
  std::vector<int32_t> byNumber(top >= first ? static_cast<size_t>(top - first + 1) : 0, -1);
  for (size_t i = 0; i < names.size(); ++i) {
    int32_t n = static_cast<int32_t>(MessageNumberOf(names[i]));
    if (n >= first && n <= top && byNumber[static_cast<size_t>(n - first)] < 0) {
      byNumber[static_cast<size_t>(n - first)] = static_cast<int32_t>(i);
    }
  }
  return byNumber;
}

// The first read of a message file: one read brings a usual message whole.
constexpr size_t kReadPiece = 64 * 1024;

}  // namespace

Status CollectArea(Door& door, LoadedNetwork& network, int index, int slot, FILE* messages, uint16_t base) {
  AreaEntry& area = network.areas.entries[index];
  DoorDate now;
  DoorDateNow(door.dos(), now);
  char nowDate[16], nowTime[16];
  DateAndTime(now.month, now.day, now.year, now.hour, now.minute, nowDate, nowTime);

  area.topNumber = AreaTopNumber(door, area);
  const uint16_t conference = static_cast<uint16_t>(door.localConferenceCount + base + index);
  const CallerNames names = NamesOf(door);
  const char prefix[2] = {static_cast<char>(kQwkLineEnd), '\0'};

  // The area's index entries, written once the area is read (at most one
  // per message number, 5 bytes each).
  std::vector<uint32_t> indexed, personal;
  // Number 1 is the processor's high-water mark, never a message.
  int32_t first = network.userAreas.LastRead(slot) + 1;
  if (first < 2) first = 2;
  // Where the caller's pointer goes: the top, or just before a message
  // that is there but could not be read, so that it comes in a later
  // download instead of being passed unseen.
  uint16_t lastRead = area.topNumber;
  // Messages packed from the area, and where a limit stopped it (0: none).
  uint32_t packedHere = 0;
  int32_t limitedAt = 0;

  // The directory is listed once, after the top is settled: a message
  // numbered up to the top is there by then (a poster writes the message
  // before it raises the mark).
  std::vector<std::string> listed;
  std::unique_ptr<DosDirectory> directory;
  Status opened = door.dos().OpenDirectory(DosName(area.directory), &listed, &directory);
  if (!opened.ok() && !opened.IsNotFound() && first <= area.topNumber) {
    PrintFormatted(door.host, "\r%s could not be read; its messages come next time.\r", area.tag);
    LogEvent(door.host, "area directory %s could not be read; %s collected up to %d", area.directory, area.tag,
             static_cast<int>(first - 1));
    lastRead = static_cast<uint16_t>(first - 1);
  }
  const std::vector<int32_t> byNumber =
      directory ? NamesByNumber(listed, first, area.topNumber) : std::vector<int32_t>();
  std::vector<uint8_t> piece(kReadPiece);
  std::vector<char> body;

  for (int32_t n = first; directory && n <= area.topNumber; ++n) {
    // The caller's line is looked at with the progress dot, and before the
    // first message.
    if (n == first || n % kProgressStep == 0) {
      bool stopped = false;
      QWK_RETURN_IF_ENDED(CallerStopped(door, &stopped));
      if (stopped) break;
      if (n % kProgressStep == 0) PrintText(door.host, ".");
    }
    const int32_t at = byNumber[static_cast<size_t>(n - first)];
    if (at < 0) continue;  // a gap in the numbers
    const std::string& name = listed[static_cast<size_t>(at)];
    // A message file is read only as itself: a link under a message's name
    // (to a file anywhere on the machine) is not followed.
    std::unique_ptr<DosReader> stored;
    Status message = OpenDataFileIn(*directory, door.dos(), door.host, name, DosShare::DenyWrite, &stored);
    if (!message.ok()) {
      if (message.IsNotFound()) continue;  // removed since the listing
      std::string path = StringPrintf("%s\\%d.MSG", area.directory, static_cast<int>(n));
      if (message.IsNotAFile()) {
        // There, but no regular file of its own (a link, a FIFO, a
        // directory): damaged, and passed over for good.
        LogEvent(door.host, "message %s skipped: not a regular file", path.c_str());
        continue;
      }
      lastRead = StopAtUnreadable(door, area, path, n);
      break;
    }
    // The header and, for a usual message, the whole text in one read.
    size_t got = 0;
    bool failed = false;
    while (got < kStoredHeaderSize) {
      long r = stored->Read(piece.data() + got, piece.size() - got);
      if (r < 0) failed = true;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    // A file shorter than its header holds no message; one that fails to
    // read (a failing disk) is there, and is kept for a later download.
    if (failed) {
      lastRead = StopAtUnreadable(door, area, StringPrintf("%s\\%d.MSG", area.directory, static_cast<int>(n)), n);
      break;
    }
    if (got < kStoredHeaderSize) {
      LogEvent(door.host, "message %s\\%d.MSG skipped: shorter than its header", area.directory, static_cast<int>(n));
      continue;
    }
    StoredMessage header;
    DecodeStoredHeader(piece.data(), &header);
    // The caller's limits: the rest of the area comes in the next packet,
    // the pointer stays before it.
    if (LimitReached(door, packedHere)) {
      lastRead = static_cast<uint16_t>(n - 1);
      limitedAt = n;
      break;
    }
    // A caller who asked to be spared them does not get back what the
    // caller posted; the pointer passes them all the same.
    if (!names.ownMessages && IsCaller(names, header.from)) continue;
    if (IsCaller(names, header.to)) personal.push_back(door.packet.nextBlock);
    if ((header.attribute & kAttrPrivate) != 0 && !names.othersPrivate && !IsCaller(names, header.to) &&
        !IsCaller(names, header.from)) {
      continue;
    }
    indexed.push_back(door.packet.nextBlock);
    ++packedHere;
    door.packet.anythingNew = true;
    // The message's own date when its field reads as a FidoNet date, the
    // time of the download when it does not.
    char dateText[16], timeText[16];
    StoredDate own;
    if (ParseStoredDate(header.date, &own)) {
      DateAndTime(own.month, own.day, own.year, own.hour, own.minute, dateText, timeText);
    } else {
      std::memcpy(dateText, nowDate, sizeof(dateText));
      std::memcpy(timeText, nowTime, sizeof(timeText));
    }
    // Fields longer than the header holds go whole at the top of the text.
    const std::string lead = LongFieldLines(header.from, header.to, header.subject, static_cast<char>(kQwkLineEnd)) + prefix;
    // The rest of a longer text is read into the piece again, once the
    // part read with the header is copied (for a usual message the reader
    // knows without another read that the file ended).
    StoredText text{piece.data() + kStoredHeaderSize, got - kStoredHeaderSize, stored.get(), piece.data(),
                    piece.size(), &body};
    // A text cut short by a failing read went into the packet as far as it
    // was read: the whole message comes again next time.
    bool readWhole = WriteNetworkMessage(door, messages, text, ' ', static_cast<uint16_t>(n), dateText, timeText,
                                         header.to, header.from, header.subject, 0, conference, lead.c_str());
    if (!readWhole) {
      lastRead = StopAtUnreadable(door, area, StringPrintf("%s\\%d.MSG", area.directory, static_cast<int>(n)), n);
      break;
    }
  }
  AppendConferenceIndexEntries(door.dos(), door.host, door.packet, conference, indexed);
  AppendPersonalIndexEntries(door.dos(), door.host, door.packet, conference, personal);
  network.userAreas.SetLastRead(slot, lastRead);
  if (limitedAt != 0) {
    uint32_t total = packedHere + MessagesAbove(door, area, lastRead, area.topNumber);
    PrintFormatted(door.host, "\r%s: %s of %s new messages; the rest comes next time.\r", area.tag,
                   WithCommas(packedHere).c_str(), WithCommas(total).c_str());
    LogEvent(door.host, "%s limited to %u of %u new messages; collected up to %d", area.tag,
             static_cast<unsigned>(packedHere), static_cast<unsigned>(total), static_cast<int>(lastRead));
  }
  return Status::OK();
}

bool WriteNetworkMessage(Door& door, FILE* messages, StoredText& text, char status, uint16_t number,
                         const char* dateText, const char* timeText, const char* to, const char* from,
                         const char* subject, int16_t reference, uint16_t conference,
                         const char* prefix) {
  QwkHeader header;
  header.status = status;
  LeftJustified(header.number, sizeof(header.number), number, 7);
  CopyBounded(header.date, dateText, kQwkDateWidth);
  CopyBounded(header.time, timeText, kQwkTimeWidth);
  NameField(to, true, header.to);
  NameField(from, true, header.from);
  NameField(subject, false, header.subject);
  std::memset(header.password, ' ', kQwkPasswordWidth);
  LeftJustified(header.reference, sizeof(header.reference), reference, 8);
  header.active = kQwkActive;
  header.conference = conference;
  header.logicalNumber = door.packet.nextLogical++;
  header.tag = ' ';

  // The header goes in front of the text once its length is known; the
  // whole message is then written at once (MessageSink).
  std::vector<char> ownBody;
  MessageSink sink(messages, text.body ? text.body : &ownBody);
  size_t prefixLength = std::strlen(prefix);
  sink.Write(prefix, prefixLength);
  long copied = 0;
  bool readWhole = CopyText(text, sink, &copied);
  long length = static_cast<long>(prefixLength) + copied;

  long blocks = length / 128 + 1 + (length % 128 != 0 ? 1 : 0);
  door.packet.nextBlock += static_cast<uint32_t>(blocks);
  char blockText[24];
  LeftJustified(blockText, sizeof(blockText), blocks, 6);
  CopyBounded(header.blocks, blockText, kQwkBlocksWidth);
  uint8_t block[kQwkBlockSize] = {};
  QwkPackHeader(header, block);
  sink.Finish(block, length % 128 != 0 ? static_cast<size_t>(128 - length % 128) : 0);
  ++door.packet.messageCount;
  return readWhole;
}

long CopyStoredText(const uint8_t* bytes, size_t length, FILE* messages) {
  // The copy alone, without the header block and the padding around it.
  std::vector<char> memory;
  MessageSink sink(messages, &memory, false);
  StoredText text{bytes, length, nullptr, nullptr, 0, nullptr};
  long written = 0;
  CopyText(text, sink, &written);
  sink.Finish(nullptr, 0);
  return written;
}

}  // namespace qwk
