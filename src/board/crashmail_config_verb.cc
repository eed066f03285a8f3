// mirlow crashmail-config: a CrashMail configuration for a network of the
// board, that tosses into and scans out of the board's own area
// directories, as the door shares them: every echo area of AREAS.BBS as a
// *.MSG area of the board's address exported to the uplink, the netmail
// area, the high-water mark in 1.msg (MSG_HIGHWATER), a BAD area and
// CrashMail's own directories under DIR. CrashMail's lock (the settings
// file's name with ".busy") is what the network's TOSSERLOCK names, so that
// the door and 'mirlow area post' wait while a toss runs.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board/network_files.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

namespace fs = std::filesystem;

std::string AddressText(const FidoAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

// A path as CrashMail reads it: quoted; our paths never hold a quote.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

int RunCrashMailConfig(const Args& args) {
  Options o(args, {"--write"}, {"--uplink", "--dir", "--sysop"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 2 || !o.Has("--uplink")) {
    return Usage("crashmail-config needs BOARD, NETWORK and --uplink ZONE:NET/NODE");
  }
  FidoAddress uplink;
  if (!ParseFidoAddress(o.Get("--uplink"), &uplink)) {
    return Usage("--uplink takes a FidoNet address ZONE:NET/NODE, e.g. 2:250/1");
  }
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  NetworkLine network;
  if (!FindNetwork(board, o.positional()[1], &network, &error)) return Fail(error);
  FidoAddress self;
  if (!ReadNodeAddress(network, &self)) return Fail("the network " + network.name + " has no NODE line in CONFIG.DOG");
  std::vector<AreaLine> areas;
  if (!ReadAreaLines(board, network, &areas, &error)) return Fail(error);
  std::error_code ec;
  const std::string dir =
      fs::absolute(o.Get("--dir", board.Path("crashmail/" + network.name).str()), ec).lexically_normal().string();
  for (const std::string& path : {dir, network.directory.str()}) {
    if (path.find('"') != std::string::npos) return Fail("a path with a quote cannot be written for CrashMail: " + path);
  }
  const std::string prefs = dir + "/crashmail.prefs";
  const std::string me = AddressText(self), link = AddressText(uplink);

  std::string text = "; CrashMail settings for the network " + network.name + " of the board " + board.dir().str() +
                     "\n; (mirlow crashmail-config). Run: crashmail SETTINGS " + prefs + " TOSS | SCAN\n"
                     "; The network's CONFIG.DOG must name CrashMail's lock:\n;   TOSSERLOCK " + prefs + ".busy\n";
  text += "SYSOP " + Quoted(o.Get("--sysop", "Sysop")) + "\n";
  text += "LOGFILE " + Quoted(dir + "/crashmail.log") + "\nLOGLEVEL 3\n";
  text += "DUPEFILE " + Quoted(dir + "/dupes") + " 200\nDUPEMODE BAD\n";
  text += "INBOUND " + Quoted(dir + "/in") + "\nOUTBOUND " + Quoted(dir + "/out") + "\n";
  text += "TEMPDIR " + Quoted(dir + "/tmp") + "\nCREATEPKTDIR " + Quoted(dir + "/tmp") + "\n";
  text += "PACKETDIR " + Quoted(dir + "/pkt") + "\nSTATSFILE " + Quoted(dir + "/stats") + "\n";
  text += "MSG_HIGHWATER\nAKA " + me + "\nNODE " + link + " \"\" \"\"\n";
  text += "AREA \"BAD\" " + me + " MSG " + Quoted(dir + "/bad") + "\n";
  for (const AreaLine& area : areas) {
    const std::string tag = AsciiUpperCopy(area.tag);
    if (area.directory.str().find('"') != std::string::npos) {
      return Fail("the area " + tag + "'s directory holds a quote, which CrashMail cannot read: " + area.directory.str());
    }
    if (tag == kNetmailTag) {
      text += "NETMAIL \"NETMAIL\" " + me + " MSG " + Quoted(area.directory.str()) + "\n";
    } else {
      text += "AREA " + Quoted(tag) + " " + me + " MSG " + Quoted(area.directory.str()) + "\nEXPORT " + link + "\n";
    }
  }
  if (!o.Has("--write")) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  for (const char* sub : {"", "/in", "/out", "/tmp", "/pkt", "/bad"}) {
    fs::create_directories(dir + sub, ec);
    if (ec) return Fail("cannot create " + dir + sub + ": " + ec.message());
  }
  {
    std::ofstream out(prefs, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return Fail("cannot write " + prefs);
  }
  // The network's TOSSERLOCK names CrashMail's lock, unless it names one.
  const std::string config = network.directory.str() + "/CONFIG.DOG";
  {
    std::ifstream in(config, std::ios::binary);
    std::string line;
    bool named = false;
    while (std::getline(in, line)) named = named || EqualNoCase(line.substr(0, 10).c_str(), "TOSSERLOCK");
    if (!named) {
      std::ofstream out(config, std::ios::binary | std::ios::app);
      out << "TOSSERLOCK " << prefs << ".busy\r\n";
      if (!out) return Fail("cannot add the TOSSERLOCK line to " + config);
    }
  }
  std::printf("Wrote %s (%zu areas); run 'crashmail SETTINGS %s TOSS' and '... SCAN'.\n", prefs.c_str(), areas.size(),
              prefs.c_str());
  return 0;
}

}  // namespace

MIRLOW_VERB("crashmail-config", "BOARD NETWORK --uplink ZONE:NET/NODE [--dir DIR] [--sysop NAME] [--write]",
            "Prints a CrashMail configuration for the network NETWORK of the board: the board's\n"
            "node address (CONFIG.DOG), the uplink, every area of AREAS.BBS as a *.MSG area\n"
            "exported to the uplink (the netmail area as NETMAIL), the high-water mark in 1.msg,\n"
            "a BAD area and CrashMail's inbound, outbound and work directories under DIR\n"
            "(default BOARD/crashmail/NETWORK). With --write it makes those directories, writes\n"
            "DIR/crashmail.prefs and, unless CONFIG.DOG names a tosser's lock already, adds\n"
            "TOSSERLOCK DIR/crashmail.prefs.busy there, so that posting and tossing never run at\n"
            "once. Add the areas' other links to it as the network needs.",
            RunCrashMailConfig);

}  // namespace qwk::board
