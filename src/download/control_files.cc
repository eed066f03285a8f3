// What control.dat and toreader.ext list (see control_files.h).
#include "download/control_files.h"

#include <cstring>
#include <memory>
#include <string>

#include "areas/loaded_network.h"
#include "areas/subscriptions.h"
#include "context/network_loading.h"
#include "host/host.h"
#include "packet/conference_numbers.h"
#include "packet/control_dat.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "platform/whole_file.h"
#include "support/text.h"

namespace qwk {

namespace {

// Every conference the packet lists, in order, with what toreader.ext says
// of it. The networks are loaded here: what loads now is what the packet
// lists.
void ListConferences(Door& door, const CallerRecord& caller, ControlDat* dat) {
  Dos& dos = door.dos();
  Host& host = door.host;
  const NetworkTable& networks = door.networks;
  const bool qwke = caller.Qwke();
  std::vector<ControlConference>& list = dat->conferences;
  list.push_back({0, "Private Email", true, "PL"});
  for (unsigned n = 0; n < kConferenceCount; ++n) {
    char name[kConferenceEntrySize];
    if (host.ConferenceName(n, name)[0] != '\0' && caller.MayRead(n)) {
      list.push_back({QwkNumberOfHostConference(n), name, !caller.Excludes(n) && !caller.Left(n), "OL"});
    }
  }
  for (int i = 0; i < networks.networkCount; ++i) {
    const NetworkEntry& network = networks.entries[i];
    // The network's count is the one start-up gave it (0 when it never
    // loaded), whatever its list holds now: the numbers of the networks
    // after it stay those of the messages collected. One network's files
    // at a time, on the heap (they are large).
    std::unique_ptr<LoadedNetwork> loadedNetwork;
    bool loaded = LoadNetworkFiles(door, i, &loadedNetwork).ok() && loadedNetwork->areas.count == network.areaCount;
    const std::vector<std::string>& collected = door.collectedTags.tags[i];
    const bool named = loaded || collected.size() == static_cast<size_t>(network.areaCount);
    const bool subscriptions =
        qwke && loaded && LoadUserAreas(host, loadedNetwork->directory, &loadedNetwork->userAreas).ok();
    for (int j = 0; j < network.areaCount; ++j) {
      int32_t number = QwkNumberOfNetworkArea(networks, door.localConferenceCount, i, j);
      if (number < 0) break;
      std::string tag;
      if (loaded) {
        tag = loadedNetwork->areas.entries[j].tag;
      } else if (named) {
        tag = collected[j];
      } else {
        std::string place = " " + std::to_string(j + 1);
        const char* what = network.name[0] != '\0' ? network.name : "Area";
        tag = std::string(what, strnlen(what, kControlNameWidth - place.size())) + place;
      }
      ControlConference area{static_cast<unsigned>(number), tag, false, "XE"};
      if (qwke) {
        bool allowed = !loaded || AreaAccessAllowed(dos, host, loadedNetwork->areas, j) == 1;
        int slot = subscriptions ? FindAreaSlot(loadedNetwork->userAreas, tag.c_str(), nullptr) : -1;
        area.taken = allowed && slot >= 0 && loadedNetwork->userAreas.Subscribed(slot);
        area.nature = EqualNoCase(tag.c_str(), kNetmailTag) ? "PN" : "XE";
        if (!allowed) area.nature += 'R';
      }
      list.push_back(std::move(area));
    }
  }
}

}  // namespace

Status WriteControlFiles(Door& door, bool* toReader) {
  if (toReader) *toReader = false;
  Dos& dos = door.dos();
  const CallerRecord caller(door.host.Caller());
  ControlDat dat;
  dat.identity = door.control;
  dat.callerName = caller.name();
  dat.messageCount = door.packet.messageCount;
  dat.nameWidth = caller.LongConferenceNames() ? kControlLongNameWidth : kControlNameWidth;
  ListConferences(door, caller, &dat);
  dat.written = dos.LocalNow();
  // control.dat is also the template of the board's identity that start-up
  // reads: it is replaced whole, never cut short by a full disk or a kill.
  if (!WriteWholeFile(dos, DosName(kControlName), EncodeControlDat(dat)).ok()) {
    return Status::Ended(StringPrintf("Cannot open %s\r", kControlName));
  }
  if (!caller.Qwke()) {
    dos.Remove(DosName(kToReaderName)).IgnoreError();
    return Status::OK();
  }
  if (WriteWholeFile(dos, DosName(kToReaderName), EncodeToReader(dat)).ok()) {
    if (toReader) *toReader = true;
    return Status::OK();
  }
  // Without it the packet is a plain QWK packet: the caller can still read
  // it, and choose areas by control messages.
  PrintFormatted(door.host, "Cannot write %s; the packet goes without it.\r", kToReaderName);
  dos.Remove(DosName(kToReaderName)).IgnoreError();
  return Status::OK();
}

}  // namespace qwk
