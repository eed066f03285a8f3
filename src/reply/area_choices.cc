// The caller's offline choice of conferences (see area_choices.h).
#include "reply/area_choices.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "areas/highest_message.h"
#include "areas/subscriptions.h"
#include "context/door.h"
#include "context/network_loading.h"
#include "host/host.h"
#include "packet/conference_numbers.h"
#include "platform/caller_record.h"
#include "reply/shown_text.h"
#include "support/text.h"

namespace qwk {

namespace {

// Gives the verb that fits the log and refusal sentences; Start is worded as "reset" there.
const char* ChoiceWord(AreaChoice choice) {
  switch (choice) {
    case AreaChoice::Join:
      return "join";
    case AreaChoice::Leave:
      return "leave";
    case AreaChoice::Start:
      return "reset";
  }
  return "";
}

// Join and leave come down to clearing or setting bit n of the caller's left mask. The name and
// read access are checked before the choice is looked at, so an unreadable conference is refused
// for all three choices. In each refusal the first text is for the log, the second for the caller.
Status ChooseHostConference(Door& door, uint16_t n, AreaChoice choice, int32_t last) {
  Host& host = door.host;
  CallerRecord caller(host.Caller());
  char name[kConferenceEntrySize];
  if (host.ConferenceName(n, name)[0] == '\0' || !caller.MayRead(n)) {
    return Status::InvalidArgument(
        StringPrintf("offline %s of host conference %u refused: not readable", ChoiceWord(choice), static_cast<unsigned>(n)),
        StringPrintf("No access to conference %u; cannot %s it.\r", static_cast<unsigned>(n + 1), ChoiceWord(choice)));
  }
  const std::string shown = ShownText(name);
  // The one being shifted must be 64 bits wide, or an n of 32 and up would not fit the shift; n
  // itself has to stay below 64.
  uint64_t bit = uint64_t{1} << n;
  switch (choice) {
    case AreaChoice::Join:
      // Exclusion is tested before the left bit, so an excluded conference is refused even when
      // the caller never left it.
      if (caller.Excludes(n)) {
        return Status::InvalidArgument(
            StringPrintf("offline join of host conference %u (%s) refused: excluded by the sysop", static_cast<unsigned>(n), name),
            StringPrintf("%s is closed to you by the Sysop; not joined.\r", shown.c_str()));
      }
      // Told before the test for an unchanged mask, so a caller who has already joined still
      // learns that the requested count had no effect.
      if (last >= 0) {
        PrintFormatted(host, "%s: host conferences share one pointer; it is not moved.\r", shown.c_str());
      }
      if (!caller.Left(n)) return Status::OK();
      caller.SetLeftMask(caller.leftMask() & ~bit);
      PrintFormatted(host, "Joined %s\r", shown.c_str());
      LogEvent(host, "joined host conference %u (%s) offline", static_cast<unsigned>(n), name);
      return Status::OK();
    case AreaChoice::Leave:
      // An excluded conference counts as already left: the bit is not set for it, and nothing is
      // shown.
      if (caller.Left(n) || caller.Excludes(n)) return Status::OK();
      caller.SetLeftMask(caller.leftMask() | bit);
      PrintFormatted(host, "Left %s\r", shown.c_str());
      LogEvent(host, "left host conference %u (%s) offline", static_cast<unsigned>(n), name);
      return Status::OK();
    case AreaChoice::Start:
      return Status::InvalidArgument(
          StringPrintf("offline reset of host conference %u (%s) not done: one pointer for all", static_cast<unsigned>(n), name),
          StringPrintf("%s: host conferences share one pointer; it is not moved.\r", shown.c_str()));
  }
  return Status::InvalidArgument("offline choice not known");
}

Status ChooseEchoArea(Door& door, const ConferenceTarget& target, AreaChoice choice, int32_t last) {
  Host& host = door.host;
  const NetworkEntry& network = door.networks.entries[target.network];
  // network refers into the door's own table, so the count is copied before the reload to be
  // compared with the fresh list.
  int16_t counted = network.areaCount;
  // The numbers the caller saw are counted from the lists as they were at
  // start-up: a list that changed since could make one name another area.
  std::unique_ptr<LoadedNetwork> loaded;
  Status reloaded = ReloadNetwork(door, target.network, &loaded);
  // loaded is looked into only after the reload succeeded; the order of these tests matters. The
  // last one keeps target.area inside the list that is indexed next.
  if (!reloaded.ok() || loaded->areas.count != counted || target.area >= loaded->areas.count) {
    return Status::IOError(
        StringPrintf("offline %s of an area of %s not done: the network could not be loaded", ChoiceWord(choice), network.name),
        StringPrintf("%s cannot be read now; your choice for it waits for your next upload.\r", network.name));
  }
  const AreaEntry& area = loaded->areas.entries[target.area];
  const std::string tag = ShownText(area.tag);
  // Asked for every choice, leaving included, and before the record is touched.
  if (AreaAccessAllowed(door.dos(), host, loaded->areas, target.area) != 1) {
    return Status::InvalidArgument(
        StringPrintf("offline %s of %s refused: its access list does not name the caller", ChoiceWord(choice), area.tag),
        StringPrintf("Denied access to %s. Contact Sysop.\r", tag.c_str()));
  }
  UserAreaRecord& record = loaded->userAreas;
  int slot = FindAreaSlot(record, area.tag, nullptr);
  if (choice == AreaChoice::Leave) {
    if (slot < 0 || !record.Subscribed(slot)) return Status::OK();
    // Only the subscription flag is cleared; this code leaves the slot's last-read number alone,
    // so a later plain join does not set a new place.
    record.SetSubscribed(slot, false);
  } else {
    // A negative slot means the record has none for this tag yet; one is obtained here because the
    // calls below index by it.
    if (slot < 0) slot = SlotForArea(record, area.tag);
    bool joins = !record.Subscribed(slot);
    // Joining an area already taken, with no count given, ends here without a save, a message or a
    // log entry.
    if (choice == AreaChoice::Join && !joins && last < 0) return Status::OK();
    // Start does not subscribe: on an area not taken it moves the last-read number only.
    if (choice == AreaChoice::Join) record.SetSubscribed(slot, true);
    if (choice == AreaChoice::Start || last >= 0) {
      std::vector<RemovedNullMessage> removed;
      uint16_t top = FindHighestMessage(door.dos(), area.directory, &removed);
      TellNullMessagesRemoved(host, removed);
      // The last-read number is the one just before the first message wanted. With top 250, a last
      // of 20 gives 230, so 231 to 250 follow; a last of 0 gives 250, so only newer ones do; a
      // last of 300 or a negative one gives 0, the whole area. Testing for a negative first keeps
      // the unsigned comparison and the subtraction in range.
      uint16_t from = last < 0 || static_cast<uint32_t>(last) >= top ? 0 : static_cast<uint16_t>(top - last);
      record.SetLastRead(slot, from);
    }
  }
  // Changes so far are in memory only. Success is shown and logged after the save, so a failed one
  // never reads as done.
  if (!SaveUserAreas(host, loaded->directory, &record)) {
    return Status::IOError(StringPrintf("offline %s of %s could not be stored", ChoiceWord(choice), area.tag),
                           StringPrintf("Your choice for %s could not be stored. Contact Sysop.\r", tag.c_str()));
  }
  switch (choice) {
    case AreaChoice::Join:
      PrintFormatted(host, "Joined %s\r", tag.c_str());
      break;
    case AreaChoice::Leave:
      PrintFormatted(host, "Left %s\r", tag.c_str());
      break;
    case AreaChoice::Start:
      // Start has nothing to say yet, as its line depends on last and is chosen below.
      break;
  }
  if (choice != AreaChoice::Leave && last >= 0) {
    PrintFormatted(host, "%s: the last %ld messages come next time.\r", tag.c_str(), static_cast<long>(last));
  } else if (choice == AreaChoice::Start) {
    PrintFormatted(host, "%s: from the first message next time.\r", tag.c_str());
  }
  // The formatted count is a temporary string that lives until the whole call ends, so its c_str()
  // is still valid inside LogEvent.
  LogEvent(host, "%s %s offline%s", choice == AreaChoice::Join ? "joined" : choice == AreaChoice::Leave ? "left" : "reset",
           area.tag, last >= 0 && choice != AreaChoice::Leave ? StringPrintf(", the last %ld next", static_cast<long>(last)).c_str() : "");
  return Status::OK();
}

}  // namespace

// Turns the packet's conference number into a target and hands it to the handler for its kind.
// Email is settled here: a join succeeds silently, while leaving and resetting are both refused.
Status ChooseArea(Door& door, uint16_t conference, AreaChoice choice, int32_t last) {
  ConferenceTarget target = ConferenceForNumber(door.networks, door.localConferenceCount, conference);
  switch (target.kind) {
    case ConferenceKind::Email:
      if (choice == AreaChoice::Join) return Status::OK();
      return Status::InvalidArgument("", "Private email is always in your packet.\r");
    case ConferenceKind::HostConference:
      return ChooseHostConference(door, target.hostConference, choice, last);
    case ConferenceKind::NetworkArea:
      return ChooseEchoArea(door, target, choice, last);
    case ConferenceKind::None:
      break;
  }
  return Status::NotFound("", StringPrintf("No conference %u.\r", static_cast<unsigned>(conference)));
}

// Tries a number first, then the host conference names, then the tags of each network, and the
// first match wins. Access is not checked here; ChooseArea does that for the number returned.
int32_t ConferenceNamed(Door& door, const std::string& name) {
  if (name.empty()) return -1;
  // Up to five digits are taken as a number only: if no conference has it, the answer is -1 and no
  // name is searched. A longer run of digits is looked up as a name.
  if (name.size() <= 5 && name.find_first_not_of("0123456789") == std::string::npos) {
    long n = std::strtol(name.c_str(), nullptr, 10);
    // Five digits reach 99999, so the limit is tested before the cast; otherwise 65537 would wrap
    // to conference 1.
    if (n <= 0xFFFF && ConferenceForNumber(door.networks, door.localConferenceCount, static_cast<uint16_t>(n)).kind !=
                           ConferenceKind::None) {
      return static_cast<int32_t>(n);
    }
    return -1;
  }
  for (unsigned n = 0; n < kConferenceCount; ++n) {
    char conference[kConferenceEntrySize];
    if (door.host.ConferenceName(n, conference)[0] != '\0' && EqualNoCase(conference, name.c_str())) {
      return QwkNumberOfHostConference(n);
    }
  }
  for (int i = 0; i < door.networks.networkCount; ++i) {
    std::unique_ptr<LoadedNetwork> loaded;
    // A network that cannot be loaded is passed over, so its tags are not found but later networks
    // are still searched.
    if (!ReloadNetwork(door, i, &loaded).ok()) continue;
    for (int j = 0; j < loaded->areas.count; ++j) {
      if (EqualNoCase(loaded->areas.entries[j].tag, name.c_str())) {
        return QwkNumberOfNetworkArea(door.networks, door.localConferenceCount, i, j);
      }
    }
  }
  return -1;
}

}  // namespace qwk
