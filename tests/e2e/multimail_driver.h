// Driving MultiMail, the offline reader, in a detached tmux session of the
// test's own: its configuration, a plain terminal description, and reading
// the screen. Shared by the end-to-end tests that open a packet in it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"

namespace qwk::test {

inline std::string FindInPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// A terminal description with cursor addressing and arrow keys but without
// line-drawing characters, so that captured screens are plain ASCII.
constexpr const char* kPlainTerminfo =
    "qwkplain|plain terminal for tests,\n"
    "\tam, xenl, cols#120, lines#50, it#8,\n"
    "\tbel=^G, clear=\\E[H\\E[J, cr=\\r, cub1=^H, cud1=\\n, cuf1=\\E[C,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, cuu1=\\E[A, ed=\\E[J, el=\\E[K, home=\\E[H,\n"
    "\tht=^I, ind=\\n, kbs=^H, kcub1=\\E[D, kcud1=\\E[B, kcuf1=\\E[C, kcuu1=\\E[A,\n"
    "\tknp=\\E[6~, kpp=\\E[5~, rev=\\E[7m, bold=\\E[1m, sgr0=\\E[m,\n"
    "\tsmso=\\E[7m, rmso=\\E[m, smul=\\E[4m, rmul=\\E[m,\n"
    "\tcsr=\\E[%i%p1%d;%p2%dr,\n";

// MultiMail's configuration: every keyword given (a missing one makes it
// stop and ask), colours, taglines and the clock off.
inline std::string MmailRc(const std::string& root, bool ignoreIndexes, const std::string& user = "John Doe") {
  std::string r;
  auto put = [&](const char* key, const std::string& value) { r += std::string(key) + ": " + value + "\n"; };
  put("Version", "0.52");
  put("UserName", user);
  put("InetAddr", "");
  put("QuoteHead", "-=> %f wrote to %t <=-");
  put("InetQuote", "On %d, %f wrote:");
  put("mmHomeDir", root + "/mm");
  put("TempDir", root + "/mm");
  put("signature", "");
  put("editor", "true");
  put("PacketDir", root + "/down");
  put("ReplyDir", root + "/up");
  put("SaveDir", root + "/mm/save");
  put("AddressBook", root + "/mm/addressbook");
  put("TaglineFile", root + "/mm/taglines");
  put("ColorFile", root + "/mm/colors");
  put("UseColors", "No");
  put("Transparency", "No");
  put("BackFill", "Yes");
  put("arjUncompressCommand", "arj e");
  put("zipUncompressCommand", "unzip -joLq");
  put("lhaUncompressCommand", "lha efi");
  put("rarUncompressCommand", "rar e -cl -o+ -inul");
  put("tarUncompressCommand", "tar zxf");
  put("unknownUncompressCommand", "xxuncompress");
  put("arjCompressCommand", "arj a -e");
  put("zipCompressCommand", "zip -jkq");
  put("lhaCompressCommand", "lha af");
  put("rarCompressCommand", "rar u -ep -inul");
  put("tarCompressCommand", "tar zcf");
  put("unknownCompressCommand", "xxcompress");
  put("PacketSort", "Time");
  put("AreaMode", "All");
  put("LetterSort", "Number");
  put("LetterMode", "All");
  put("ClockMode", "Off");
  put("Charset", "Latin-1");
  put("UseTaglines", "No");
  put("AutoSaveReplies", "Yes");
  put("StripSoftCR", "No");
  put("BeepOnPers", "No");
  put("UseLynxNav", "No");
  put("ReOnReplies", "Yes");
  put("QuoteWrapCols", "78");
  put("MaxLines", "0");
  put("outCharset", "iso-8859-1");
  put("UseQPMailHead", "Yes");
  put("UseQPNewsHead", "Yes");
  put("UseQPMail", "Yes");
  put("UseQPNews", "No");
  put("ExpertMode", "No");
  put("IgnoreNDX", ignoreIndexes ? "Yes" : "No");
  put("Mouse", "No");
  return r;
}

// One tmux server of the test's own (its own socket), holding MultiMail.
class MultiMailScreen {
 public:
  explicit MultiMailScreen(std::string tmux) : tmux_(std::move(tmux)) {
    static int serial = 0;
    socket_ = "qwkmm" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }
  // Ends the server (and MultiMail with it); should it still answer, its own
  // process is ended by its id.
  ~MultiMailScreen() {
    Tmux({"kill-server"});
    for (int i = 0; i < 20 && ServerRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ServerRunning()) kill(serverPid_, SIGKILL);
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
  }

  bool Start(const std::string& command) {
    if (Tmux({"-f", "/dev/null", "new-session", "-d", "-x", "120", "-y", "50", "-s", "mm", command}) != 0) {
      return false;
    }
    std::string info;
    RunProgram({tmux_, "-L", socket_, "display-message", "-p", "-t", "mm", "#{pid} #{socket_path}"}, &info, 10);
    serverPid_ = std::atoi(info.c_str());
    size_t blank = info.find(' ');
    if (blank != std::string::npos) socketPath_ = info.substr(blank + 1, info.find_last_not_of("\r\n") - blank);
    return true;
  }
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "mm"});
    Tmux(keys);
  }
  std::string Capture() {
    std::string out;
    RunProgram({tmux_, "-L", socket_, "capture-pane", "-p", "-t", "mm"}, &out, 10);
    return out;
  }
  // The screen with its attributes as escape sequences (reverse video marks
  // the letter flags that are set).
  std::string CaptureWithAttributes() {
    std::string out;
    RunProgram({tmux_, "-L", socket_, "capture-pane", "-e", "-p", "-t", "mm"}, &out, 10);
    return out;
  }
  // Polls the screen until it shows every one of `texts`; the last screen
  // either way.
  std::string WaitFor(const std::vector<std::string>& texts, int seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string screen;
    for (;;) {
      screen = Capture();
      bool all = true;
      for (const std::string& t : texts) all = all && screen.find(t) != std::string::npos;
      if (all || std::chrono::steady_clock::now() > deadline) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  // The server process exists and has not ended (a zombie has).
  bool ServerRunning() {
    if (serverPid_ <= 0) return false;
    std::string stat = ReadFile("/proc/" + std::to_string(serverPid_) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  }
  int Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {tmux_, "-L", socket_});
    return RunProgram(std::move(args), nullptr, 10);
  }
  std::string tmux_, socket_;
  pid_t serverPid_ = -1;
  std::string socketPath_;
};

inline bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// The screen line that holds `text`, "" when none does.
inline std::string LineWith(const std::string& screen, const std::string& text) {
  size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  size_t begin = screen.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = screen.find('\n', at);
  return screen.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A letter written in MultiMail: the area's row below REPLY in its area list,
// the addressee (nullptr: the area's default, All), subject, private or not,
// and the text its editor writes (lines end in "\n"). MultiMail asks
// whether a letter is private only where the area takes both kinds
// (toreader.ext says which: email and netmail are private only, host
// conferences public only, echo areas either): `asked`.
struct ReplyLetter {
  int row;
  const char* to;
  const char* subject;
  bool isPrivate;
  const char* text;
  bool asked = false;
};

// The scratch directory `run` made ready for MultiMail as `caller` with the
// QWK packet at `packet` (as down/mirlow.qwk): its configuration, an editor
// that writes run/next.txt into each letter, a plain terminfo. Returns the
// command that starts it on the packet.
inline std::string PrepareMultiMail(const std::string& mm, const std::string& run, const std::string& packet,
                                    const std::string& caller) {
  for (const char* sub : {"home", "mm/save", "up", "down", "terminfo"}) std::filesystem::create_directories(run + "/" + sub);
  std::string rc = MmailRc(run, false, caller);
  std::string editor = run + "/edit.sh";
  rc.replace(rc.find("editor: true"), 12, "editor: " + editor);
  WriteFile(run + "/home/.mmailrc", rc);
  // The editor: writes the next letter's text and moves the file's time
  // forward (MultiMail offers to cancel a letter whose file did not change).
  WriteFile(editor, "#!/bin/sh\ncat '" + run + "/next.txt' > \"$1\"\ntouch -d '+2 minutes' \"$1\"\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  WriteFile(run + "/qwkplain.src", kPlainTerminfo);
  std::string term = "vt100";
  std::string tic = FindInPath("tic");
  if (!tic.empty() && RunProgram({tic, "-o", run + "/terminfo", run + "/qwkplain.src"}) == 0) term = "qwkplain";
  std::filesystem::copy_file(packet, run + "/down/mirlow.qwk", std::filesystem::copy_options::overwrite_existing);
  return "env -u TMUX HOME='" + run + "/home' TERMINFO='" + run + "/terminfo' TERM=" + term + " '" + mm + "' '" + run +
         "/down/mirlow.qwk'";
}

// Waits until MultiMail's area list counts `written` letters of the caller's:
// a letter is saved once REPLY counts it.
inline void WaitForLettersWritten(MultiMailScreen& screen, int written) {
  std::string count = " " + std::to_string(written) + " ";
  std::string after;
  for (int i = 0; i < 100; ++i) {
    after = screen.Capture();
    if (Shows(LineWith(after, "Letters written by you"), count)) break;
    usleep(100000);
  }
  EXPECT_TRUE(Shows(LineWith(after, "Letters written by you"), count)) << after;
}

// Leaves the packet, which saves the replies (AutoSaveReplies), and
// MultiMail; the reply packet MultiMail wrote in `run`, "" when it made none.
inline std::string SaveRepliesAndQuit(MultiMailScreen& screen, const std::string& run) {
  screen.Keys({"q"});
  screen.WaitFor({"Thanks for calling"});
  screen.Keys({"q"});
  const std::string rep = run + "/up/mirlow.rep";
  for (int i = 0; i < 50 && !std::filesystem::exists(rep); ++i) usleep(100000);
  usleep(300000);
  return std::filesystem::exists(rep) ? ReadFile(rep) : "";
}

// MultiMail (`mm`, run in tmux) opens the QWK packet at `packet` as `caller`
// in the scratch directory `run` and writes the letters; returns its reply
// packet ("" when it made none).
inline std::string WriteRepliesInMultiMail(const std::string& mm, const std::string& tmux, const std::string& run,
                                           const std::string& packet, const std::string& caller,
                                           const std::vector<ReplyLetter>& letters) {
  std::string command = PrepareMultiMail(mm, run, packet, caller);
  MultiMailScreen screen(tmux);
  EXPECT_TRUE(screen.Start(command));
  // The greeting, then the bulletins question.
  screen.WaitFor({"Welcome"});
  screen.Keys({"Enter"});
  std::string areas = screen.WaitFor({"View bulletins"});
  EXPECT_TRUE(Shows(areas, "All Areas")) << areas;
  screen.Keys({"n"});
  screen.WaitFor({"E: Enter letter in area"});
  int written = 0;
  for (const ReplyLetter& l : letters) {
    SCOPED_TRACE(l.subject);
    WriteFile(run + "/next.txt", l.text);
    std::vector<std::string> keys(16, "Up");
    for (int i = 0; i < l.row; ++i) keys.push_back("Down");
    screen.Keys(keys);
    screen.Keys({"e"});
    std::string form = screen.WaitFor({"Subj: #"});
    EXPECT_TRUE(Shows(form, "Subj: #")) << form;
    if (l.to) {
      screen.Keys({"Up"});
      screen.WaitFor({"To: All#"});
      screen.Keys({"BSpace", "BSpace", "BSpace"});
      screen.Keys({l.to, "Enter"});
      screen.WaitFor({"Subj: #"});
    }
    screen.Keys({l.subject, "Enter"});
    if (l.asked) {
      std::string ask = screen.WaitFor({"Make letter private?"});
      EXPECT_TRUE(Shows(ask, "Make letter private?")) << ask;
      screen.Keys({l.isPrivate ? "y" : "n"});
    }
    WaitForLettersWritten(screen, ++written);
  }
  return SaveRepliesAndQuit(screen, run);
}

}  // namespace qwk::test
