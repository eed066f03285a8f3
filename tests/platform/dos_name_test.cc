// DOS names and Linux paths: kept apart by type, and the one way from a
// Linux path to a DOS name.
#include "platform/dos_name.h"

#include <unistd.h>

#include <filesystem>
#include <type_traits>

#include "door_fixture.h"
#include "platform/dos.h"

namespace qwk::test {

// Neither type is made from a string, nor from the other, without naming it:
// a Linux path handed where a DOS name is taken does not compile.
static_assert(!std::is_convertible_v<std::string, DosName>);
static_assert(!std::is_convertible_v<const char*, DosName>);
static_assert(!std::is_convertible_v<LinuxPath, DosName>);
static_assert(!std::is_constructible_v<DosName, LinuxPath>);
static_assert(!std::is_convertible_v<std::string, LinuxPath>);
static_assert(!std::is_convertible_v<const char*, LinuxPath>);
static_assert(!std::is_convertible_v<DosName, LinuxPath>);
static_assert(!std::is_constructible_v<LinuxPath, DosName>);
static_assert(!std::is_convertible_v<DosName, std::string>);
static_assert(!std::is_convertible_v<LinuxPath, std::string>);
// The file layer takes DOS names and gives Linux paths.
template <typename Name>
concept FileLayerTakes = requires(Dos& dos, const Name& name) { dos.Stat(name, nullptr); };
static_assert(FileLayerTakes<DosName>);
static_assert(!FileLayerTakes<LinuxPath>);
static_assert(!FileLayerTakes<std::string>);
static_assert(!FileLayerTakes<const char*>);
static_assert(!std::is_constructible_v<PosixDos, std::string>);
static_assert(std::is_same_v<decltype(std::declval<Dos&>().HostPath(std::declval<const DosName&>())), LinuxPath>);

TEST(DosNameTest, ALinuxPathBecomesTheNameFromTheDirectoryItIsTakenIn) {
  TempDir dir;
  std::string cwd = std::filesystem::current_path().string();
  struct Row {
    std::string directory, path, want;
  } rows[] = {
      {dir / "b/door", dir / "b/net/FidoNet", "..\\net\\FidoNet"},
      {dir / "b/door/", dir / "b/net/FidoNet/", "..\\net\\FidoNet"},
      {dir / "b/door", dir / "b/door/qhigh/ANN", "qhigh\\ANN"},
      {dir / "b/door", dir / "b/door", "."},
      {dir / "b/./door", dir / "b/x/../net", "..\\net"},
      // Relative paths start at the process's current directory, on either side.
      {"b/door", "b/net/FidoNet", "..\\net\\FidoNet"},
      {cwd + "/b/door", "b/net", "..\\net"},
      {"b/door", cwd + "/b/net", "..\\net"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DosNameRelativeTo(LinuxPath(row.directory), LinuxPath(row.path)).str(), row.want)
        << row.directory << " -> " << row.path;
  }
}

TEST(DosNameTest, TheNameFoundFromTheDoorsDirectoryLeadsBackToThePath) {
  TempDir dir;
  WriteFile(dir / "b/net/FidoNet/AREAS.BBS", "x");
  std::filesystem::create_directories(dir / "b/door");
  // From a relative working directory and from an absolute one: the name
  // the file layer resolves is the file itself.
  for (const std::string& door : {dir / "b/door", std::string("b/door")}) {
    SCOPED_TRACE(door);
    std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    DosName name = DosNameRelativeTo(LinuxPath(door), LinuxPath(dir / "b/net/FidoNet/AREAS.BBS"));
    PosixDos dos{LinuxPath(door)};
    EXPECT_EQ(std::filesystem::weakly_canonical(dos.HostPath(name).str()),
              std::filesystem::weakly_canonical(dir / "b/net/FidoNet/AREAS.BBS"))
        << name.str();
    DosDirEntry entry;
    EXPECT_TRUE(dos.Stat(name, &entry).ok()) << name.str();
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
}

}  // namespace qwk::test
