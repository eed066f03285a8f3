// The download driver (see download_packet.h).
#include "download/download_packet.h"

#include <cstdio>
#include <memory>
#include <string>

#include "areas/subscriptions.h"
#include "context/network_loading.h"
#include "download/bulletins.h"
#include "download/control_files.h"
#include "download/host_mail.h"
#include "download/network_collection.h"
#include "download/new_files.h"
#include "download/packet_members.h"
#include "exchange/packaging.h"
#include "exchange/transfer.h"
#include "packet/messages_file.h"
#include "packet/packet_names.h"
#include "pointers/high_pointers.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk {

namespace {

constexpr int16_t kKindAnswerLength = 6;
constexpr int16_t kRetryAnswerLength = 20;

Status AskYes(Door& door, const char* question, bool* yes) {
  PrintText(door.host, question);
  char answer[kKindAnswerLength + 1] = {};
  Status read = ReadLineTimed(door.host, answer, kKindAnswerLength, kDownloadAnswerTimeout);
  *yes = read.ok() && (answer[0] == 'y' || answer[0] == 'Y');
  return read.IsEnded() ? read : Status::OK();
}

Status CollectNetworks(Door& door, FILE* messages) {
  uint16_t base = 0;
  for (int i = 0; i < door.networks.networkCount; ++i) {
    NetworkEntry& network = door.networks.entries[i];
    // Every network is loaded, selected or not: its area count fixes the
    // conference numbers of the networks after it. One that does not load
    // now, or loads with another count of areas, keeps the count it had,
    // and nothing of it is collected: its areas are not taken as removed
    // and the caller's place in them stays.
    std::unique_ptr<LoadedNetwork> loaded;
    ReloadNetwork(door, i, &loaded).IgnoreError();  // told of below, for a selected network
    std::vector<std::string>& tags = door.collectedTags.tags[i];
    tags.clear();
    for (int j = 0; loaded && j < loaded->areas.count; ++j) tags.emplace_back(loaded->areas.entries[j].tag);
    if (!loaded && network.selected) {
      PrintFormatted(door.host, "%s could not be read; its messages are not in this packet.\r", network.name);
      LogEvent(door.host, "network %s could not be loaded for a download", network.name);
    }
    if (loaded && network.selected && network.areaCount > 0) {
      PrintFormatted(door.host, "Checking Network Access %s\r", network.name);
      std::vector<DroppedArea> dropped;
      // The download goes on from the record in memory, freed all the same
      // when it could not be saved: the caller loses nothing by it, and the
      // areas are dropped again at the next download.
      DropRemovedAreas(door.host, *loaded, &dropped).IgnoreError();
      for (const DroppedArea& area : dropped) {
        PrintFormatted(door.host, "Sysop Removed %d: %s\r", area.slot, area.tag.c_str());
      }
      QWK_RETURN_IF_ENDED(CollectNetwork(door, *loaded, messages, base));
      KeepCollectedAreas(door, i, loaded->userAreas);
    }
    base = static_cast<uint16_t>(base + network.areaCount);
  }
  return Status::OK();
}

Status AddIndexMembers(Door& door) {
  Dos& dos = door.dos();
  for (const DosDirEntry& entry : dos.Find(DosName(kIndexPattern))) {
    if (entry.directory || EqualNoCase(entry.name.c_str(), kPersonalIndexFile)) continue;
    std::string member = IndexMemberName(entry.name);
    QWK_RETURN_IF_ENDED(AddPacketMember(door, member.c_str(), 0));
  }
  DosDirEntry personal;
  if (dos.Stat(DosName(kPersonalIndexName), &personal).ok()) return AddPacketMember(door, kPersonalIndexName, 0);
  return Status::OK();
}

void RemoveMadeMembers(Door& door) {
  for (int i = 0; i < door.members.count; ++i) {
    if (door.members.keep[i] == 0) door.dos().Remove(DosName(door.members.names[i])).IgnoreError();
  }
  ClearPacketMembers(door);
}

// The sysop's own files go into the packet when there are any: the packer
// is told only of members that are there, so that its error means one it
// was given did not go in.
Status AddInstallationMember(Door& door, const char* name) {
  DosDirEntry entry;
  if (door.dos().Stat(DosName(name), &entry).ok() && !entry.directory) return AddPacketMember(door, name, 1);
  return Status::OK();
}

bool PacketExists(Door& door) {
  std::string packet = QwkPacketName(door.control.bbsId);
  DosDirEntry entry;
  return door.dos().Stat(DosName(packet), &entry).ok() && !entry.directory;
}

}  // namespace

Status DownloadPacket(Door& door) {
  Host& host = door.host;
  for (int i = 0; i < door.networks.networkCount; ++i) door.networks.entries[i].selected = 0;
  ForgetCollectedAreas(door);
  door.collectedEmail.Clear();
  LoadHighPointers(door);
  door.packet = PacketCounters{};

  bool wantEmail = false, wantPublic = false, wantBulletins = false, wantFiles = false;
  QWK_RETURN_IF_ENDED(AskYes(door, "\033[1;37mCollect new email (y/N)?\033[0m ", &wantEmail));
  QWK_RETURN_IF_ENDED(AskYes(door, "\033[1;37mCollect new public messages (y/N)?\033[0m ", &wantPublic));
  QWK_RETURN_IF_ENDED(AskYes(door, "\033[1;37mCollect new bulletins (y/N)?\033[0m ", &wantBulletins));
  QWK_RETURN_IF_ENDED(AskYes(door, "\033[1;37mCollect new File listings (y/N)?\033[0m ", &wantFiles));

  bool anyNetwork = false;
  for (int i = 0; i < door.networks.networkCount; ++i) {
    NetworkEntry& network = door.networks.entries[i];
    if (network.areaCount <= 0) continue;
    bool wanted = false;
    QWK_RETURN_IF_ENDED(AskNetwork(door, network, &wanted));
    if (wanted) {
      network.selected = 1;
      anyNetwork = true;
    }
  }
  if (!anyNetwork && !wantEmail && !wantPublic && !wantBulletins && !wantFiles) return Status::OK();

  // Index files left by a download that was cut off (a hang-up ends the
  // door before its members are removed) would give this packet entries
  // pointing into another messages.dat.
  for (const DosDirEntry& entry : door.dos().Find(DosName(kIndexPattern))) {
    if (entry.directory) continue;
    door.dos().Remove(DosName(IndexMemberName(entry.name))).IgnoreError();
  }

  MessagesStream stream;
  if (!stream.Open(door.dos(), kMessagesName)) {
    PrintFormatted(host, "Cannot open '%s'\r", kMessagesName);
    return Status::OK();
  }
  FILE* messages = stream.file();
  WriteProducerBlock(messages);
  if (wantEmail) CollectEmail(door, messages);
  if (wantPublic) CollectPublic(door, messages);
  if (door.packet.messageCount == 0) WritePlaceholder(door, messages);
  QWK_RETURN_IF_ENDED(CollectNetworks(door, messages));  // the stream closes itself
  // A messages.dat cut short (a full disk) would go out as a packet that
  // lacks mail the pointers then move past: no packet then.
  if (stream.Close() != 0) {
    PrintFormatted(host, "Cannot write '%s'\r", kMessagesName);
    PrintText(host, "\rThe mail packet could not be made. Nothing was sent; your pointers stay as they were.\r");
    ForgetCollectedAreas(door);
    return Status::OK();
  }
  QWK_RETURN_IF_ENDED(AddPacketMember(door, kMessagesName, 0));
  QWK_RETURN_IF_ENDED(AddInstallationMember(door, kDoorIdName));

  if (wantBulletins) QWK_RETURN_IF_ENDED(CollectBulletins(door));
  if (wantFiles) QWK_RETURN_IF_ENDED(CollectNewFiles(door));
  if (!door.packet.anythingNew) PrintText(host, "No new messages\r");

  PrintText(host, "Preparing CONTROL file\r");
  bool toReader = false;
  QWK_RETURN_IF_ENDED(WriteControlFiles(door, &toReader));
  QWK_RETURN_IF_ENDED(AddPacketMember(door, kControlName, 1));
  if (toReader) QWK_RETURN_IF_ENDED(AddPacketMember(door, kToReaderName, 0));
  for (const char* name : {kWelcomeName, kHelloName, kGoodbyeName}) {
    QWK_RETURN_IF_ENDED(AddInstallationMember(door, name));
  }
  QWK_RETURN_IF_ENDED(AddIndexMembers(door));
  door.pointers.packetTime = static_cast<int32_t>(door.dos().Now());

  int16_t packed = PackPacket(door);
  RemoveMadeMembers(door);
  // Without a packet there is nothing to send, and the pointers must not
  // move past mail the caller never got.
  if (packed != 0 || !PacketExists(door)) {
    PrintText(host, "\rThe mail packet could not be made. Nothing was sent; your pointers stay as they were.\r");
    ForgetCollectedAreas(door);
    return Status::OK();
  }

  bool lastTransferDone = false;
  for (;;) {
    int16_t sent = 1;
    QWK_RETURN_IF_ENDED(SendPacket(door, &sent));
    if (sent == 1) {
      ForgetCollectedAreas(door);
      return Status::OK();
    }
    lastTransferDone = sent == 0;
    PrintText(host, "If your download failed, do you want to try again (y/N)?");
    char answer[kRetryAnswerLength + 1] = {};
    Status read = ReadLineTimed(host, answer, kRetryAnswerLength, kDownloadAnswerTimeout);
    if (read.IsEnded()) return read;
    if (!read.ok() || answer[0] == '\0') {
      CopyBounded(answer, "N", kRetryAnswerLength);
    }
    if (EqualNoCase(answer, "N")) break;
  }

  // After a transfer that did not complete, the caller most likely lacks the
  // packet: only a plain yes moves the pointers past it then.
  PrintText(host, lastTransferDone ? "Set High Msg Pointers (Y/n)?" : "Set High Msg Pointers (y/N)?");
  char answer[kRetryAnswerLength + 1] = {};
  Status read = ReadLineTimed(host, answer, kRetryAnswerLength, kDownloadAnswerTimeout);
  if (read.IsEnded()) return read;
  if (!read.ok()) answer[0] = '\0';
  const bool set = lastTransferDone ? !(answer[0] == 'N' || answer[0] == 'n') : (answer[0] == 'Y' || answer[0] == 'y');
  if (!set) {
    ForgetCollectedAreas(door);
    return Status::OK();
  }
  HighPointers& p = door.pointers;
  for (int i = 0; i < kMaxNetworks; ++i) {
    p.networkFlags[i] = i < door.networks.networkCount ? door.networks.entries[i].selected : 0;
  }
  p.emailFlag = wantEmail ? 1 : 0;
  p.publicFlag = wantPublic ? 1 : 0;
  p.bulletinFlag = wantBulletins ? 1 : 0;
  p.filesFlag = wantFiles ? 1 : 0;
  SetHighPointers(door, 1);
  return Status::OK();
}

}  // namespace qwk
