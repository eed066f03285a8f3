// Collecting a network's echo mail (see network_collection.h).
#include "download/network_collection.h"

#include <cstring>
#include <functional>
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

// A typed "q" stops the area; a hang-up ends the door; anything else that
// waits in the input queue is dropped.
bool CallerStopped(Door& door) {
  Host& host = door.host;
  if (!QueuePending(host, host.session.inputQueue)) return false;
  int16_t n = QueueReceive(host, host.session.inputQueue, host.message, kTerminalReceiveCapacity);
  uint16_t type = DecodeFixed16(host.message);
  if (type == kMsgHangUp) EndDoor(host, 0);
  if (type != kMsgText || DecodeFixed16(host.message + 2) == 0) return false;
  size_t textBytes = n > static_cast<int16_t>(kTerminalTextOffset) ? n - kTerminalTextOffset : 0;
  const char* text = reinterpret_cast<const char*>(host.message + kTerminalTextOffset);
  return strnlen(text, textBytes) == 1 && AsciiLower(text[0]) == 'q';
}

// Upper-cased (letters a-z), cut and padded with blanks to 25 characters.
void NameField(const char* text, bool upper, char* out /*26 bytes*/) {
  size_t n = strnlen(text, kQwkToWidth);
  for (size_t i = 0; i < kQwkToWidth; ++i) out[i] = i < n ? (upper ? AsciiUpper(text[i]) : text[i]) : ' ';
  out[kQwkToWidth] = '\0';
}

// Where a copied text goes: straight into a stream, or into a message body
// kept in memory up to kBodyInMemory bytes (so that its header can be
// written in front of it without seeking back), then streamed.
class TextSink {
 public:
  explicit TextSink(FILE* out, bool buffered) : out_(out), buffered_(buffered) {}
  void Write(const char* bytes, size_t n) {
    if (buffered_ && body_.size() + n <= kBodyInMemory) {
      body_.append(bytes, n);
      return;
    }
    if (buffered_) Spill();
    std::fwrite(bytes, 1, n, out_);
  }
  // The body still in memory ("" once streamed) and whether it spilled.
  const std::string& body() const { return body_; }
  bool spilled() const { return spilled_; }
  void SetSpill(std::function<void()> spill) { onSpill_ = std::move(spill); }

 private:
  void Spill() {
    buffered_ = false;
    spilled_ = true;
    if (onSpill_) onSpill_();
    std::fwrite(body_.data(), 1, body_.size(), out_);
    body_.clear();
  }
  static constexpr size_t kBodyInMemory = 64 * 1024;
  FILE* out_;
  bool buffered_;
  bool spilled_ = false;
  std::string body_;
  std::function<void()> onSpill_;
};

// Writes the line's characters up to its first NUL; returns the count.
long WriteLine(const char* line, int length, TextSink& out) {
  size_t n = strnlen(line, static_cast<size_t>(length));
  if (n > 0) out.Write(line, n);
  return static_cast<long>(n);
}

long CopyText(FILE* stored, TextSink& out) {
  // Room for a full line plus the line end.
  char line[kLineCapacity + 4];
  int length = 0;
  long written = 0;
  uint8_t chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), stored)) > 0) {
    for (size_t k = 0; k < got; ++k) {
      uint8_t byte = chunk[k];
      if (byte == kSoftReturn || byte == '\n') continue;
      if (byte == '\r') {
        line[length++] = static_cast<char>(kQwkLineEnd);
        written += WriteLine(line, length, out);
        length = 0;
        continue;
      }
      const bool kludge = byte == kKludgeMark;
      line[length++] = kludge ? '^' : static_cast<char>(byte);
      // The break is looked for after ordinary bytes only.
      if (length < kLineWidth || (kludge && length < kLineCapacity)) continue;
      int blank = -1;
      for (int i = length - 1; i >= 1; --i) {
        if (line[i] == ' ') {
          blank = i;
          break;
        }
      }
      if (blank < 0) {
        written += WriteLine(line, length, out);
        length = 0;
        continue;
      }
      line[blank] = static_cast<char>(kQwkLineEnd);
      written += WriteLine(line, blank + 1, out);
      int rest = length - blank - 1;
      std::memmove(line, line + blank + 1, static_cast<size_t>(rest));
      length = rest;
    }
  }
  if (length > 0) written += WriteLine(line, length, out);
  return written;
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
  for (const DosDirEntry& e : door.dos().Find(pattern.c_str())) {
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

int16_t AskNetwork(Door& door, NetworkEntry network) {
  UserAreaRecord record;
  if (LoadUserAreas(door.host, network.directory, &record) == 0 || record.Stamp() == 0) return 0;
  PrintFormatted(door.host, "\033[1;37mCollect new %s messages? (y/N)", network.name);
  char answer[kNetworkAnswerLength + 1] = {};
  if (ReadLineTimed(door.host, answer, kNetworkAnswerLength, kNetworkAnswerTimeout) < 0) answer[0] = '\0';
  return AsciiUpper(answer[0]) == 'Y' ? 1 : 0;
}

int16_t CollectNetwork(Door& door, LoadedNetwork& network, FILE* messages, uint16_t base) {
  AreaTable& areas = network.areas;
  for (int i = 0; i < areas.count; ++i) {
    if (AreaAccessAllowed(door.dos(), door.host, areas, i) == 0) continue;
    int slot = SlotForArea(network.userAreas, areas.entries[i].tag);
    if (slot < 0 || !network.userAreas.Subscribed(slot)) continue;
    PrintFormatted(door.host, "Area: %s ", areas.entries[i].tag);
    CollectArea(door, network, i, slot, messages, base);
    PrintText(door.host, "\r");
  }
  return areas.count;
}

uint16_t AreaTopNumber(Door& door, const AreaEntry& area) {
  uint16_t mark = 0;
  if (ReadHighWaterMark(door.dos(), door.host, area, kDoorMark, &mark) != 0) {
    mark = FindHighestMessage(door.dos(), door.host, area.directory);
    if (mark != 0) WriteHighWaterMark(door.dos(), door.host, mark, area, kDoorMark);
  }
  uint16_t other = 0;
  if (ReadHighWaterMark(door.dos(), door.host, area, kProcessorMark, &other) != 0) other = 0;
  // Marks are message numbers, 1 to 65535, compared as such.
  const uint16_t m = mark, o = other;
  if (o > m) {
    WriteHighWaterMark(door.dos(), door.host, other, area, kDoorMark);
    return o;
  }
  if (o == 0 && m == 0) {
    WriteHighWaterMark(door.dos(), door.host, 1, area, kProcessorMark);
    WriteHighWaterMark(door.dos(), door.host, 1, area, kDoorMark);
    return 1;
  }
  if (o == 0) {
    // The tosser's mark is made from the door's, but never at or above a
    // post of the door's that the tosser has still to export: its scan
    // starts above the mark and would pass such a post for good.
    uint16_t processorMark = ProcessorMarkBelowUnsent(door.dos(), area.directory, mark);
    WriteHighWaterMark(door.dos(), door.host, processorMark, area, kProcessorMark);
    return m;
  }
  return m;
}

void CollectArea(Door& door, LoadedNetwork& network, int index, int slot, FILE* messages, uint16_t base) {
  AreaEntry& area = network.areas.entries[index];
  DoorDate now;
  DoorDateNow(door.dos(), now);
  char nowDate[16], nowTime[16];
  std::snprintf(nowDate, sizeof(nowDate), "%02d-%02d-%02d", now.month, now.day, now.year % 100);
  std::snprintf(nowTime, sizeof(nowTime), "%02d:%02d", now.hour, now.minute);

  area.topNumber = AreaTopNumber(door, area);
  const uint16_t conference = static_cast<uint16_t>(door.localConferenceCount + base + index);
  const CallerNames names = NamesOf(door);
  const char prefix[2] = {static_cast<char>(kQwkLineEnd), '\0'};

  // The area's index entries, written once the area is read (at most one
  // per message number, 5 bytes each).
  std::vector<uint32_t> indexed, personal;
  char readBuffer[16384];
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
  for (int32_t n = first; n <= area.topNumber; ++n) {
    if (CallerStopped(door)) break;
    if (n % kProgressStep == 0) PrintText(door.host, ".");
    std::string path = StringPrintf("%s\\%d.MSG", area.directory, static_cast<int>(n));
    // A message file is read only as itself: a link under a message's name
    // (to a file anywhere on the machine) is not followed.
    int error = kDosOk;
    FILE* stored = OpenDataFile(door.dos(), door.host, path.c_str(), "rbn", DosShare::DenyWrite, &error);
    if (!stored) {
      if (!door.dos().Stat(path.c_str(), nullptr)) continue;  // a gap in the numbers
      if (error == kDosNotAFile) {
        // There, but no regular file of its own (a link, a FIFO, a
        // directory): damaged, and passed over for good.
        LogEvent(door.host, "message %s skipped: not a regular file", path.c_str());
        continue;
      }
      lastRead = StopAtUnreadable(door, area, path, n);
      break;
    }
    // A buffer of the collection's own: no allocation and no size query
    // per message file.
    std::setvbuf(stored, readBuffer, _IOFBF, sizeof(readBuffer));
    uint8_t bytes[kStoredHeaderSize];
    // A file shorter than its header holds no message; one that fails to
    // read (a failing disk) is there, and is kept for a later download.
    if (std::fread(bytes, 1, kStoredHeaderSize, stored) != kStoredHeaderSize) {
      bool failed = std::ferror(stored) != 0;
      std::fclose(stored);
      if (failed) {
        lastRead = StopAtUnreadable(door, area, path, n);
        break;
      }
      LogEvent(door.host, "message %s skipped: shorter than its header", path.c_str());
      continue;
    }
    StoredMessage header;
    DecodeStoredHeader(bytes, &header);
    // The caller's limits: the rest of the area comes in the next packet,
    // the pointer stays before it.
    if (LimitReached(door, packedHere)) {
      std::fclose(stored);
      lastRead = static_cast<uint16_t>(n - 1);
      limitedAt = n;
      break;
    }
    // A caller who asked to be spared them does not get back what the
    // caller posted; the pointer passes them all the same.
    if (!names.ownMessages && IsCaller(names, header.from)) {
      std::fclose(stored);
      continue;
    }
    if (IsCaller(names, header.to)) personal.push_back(door.packet.nextBlock);
    if ((header.attribute & kAttrPrivate) != 0 && !names.othersPrivate && !IsCaller(names, header.to) &&
        !IsCaller(names, header.from)) {
      std::fclose(stored);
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
      std::snprintf(dateText, sizeof(dateText), "%02d-%02d-%02d", own.month, own.day, own.year % 100);
      std::snprintf(timeText, sizeof(timeText), "%02d:%02d", own.hour, own.minute);
    } else {
      std::memcpy(dateText, nowDate, sizeof(dateText));
      std::memcpy(timeText, nowTime, sizeof(timeText));
    }
    // Fields longer than the header holds go whole at the top of the text.
    const std::string lead = LongFieldLines(header.from, header.to, header.subject, static_cast<char>(kQwkLineEnd)) + prefix;
    WriteNetworkMessage(door, messages, stored, ' ', static_cast<uint16_t>(n), dateText, timeText, header.to,
                        header.from, header.subject, 0, conference, lead.c_str());
    // A text cut short by a failing read went into the packet as far as it
    // was read: the whole message comes again next time.
    bool readWhole = std::ferror(stored) == 0;
    std::fclose(stored);
    if (!readWhole) {
      lastRead = StopAtUnreadable(door, area, path, n);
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
}

void WriteNetworkMessage(Door& door, FILE* messages, FILE* stored, char status, uint16_t number,
                         const char* dateText, const char* timeText, const char* to, const char* from,
                         const char* subject, int16_t reference, uint16_t conference,
                         const char* prefix) {
  QwkHeader header;
  header.status = status;
  std::snprintf(header.number, sizeof(header.number), "%-7u", static_cast<unsigned>(number));
  CopyBounded(header.date, dateText, kQwkDateWidth);
  CopyBounded(header.time, timeText, kQwkTimeWidth);
  NameField(to, true, header.to);
  NameField(from, true, header.from);
  NameField(subject, false, header.subject);
  std::memset(header.password, ' ', kQwkPasswordWidth);
  std::snprintf(header.reference, sizeof(header.reference), "%-8d", reference);
  header.active = kQwkActive;
  header.conference = conference;
  header.logicalNumber = door.packet.nextLogical++;
  header.tag = ' ';

  // The body is kept in memory while it is small, so that the header goes
  // in front of it in one write; a longer one is streamed behind a
  // placeholder header that is filled in afterwards.
  long headerAt = -1;
  uint8_t block[kQwkBlockSize] = {};
  TextSink sink(messages, true);
  sink.SetSpill([&] {
    headerAt = std::ftell(messages);
    std::fwrite(block, 1, kQwkBlockSize, messages);
  });
  size_t prefixLength = std::strlen(prefix);
  sink.Write(prefix, prefixLength);
  long length = static_cast<long>(prefixLength) + CopyText(stored, sink);

  long blocks = length / 128 + 1 + (length % 128 != 0 ? 1 : 0);
  door.packet.nextBlock += static_cast<uint32_t>(blocks);
  char blockText[24];
  std::snprintf(blockText, sizeof(blockText), "%-6ld", blocks);
  CopyBounded(header.blocks, blockText, kQwkBlocksWidth);
  QwkPackHeader(header, block);
  if (sink.spilled()) {
    long end = std::ftell(messages);
    std::fseek(messages, headerAt, SEEK_SET);
    std::fwrite(block, 1, kQwkBlockSize, messages);
    std::fseek(messages, end, SEEK_SET);
  } else {
    std::fwrite(block, 1, kQwkBlockSize, messages);
    std::fwrite(sink.body().data(), 1, sink.body().size(), messages);
  }
  if (length % 128 != 0) {
    char padding[kQwkBlockSize];
    size_t n = static_cast<size_t>(128 - length % 128);
    std::memset(padding, ' ', n);
    padding[0] = static_cast<char>(kQwkLineEnd);
    std::fwrite(padding, 1, n, messages);
  }
  ++door.packet.messageCount;
}

long CopyStoredText(FILE* stored, FILE* messages) {
  TextSink sink(messages, false);
  return CopyText(stored, sink);
}

}  // namespace qwk
