// The packer stand-ins, started as the door starts them: through the
// program table, on the exact command lines the door builds, their output
// relayed. Hostile archives change nothing outside the target directory.
#include "tools/packer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <string>
#include <vector>

#include "door_fixture.h"
#include "small_disk.h"
#include "e2e/process.h"
#include "task_relay.h"

namespace qwk::test {

using tools::IsDosDevice;
using tools::SafeMemberName;

namespace {

// The archive borrows these bytes while it is being built, so a Member must outlive the zip_close
// in MakeZip.
struct Member {
  std::string name;
  std::string bytes;
};

// Writes a ZIP archive with exactly these member names (libzip stores them
// as given, hostile ones included).
void MakeZip(const std::string& path, const std::vector<Member>& members) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  for (const Member& m : members) {
    // The final 0 tells libzip not to free the buffer. It reads the bytes only when the archive is
    // closed, so they may not change or go away before then.
    zip_source_t* src = zip_source_buffer(za, m.bytes.data(), m.bytes.size(), 0);
    ASSERT_NE(src, nullptr);
    // On success the archive takes over the source, and the index of the new entry comes back; a
    // negative result is a failure.
    ASSERT_GE(zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_RAW), 0) << m.name;
  }
  // The archive is written to disk here, so errors in writing show up only in this result.
  ASSERT_EQ(zip_close(za), 0);
}

// Names come in archive order. An archive that cannot be opened gives an empty list, so a
// comparison with the expected names fails instead of crashing.
std::vector<std::string> ZipNames(const std::string& path) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, 0));
  zip_discard(za);
  return names;
}

// Every file below `dir`, relative, with its contents.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = std::filesystem::relative(e.path(), dir).string();
    // is_regular_file follows links, so a link to a file is recorded with its target's contents;
    // "<link>" is left for links to something else. The hostile archive test depends on knowing
    // this.
    files[rel] = e.is_regular_file() ? ReadFile(e.path().string()) : (e.is_symlink() ? "<link>" : "<dir>");
  }
  return files;
}

// The door's directory lies inside a temporary one, so a member that climbs out of the door still
// lands where Tree can see it.
class PackerTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: outer, then work, then dos, each built
  // from the one before. Keep that order.
  PackerTest() : work(outer / "door"), dos(LinuxPath(work)) {
    std::filesystem::create_directories(work + "/qwk");
    std::filesystem::create_directories(work + "/mail");
    WriteFile(outer / "programs.cfg",
              "pkzip   " + Bin("pkzip") + "\npkunzip " + Bin("pkunzip") + " --max-bytes=" +
                  std::to_string(kCap) + "\n");
    runner = std::make_unique<TaskRunner>(outer / "programs.cfg", &dos);
  }

  // Starts a command line as StartDosProgram does and relays its output.
  std::string Run(const std::string& commandLine, uint16_t* exitCode = nullptr) {
    Status started = runner->StartRelayed(commandLine.c_str());
    EXPECT_TRUE(started.ok()) << started.message();
    uint16_t task = runner->StartedTask();
    // Relay returns when the task's entry shows it ended, so the exit code is read only
    // afterwards. After 60 seconds it records a failure and gives back the output so far.
    std::string out = Relay(*runner, task, 60);
    if (exitCode) *exitCode = ExitCode(*runner, task);
    return out;
  }

  // 4,194,304 bytes, passed to pkunzip through the program table; the bomb below unpacks to 1 MiB
  // more.
  static constexpr uint64_t kCap = 4 * 1024 * 1024;
  TempDir outer;
  std::string work;
  PosixDos dos;
  // A pointer, so that the constructor can write programs.cfg before the runner is made. Declared
  // after dos, which it is given the address of, so it is destroyed first.
  std::unique_ptr<TaskRunner> runner;
};

}  // namespace

TEST(PackerNamesTest, MemberNamesLandInTheDirectoryOrAreRefused) {
  std::string reason;
  // Only the last part of a path is kept, with either slash as separator, and its letters keep
  // their case.
  EXPECT_EQ(SafeMemberName("MIRLOW.MSG", &reason), "MIRLOW.MSG");
  EXPECT_EQ(SafeMemberName("qwk/000.ndx", &reason), "000.ndx");
  EXPECT_EQ(SafeMemberName("a\\b\\c.txt", &reason), "c.txt");
  // An empty result has two meanings, which the reason tells apart: empty for an entry to pass
  // over, filled for a refused name.
  EXPECT_EQ(SafeMemberName("dir/", &reason), "");
  EXPECT_EQ(reason, "");  // a directory entry is nothing to write
  for (const char* bad : {"../x", "a/../../x", "..\\x", "/etc/passwd", "\\x", "C:\\x", "C:x", "CON", "nul.txt",
                          "sub/COM1", "LPT9.DAT", "a\nb", ".", ""}) {
    EXPECT_EQ(SafeMemberName(bad, &reason), "") << bad;
    EXPECT_NE(reason, "") << bad;
  }
  // A device name must match the whole stem: CONTROL only begins with CON, and COM10 only with
  // COM1.
  EXPECT_FALSE(IsDosDevice("CONTROL.DAT"));
  EXPECT_FALSE(IsDosDevice("COM10"));
}

TEST_F(PackerTest, PkzipPacksTheListAsTheDoorBuildsIt) {
  WriteFile(work + "/messages.dat", std::string(5000, 'M'));
  WriteFile(work + "/CONTROL.DAT", "control\r\n");
  WriteFile(work + "/qwk/000.ndx", "ndx0");
  WriteFile(work + "/qwk/personal.ndx", "pers");
  WriteFile(work + "/door.id", "DOOR = x\r\n");
  // qwklist as the door writes it: one member a line, CR LF, DOS names.
  WriteFile(work + "/qwklist", "messages.dat\r\ncontrol.dat\r\nqwk\\000.ndx\r\nQWK\\PERSONAL.NDX\r\nBLT-0.0\r\ndoor.id\r\n");
  uint16_t code = 0;
  std::string out = Run("pkzip MIRLOW.qwk @qwklist", &code);
  EXPECT_EQ(code, 18);  // a member was missing
  EXPECT_NE(out.find("Warning! can't find BLT-0.0\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Creating ZIP: MIRLOW.QWK\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Adding: MESSAGES.DAT"), std::string::npos) << out;
  ASSERT_TRUE(std::filesystem::exists(work + "/mirlow.qwk"));  // a new file: lower case
  // Order follows the list, without the missing member. Directories are dropped and letters
  // raised, so qwk\000.ndx is stored as 000.NDX.
  EXPECT_EQ(ZipNames(work + "/mirlow.qwk"),
            (std::vector<std::string>{"MESSAGES.DAT", "CONTROL.DAT", "000.NDX", "PERSONAL.NDX", "DOOR.ID"}));
  // What it packed, it unpacks again, byte for byte, on the door's line.
  std::filesystem::copy_file(work + "/mirlow.qwk", work + "/mail/MIRLOW.REP");
  out = Run("pkunzip -# -o -) -+ -- -3 mail\\MIRLOW.REP mail", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Searching ZIP: MIRLOW.REP\r\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(work + "/mail/messages.dat"), std::string(5000, 'M'));
  EXPECT_EQ(ReadFile(work + "/mail/000.ndx"), "ndx0");
  EXPECT_EQ(ReadFile(work + "/mail/personal.ndx"), "pers");
  EXPECT_EQ(ReadFile(work + "/mail/door.id"), "DOOR = x\r\n");
}

TEST_F(PackerTest, AnEmptyListPacksNothing) {
  WriteFile(work + "/qwklist", "");
  uint16_t code = 0;
  std::string out = Run("pkzip MIRLOW.qwk @qwklist", &code);
  // Nothing to pack has its own exit code, apart from the 18 for a list of which some members were
  // left out.
  EXPECT_EQ(code, 12);
  EXPECT_NE(out.find("Nothing to do!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(work + "/mirlow.qwk"));
}

TEST_F(PackerTest, PkzipRefusesMembersOutsideTheWorkingDirectory) {
  // The file really exists, so its absence from the archive comes from the refusal and not from a
  // failed search.
  WriteFile(outer / "secret.txt", "secret");
  WriteFile(work + "/ok.txt", "ok");
  WriteFile(work + "/qwklist", "..\\secret.txt\r\n/etc/passwd\r\nok.txt\r\n");
  uint16_t code = 0;
  std::string out = Run("pkzip MIRLOW.qwk @qwklist", &code);
  EXPECT_EQ(code, 18);
  EXPECT_EQ(ZipNames(work + "/mirlow.qwk"), (std::vector<std::string>{"OK.TXT"}));
}

TEST_F(PackerTest, BothPkunzipCommandLinesUnpackAndOnlyMinusOOverwrites) {
  MakeZip(work + "/mail/MIRLOW.REP", {{"MIRLOW.MSG", "new reply"}, {"qwk/extra.txt", "flat"}});
  // The name on disk is in lower case and the member's in upper case; the unpacker has to see them
  // as one file, both to replace it and to skip it.
  WriteFile(work + "/mail/mirlow.msg", "old reply");
  uint16_t code = 0;
  std::string out = Run("pkunzip -o mail\\MIRLOW.REP mail", &code);  // the "/pk=1" line
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(ReadFile(work + "/mail/mirlow.msg"), "new reply");  // the existing name, replaced
  EXPECT_EQ(ReadFile(work + "/mail/extra.txt"), "flat");         // no directories
  EXPECT_FALSE(std::filesystem::exists(work + "/mail/qwk"));
  WriteFile(work + "/mail/mirlow.msg", "kept");
  TaskRunner other(outer / "programs.cfg", &dos);
  ASSERT_TRUE(other.StartRelayed("pkunzip mail\\MIRLOW.REP mail").ok());
  out = Relay(other, other.StartedTask());
  EXPECT_EQ(ReadFile(work + "/mail/mirlow.msg"), "kept");
  EXPECT_NE(out.find("Skipped: MIRLOW.MSG exists"), std::string::npos) << out;
}

TEST_F(PackerTest, AHostileArchiveChangesNothingOutsideTheTarget) {
  // An absolute path inside the test's own directory, so that a write through it would show in the
  // tree.
  std::string absolute = outer / "absolute.txt";
  // The two acceptable members come last, so the test also shows that a refusal does not end the
  // run.
  MakeZip(work + "/mail/EVIL.REP", {{"../x", "escaped"},
                                    {"../../y", "escaped"},
                                    {"qwk/../../z", "escaped"},
                                    {absolute, "escaped"},
                                    {"CON", "device"},
                                    {"nul.msg", "device"},
                                    {"deep/dir/GOOD.MSG", "good"},
                                    {"EVIL.MSG", "reply"}});
  // A symbolic link planted in the target may not lead the unpacker outside.
  WriteFile(outer / "victim.txt", "victim");
  ASSERT_EQ(symlink((outer / "victim.txt").c_str(), (work + "/mail/evil.msg").c_str()), 0);
  // Taken once the archive, the victim and the link are in place, so that later differences come
  // from the unpacking alone.
  auto before = Tree(outer.path());
  uint16_t code = 0;
  std::string out = Run("pkunzip -# -o -) -+ -- -3 mail\\EVIL.REP mail", &code);
  EXPECT_EQ(code, 1);  // some members refused
  for (const char* name : {"../x", "../../y", "qwk/../../z", "CON", "nul.msg"}) {
    EXPECT_NE(out.find(std::string("Refused: ") + name), std::string::npos) << name << "\n" << out;
  }
  EXPECT_NE(out.find("Refused: " + absolute), std::string::npos) << out;
  auto after = Tree(outer.path());
  // Exactly two new files, both in mail; the link replaced, its target untouched.
  EXPECT_EQ(ReadFile(outer / "victim.txt"), "victim");
  EXPECT_FALSE(std::filesystem::exists(outer / "absolute.txt"));
  EXPECT_FALSE(std::filesystem::exists(outer / "x"));
  EXPECT_FALSE(std::filesystem::exists(work + "/x"));
  EXPECT_FALSE(std::filesystem::exists(work + "/z"));
  EXPECT_EQ(after["door/mail/good.msg"], "good");
  EXPECT_EQ(after["door/mail/evil.msg"], "reply");
  EXPECT_FALSE(std::filesystem::is_symlink(work + "/mail/evil.msg"));
  after.erase("door/mail/good.msg");
  // evil.msg is in both trees with different contents: "victim" read through the link before,
  // "reply" after. With it and the new good.msg taken out, the rest must be equal.
  before.erase("door/mail/evil.msg");
  after.erase("door/mail/evil.msg");
  EXPECT_EQ(after, before);
}

TEST_F(PackerTest, AnArchiveOverTheSizeCapIsRefusedWhole) {
  // An honest bomb: 5 MiB of zeros packs into a few KiB; the cap is 4 MiB.
  MakeZip(work + "/mail/BOMB.REP", {{"SMALL.MSG", "first"}, {"ZEROS.DAT", std::string(5 * 1024 * 1024, '\0')}});
  // The archive itself is under 65,536 bytes, so the refusal must come from the unpacked size.
  EXPECT_LT(std::filesystem::file_size(work + "/mail/BOMB.REP"), 64u * 1024);
  uint16_t code = 0;
  std::string out = Run("pkunzip -# -o -) -+ -- -3 mail\\BOMB.REP mail", &code);
  EXPECT_EQ(code, 4);
  EXPECT_NE(out.find("refused"), std::string::npos) << out;
  // The one entry is BOMB.REP. SMALL.MSG comes first in the archive, so the total has to be judged
  // before anything is written.
  EXPECT_EQ(Tree(work + "/mail").size(), 1u);  // nothing written, not even the small member
  // Many members, each within the cap: over 1,000 is refused.
  std::vector<Member> many;
  for (int i = 0; i < 1001; ++i) many.push_back({"M" + std::to_string(i), "x"});
  MakeZip(work + "/mail/MANY.REP", many);
  out = Run("pkunzip -o mail\\MANY.REP mail", &code);
  EXPECT_EQ(code, 4);
  // Only the two archives, BOMB.REP and MANY.REP.
  EXPECT_EQ(Tree(work + "/mail").size(), 2u);
}

TEST_F(PackerTest, AMemberThatInflatesBeyondWhatItDeclaresIsDropped) {
  // A lying bomb: the headers claim 100 bytes, the data inflates to 1 MiB.
  MakeZip(work + "/mail/LIAR.REP", {{"LIAR.DAT", std::string(1024 * 1024, 'A')}});
  std::string bytes = ReadFile(work + "/mail/LIAR.REP");
  // Overwrites the four-byte size field at the given offset from the first match of the signature.
  // One member means one header of each kind, so the first match is the right one.
  auto patch = [&](const char* signature, size_t sizeOffset) {
    size_t at = bytes.find(signature, 0);
    ASSERT_NE(at, std::string::npos);
    EncodeFixed32(reinterpret_cast<uint8_t*>(&bytes[at + sizeOffset]), 100);
  };
  patch("PK\x03\x04", 22);  // local header: uncompressed size
  // The field lies two bytes further on than in the local header, because a central entry also
  // holds the version that made it. Both headers must make the same claim.
  patch("PK\x01\x02", 24);  // central directory: uncompressed size
  WriteFile(work + "/mail/LIAR.REP", bytes);
  uint16_t code = 0;
  std::string out = Run("pkunzip -o mail\\LIAR.REP mail", &code);
  // A damaged member costs 1, like a refused name; 4 is for an archive refused whole.
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Damaged: LIAR.DAT (larger than the 100 bytes it claims), not extracted"), std::string::npos)
      << out;
  EXPECT_EQ(Tree(work + "/mail").size(), 1u);  // no file, no temporary left
}

TEST(PackerDiskTest, AFullDiskIsReportedAsSuchAndLeavesNothing) {
  TempDir dir;
  std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  std::string noise(300 * 1024, '\0');
  uint32_t x = 12345;
  // Unsigned arithmetic wraps at 32 bits, and the fixed start gives the same noise on each run.
  // The top byte is taken because the low bits of such a generator repeat quickly.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);  // does not pack
  MakeZip(dir / "BIG.REP", {{"SMALL.MSG", "fits"}, {"BIG.DAT", noise}});
  std::string output;
  int code = OnSmallDisk(disk, 64, [&] {
    // Each check returns its own number, so the final expectation shows which one failed: 4 means
    // small.msg is wrong, and an unexpected exit code of 0 gives 10.
    int rc = RunProgram({Bin("pkunzip"), "-o", dir / "BIG.REP", disk}, &output);
    if (rc != 1) return 10 + rc;
    if (output.find("Not extracted: BIG.DAT: no room on the board's disk") == std::string::npos) return 2;
    if (output.find("No error") != std::string::npos) return 3;
    if (ReadFile(disk + "/small.msg") != "fits") return 4;
    if (Tree(disk).size() != 1) return 5;  // no part of BIG.DAT, no temporary
    return 0;
  });
  // Mounting needs a right the test's user may lack; that is a skip, not a failure.
  if (code == kNoMount) GTEST_SKIP() << "no right to mount a small disk";
  EXPECT_EQ(code, 0);
}

TEST_F(PackerTest, ACorruptOrMissingArchiveIsReported) {
  WriteFile(work + "/mail/JUNK.REP", std::string(3000, 'J'));
  uint16_t code = 0;
  std::string out = Run("pkunzip -o mail\\JUNK.REP mail", &code);
  EXPECT_EQ(code, 3);
  EXPECT_NE(out.find("is not a ZIP file or is damaged"), std::string::npos) << out;
  // A truncated archive: its data is gone.
  MakeZip(work + "/mail/CUT.REP", {{"A.MSG", std::string(20000, 'a')}, {"B.MSG", "b"}});
  std::string bytes = ReadFile(work + "/mail/CUT.REP");
  // A ZIP file is found through the record at its end, which the cut removes, so even the members
  // at the front are out of reach.
  WriteFile(work + "/mail/CUT.REP", bytes.substr(0, bytes.size() / 2));
  out = Run("pkunzip -o mail\\CUT.REP mail", &code);
  EXPECT_EQ(code, 3) << out;
  out = Run("pkunzip -o mail\\NOWHERE.REP mail", &code);
  EXPECT_EQ(code, 9);
  EXPECT_NE(out.find("Can't find NOWHERE.REP"), std::string::npos) << out;
  // JUNK.REP and CUT.REP themselves; none of the three runs left a file.
  EXPECT_EQ(Tree(work + "/mail").size(), 2u);
}

TEST_F(PackerTest, XmodemPaddingAfterTheArchiveIsIgnored) {
  MakeZip(work + "/mail/PAD.REP", {{"PAD.MSG", "padded"}});
  std::string bytes = ReadFile(work + "/mail/PAD.REP");
  // The archive's end record is now 100 bytes short of the end of the file, and the unpacker still
  // has to find it.
  WriteFile(work + "/mail/PAD.REP", bytes + std::string(100, '\x1a'));
  uint16_t code = 0;
  std::string out = Run("pkunzip -o mail\\PAD.REP mail", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(ReadFile(work + "/mail/pad.msg"), "padded");
}

TEST(PackerCapTest, TheCapIsASetting) {
  TempDir dir;
  std::filesystem::create_directories(dir / "out");
  MakeZip(dir / "a.zip", {{"A.DAT", std::string(5000, 'a')}});
  std::string output;
  EXPECT_EQ(RunProgram({Bin("pkunzip"), "--max-bytes=4000", dir / "a.zip", dir / "out"}, &output), 4) << output;
  // The cap is inclusive: the member has exactly 5000 bytes, which pass at 5000 and are refused at
  // 4000.
  EXPECT_EQ(RunProgram({Bin("pkunzip"), "--max-bytes=5000", dir / "a.zip", dir / "out"}, &output), 0) << output;
  EXPECT_EQ(ReadFile(dir / "out/a.dat"), std::string(5000, 'a'));
  // Zero means no members at all, not no limit, so even this archive of one is refused.
  setenv("PKUNZIP_MAX_MEMBERS", "0", 1);
  EXPECT_EQ(RunProgram({Bin("pkunzip"), "-o", dir / "a.zip", dir / "out"}, &output), 4) << output;
  // The environment belongs to the whole process, so a value left set would reach the programs
  // that later tests start.
  unsetenv("PKUNZIP_MAX_MEMBERS");
}

}  // namespace qwk::test
