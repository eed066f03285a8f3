// A caller's offline settings, as the board keeps them: the QWKE options
// (toreader.ext in packets, long conference names, the caller's own echo
// messages), the packet limits, and the host conferences the caller left
// from the reader. They live in board.db's table caller_offline, apart
// from the callers table (a board made before them opens as it was, and a
// caller without a row has the defaults), and reach the door through the
// caller record: log-on copies them in, log-off takes back what the door
// changes (the conferences left).
//
// A limit not set for the caller is the board's (board settings
// "area-limit" and "packet-limit"); 0 is no limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qwk::board {

class Board;
class Options;

struct OfflineSettings {
  uint8_t options = 0;                  // kOption* bits of platform/caller_record.h
  std::optional<uint32_t> areaLimit;    // unset: the board's
  std::optional<uint32_t> packetLimit;  // unset: the board's
  uint64_t leftMask = 0;
};

constexpr uint32_t kMaxAreaLimit = 65535;

OfflineSettings LoadOfflineSettings(Board& board, const std::string& name);
bool SaveOfflineSettings(Board& board, const std::string& name, const OfflineSettings& settings, std::string* error);

// The board's default limits (0: none).
uint32_t BoardAreaLimit(Board& board);
uint32_t BoardPacketLimit(Board& board);

// Log-on: the caller's settings (the board's limits where the caller has
// none) into the caller record. Log-off: the conferences left, back.
void FillOfflineSettings(Board& board, const std::string& name, uint8_t* callerRecord);
bool TakeBackOfflineSettings(Board& board, const std::string& name, const uint8_t* callerRecord, std::string* error);

// The options of 'mirlow user set' that change them: --qwke, --long-names,
// --own-echo (on|off), --area-limit, --packet-limit (N, 0 none, or
// default). ApplyOfflineOptions stores those given (and says what the
// caller has then), setting *any when one was; 0, or the exit code of a
// refused value.
std::vector<std::string> OfflineOptionNames();
int ApplyOfflineOptions(Board& board, const Options& options, const std::string& name, bool* any);

}  // namespace qwk::board
