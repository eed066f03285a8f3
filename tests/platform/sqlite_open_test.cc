// Opening a store: what the result says for a store made, one there, one
// missing, a file that is no database and a directory in its place.
#include "platform/sqlite_open.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "door_fixture.h"

namespace qwk::test {

TEST(SqliteOpenTest, TheResultSaysWhetherAndWhyTheStoreCouldNotBeOpened) {
  enum class Want { Ok, Corruption, IOError };
  struct Case {
    const char* row;
    const char* content;  // the file's bytes; nullptr: no file
    bool directory;       // a directory under the name
    bool create;
    Want want;
  };
  const Case cases[] = {
      {"made when missing", nullptr, false, true, Want::Ok},
      {"missing, not made", nullptr, false, false, Want::IOError},
      {"an empty file is an empty database", "", false, false, Want::Ok},
      {"no database", "this is a text file, not a database, and long enough to be read as a header.\n"
                      "this is a text file, not a database, and long enough to be read as a header.\n",
       false, false, Want::Corruption},
      {"a directory in its place", nullptr, true, true, Want::IOError},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir / "store.db";
    if (c.content) std::ofstream(path) << c.content;
    if (c.directory) mkdir(path.c_str(), 0755);
    StoreDatabase opened;
    Status status = OpenStoreDatabase(path, c.create, 100, &opened);
    switch (c.want) {
      case Want::Ok:
        EXPECT_TRUE(status.ok()) << c.row << ": " << status.ToString();
        EXPECT_NE(opened.db, nullptr) << c.row;
        EXPECT_FALSE(opened.readOnly) << c.row;
        break;
      case Want::Corruption:
        EXPECT_TRUE(status.IsCorruption()) << c.row << ": " << status.ToString();
        break;
      case Want::IOError:
        EXPECT_TRUE(status.IsIOError()) << c.row << ": " << status.ToString();
        break;
    }
    if (c.want != Want::Ok) {
      EXPECT_EQ(opened.db, nullptr) << c.row;
      EXPECT_FALSE(status.message().empty()) << c.row;  // SQLite's reason
    }
    if (opened.db) sqlite3_close_v2(opened.db);
  }
}

}  // namespace qwk::test
