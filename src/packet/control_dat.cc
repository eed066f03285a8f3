#include "packet/control_dat.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "areas/loaded_network.h"
#include "areas/subscriptions.h"
#include "host/host.h"
#include "packet/packet_state.h"
#include "packet/conference_numbers.h"
#include "packet/packet_names.h"
#include "platform/caller_record.h"
#include "platform/whole_file.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr size_t kPairNameWidth = 13;
// A long name is kept whole up to what a reader's line holds.
constexpr size_t kLongNameWidth = 79;

void AppendPair(std::string& pairs, unsigned number, const char* name, size_t width) {
  pairs += std::to_string(number);
  pairs += '\n';
  pairs.append(name, strnlen(name, width));
  pairs += '\n';
}

// One conference of the listing: its line of toreader.ext.
void AppendArea(std::string& areas, unsigned number, bool subscribed, const char* nature) {
  areas += StringPrintf("AREA %u %s%s\n", number, subscribed ? "a" : "", nature);
}

// A text file: CR LF line ends.
std::string WithCrLf(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

}  // namespace

Status WriteControlDat(Dos& dos, Host& host, const ControlTemplate& control, const NetworkTable& networks,
                       uint16_t localConferenceCount, const CollectedAreaTags& collectedTags, uint16_t messageCount,
                       bool* toReader) {
  if (toReader) *toReader = false;
  // The conference pairs come first, so that line 11 can count them: the
  // networks are loaded here, and what loads now is what the packet lists.
  // toreader.ext is written from the same listing, so that it never names
  // a conference control.dat does not list.
  std::string pairs, areas;
  unsigned pairCount = 1;
  const CallerRecord caller(host.Caller());
  const bool qwke = caller.Qwke();
  const size_t width = caller.LongConferenceNames() ? kLongNameWidth : kPairNameWidth;
  AppendPair(pairs, 0, "Private Email", width);
  AppendArea(areas, 0, true, "PL");
  for (unsigned n = 0; n < kConferenceCount; ++n) {
    char name[kConferenceEntrySize];
    if (host.ConferenceName(n, name)[0] != '\0' && caller.MayRead(n)) {
      AppendPair(pairs, QwkNumberOfHostConference(n), name, width);
      AppendArea(areas, QwkNumberOfHostConference(n), !caller.Excludes(n) && !caller.Left(n), "OL");
      ++pairCount;
    }
  }
  // One network's files at a time, on the heap (they are large).
  auto loadedNetwork = std::make_unique<LoadedNetwork>();
  for (int i = 0; i < networks.networkCount; ++i) {
    const NetworkEntry& network = networks.entries[i];
    // The network's count is the one start-up gave it (0 when it never
    // loaded), whatever its list holds now: the numbers of the networks
    // after it stay those of the messages collected. A list that does not
    // load now, or holds another count of areas, does not name them; they
    // are named as the collection found them.
    bool loaded = ReadNetworkFiles(dos, host, network.directory, true, loadedNetwork.get()) == NetworkRead::Read &&
                  loadedNetwork->areas.count == network.areaCount;
    // Its areas are named as they load now, else as the collection found
    // them, else (start-up counted them, nothing read them since) by the
    // network's name and the area's place: every number of the scheme is
    // listed, so that line 11 is the packet's highest conference and a
    // reader taking that many pairs finds each one.
    const std::vector<std::string>& collected = collectedTags.tags[i];
    const bool named = loaded || collected.size() == static_cast<size_t>(network.areaCount);
    // Which areas the caller takes: known only from a network that loads.
    const bool subscriptions =
        qwke && loaded && LoadUserAreas(host, loadedNetwork->directory, &loadedNetwork->userAreas) == 1;
    for (int j = 0; j < network.areaCount; ++j) {
      int32_t number = QwkNumberOfNetworkArea(networks, localConferenceCount, i, j);
      if (number < 0) break;
      std::string standIn;
      if (!named) {
        std::string place = " " + std::to_string(j + 1);
        const char* what = network.name[0] != '\0' ? network.name : "Area";
        standIn = std::string(what, strnlen(what, kPairNameWidth - place.size())) + place;
      }
      const char* tag = loaded ? loadedNetwork->areas.entries[j].tag : named ? collected[j].c_str() : standIn.c_str();
      AppendPair(pairs, static_cast<unsigned>(number), tag, width);
      if (qwke) {
        bool allowed = !loaded || AreaAccessAllowed(dos, host, loadedNetwork->areas, j) == 1;
        int slot = subscriptions ? FindAreaSlot(loadedNetwork->userAreas, tag, nullptr) : -1;
        bool subscribed = allowed && slot >= 0 && loadedNetwork->userAreas.Subscribed(slot);
        std::string nature = EqualNoCase(tag, kNetmailTag) ? "PN" : "XE";
        if (!allowed) nature += 'R';
        AppendArea(areas, static_cast<unsigned>(number), subscribed, nature.c_str());
      }
      ++pairCount;
    }
  }

  const ControlTemplate& t = control;
  std::string text = StringPrintf("%s\n%s\n%s\n%s,%s\n%s,%s\n", t.bbsName, t.bbsPlace, t.bbsPhone, t.sysopName,
                                  t.sysopSecondName, t.bbsNumber, t.bbsId);
  struct tm now = dos.LocalNow();
  text += StringPrintf("%02d-%02d-%04d,%02d:%02d:%02d\n", now.tm_mon + 1, now.tm_mday, now.tm_year + 1900,
                       now.tm_hour, now.tm_min, now.tm_sec);
  std::string name = caller.name();
  AsciiUpperInPlace(name.data());
  text += StringPrintf("%s\n\n0\n%u\n%u\n", name.c_str(), static_cast<unsigned>(messageCount), pairCount - 1);
  text += pairs;
  for (const char* shown : {kHelloName, kWelcomeName, kGoodbyeName}) text += ShownName(shown) + "\n";
  // control.dat is also the template of the board's identity that start-up
  // reads: it is replaced whole, never cut short by a full disk or a kill.
  if (!WriteWholeFile(dos, DosName(kControlName), WithCrLf(text)).ok()) {
    return Status::Ended(StringPrintf("Cannot open %s\r", kControlName));
  }
  if (!qwke) {
    dos.Remove(DosName(kToReaderName));
    return Status::OK();
  }
  if (WriteWholeFile(dos, DosName(kToReaderName), WithCrLf(areas)).ok()) {
    if (toReader) *toReader = true;
    return Status::OK();
  }
  // Without it the packet is a plain QWK packet: the caller can still read
  // it, and choose areas by control messages.
  PrintFormatted(host, "Cannot write %s; the packet goes without it.\r", kToReaderName);
  dos.Remove(DosName(kToReaderName));
  return Status::OK();
}

}  // namespace qwk
