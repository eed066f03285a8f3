// mirlow file add / set / remove / list: the host's file list (record file 1), which
// the door reads for the list of new files.
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "board/host_date.h"
#include "board/host_records.h"
#include "board/mail_input.h"
#include "board/terminal_text.h"
#include "board/verbs.h"
#include "support/text.h"

namespace qwk::board {

namespace {

// Takes plain decimal digits only, since strtoull by itself would also accept leading blanks and a
// sign. Ten digits at most (up to 9999999999) cannot overflow unsigned long long, so the
// comparison with high is exact: with high 4294967295, "4294967296" passes the digit test and is
// then refused. *value may already be written when the result is false, so callers use it only
// after true.
bool ParseUnsigned(const std::string& text, unsigned long long high, unsigned long long* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return *value <= high;
}

// Checks the options one by one into a FileRecord before it opens the board, so a mistyped command
// never gets as far as the store.
int RunFileAdd(const Args& args) {
  Options o(args, {}, {"--library", "--name", "--size", "--date", "--description"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("file add needs BOARD (and --library, --name, --size)");
  FileRecord f;
  unsigned long long value = 0;
  // Without --library the text "0" is parsed, which puts the file in library 0. The limit of 31
  // also makes the cast to uint8_t below lossless.
  if (!ParseUnsigned(o.Get("--library", "0"), 31, &value)) {
    return Usage("--library takes a library number 0 to 31 (counting from 0)");
  }
  f.library = static_cast<uint8_t>(value);
  f.name = o.Get("--name");
  if (!ValidMailField(f.name, kFileNameWidth - 1) || f.name.find(' ') != std::string::npos) {
    return Fail("--name takes a file name of 1 to 13 characters without blanks, e.g. QWKDOOR.ZIP");
  }
  // The size has no default, so a missing --size is refused here rather than recorded as 0; an
  // explicit 0 is accepted.
  if (!o.Has("--size") || !ParseUnsigned(o.Get("--size"), 0xFFFFFFFFull, &value)) {
    return Usage("--size takes the file's size in bytes (0 to 4294967295)");
  }
  f.size = static_cast<uint32_t>(value);
  // ParseWhen yields a day and a time, but a file record has room for the day alone, so the time
  // is dropped.
  uint16_t unusedTime = 0;
  std::string error;
  if (!ParseWhen(o, &f.date, &unusedTime, &error)) return Usage(error);
  // The length is measured after the conversion because that is the form stored: "a\r\nb" is four
  // characters as typed but counts as three.
  f.description = HostText(o.Get("--description"));
  if (f.description.size() > kFileDescriptionWidth - 1) {
    return Fail("--description takes at most " + std::to_string(kFileDescriptionWidth - 1) + " characters");
  }
  Board board;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  if (!records.AddFile(f)) return Fail("could not store the file record in " + board.Path("board.db").str());
  std::printf("Added %s (%u bytes, %s) to library %u.\n", f.name.c_str(), f.size, HostDateText(f.date).c_str(),
              f.library);
  return 0;
}

// Reads the whole list into memory first, then prints it either as JSON with full descriptions or
// as a table with one line for each record.
int RunFileList(const Args& args) {
  Options o(args, {"--json"}, {});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1) return Usage("file list needs BOARD");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  std::vector<FileRecord> all = records.Files();
  if (o.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < all.size(); ++i) {
      const FileRecord& f = all[i];
      // The separator goes before a record, not after it: nothing for i = 0 and a comma from i = 1
      // on, so the array never ends in a stray comma.
      std::printf("%s\n  {\"library\": %u, \"name\": %s, \"size\": %u, \"date\": %s, \"dayNumber\": %u, "
                  "\"description\": %s}",
                  i ? "," : "", f.library, JsonString(f.name).c_str(), f.size,
                  JsonString(HostDateText(f.date)).c_str(), f.date, JsonString(f.description).c_str());
    }
    // An empty list comes out as "[]" on one line; otherwise the closing bracket gets a line of
    // its own.
    std::printf("%s]\n", all.empty() ? "" : "\n");
    return 0;
  }
  if (all.empty()) {
    std::printf("No files.\n");
    return 0;
  }
  // The Lib column shows the number as stored, counting from 0, which is the number file set and
  // file remove take. The door's own listing shows one more.
  std::printf("%-4s %-13s %10s  %-10s  %s\n", "Lib", "Name", "Size", "Date", "Description");
  for (const FileRecord& f : all) {
    std::string text = PlainText(f.description);
    // Without a line break find gives npos and substr takes the whole text, so first and text have
    // equal sizes and no " ..." follows. A stored "Mail door\rNew version" prints as "Mail door
    // ...".
    std::string first = text.substr(0, text.find('\n'));
    std::printf("%-4u %s %10u  %-10s  %s%s\n", f.library, ShownColumn(f.name, 13).c_str(), f.size,
                HostDateText(f.date).c_str(), ShownText(first).c_str(), first.size() < text.size() ? " ..." : "");
  }
  return 0;
}

// Works like file add up to opening the board, but then hands a matching and editing function to
// ChangeFiles, which does the reading and rewriting.
int RunFileSet(const Args& args) {
  Options o(args, {}, {"--library", "--name", "--size", "--date", "--description"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1 || !o.Has("--name")) {
    return Usage("file set needs BOARD, --library L, --name NAME and what to change");
  }
  // Without this test a command that names only the file would rewrite its record unchanged and
  // still report a change.
  if (!o.Has("--size") && !o.Has("--date") && !o.Has("--description")) {
    return Usage("file set needs --size, --date or --description to change");
  }
  // Both start at 0 because an option that is absent leaves its variable alone. For the library
  // that is the documented default; for the size it means nothing, so the code below asks
  // Has("--size") before using it.
  long long library = 0, size = 0;
  if (!o.Number("--library", 0, 31, &library) || !o.Number("--size", 0, 0xFFFFFFFFll, &size)) {
    return Usage(o.error());
  }
  uint16_t date = 0, unusedTime = 0;
  std::string error;
  // This runs even when --date is absent, and date then does not come from the user. The
  // Has("--date") test below keeps a change of description from also moving the file to another
  // day.
  if (!ParseWhen(o, &date, &unusedTime, &error)) return Usage(error);
  const std::string description = HostText(o.Get("--description"));
  if (description.size() > kFileDescriptionWidth - 1) {
    return Fail("--description takes at most " + std::to_string(kFileDescriptionWidth - 1) + " characters");
  }
  const std::string name = o.Get("--name");
  Board board;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  // Returning false leaves a record unwritten; returning true has ChangeFiles store it. The walk
  // does not stop at the first match, so if a library lists the same name twice, both records get
  // the change.
  int changed = records.ChangeFiles([&](FileRecord& f) {
    if (f.library != library || !EqualNoCase(f.name.c_str(), name.c_str())) return false;
    if (o.Has("--size")) f.size = static_cast<uint32_t>(size);
    if (o.Has("--date")) f.date = date;
    if (o.Has("--description")) f.description = description;
    return true;
  });
  // A negative count means a rewrite failed partway; records rewritten before it keep their new
  // values. Zero is a different case, where the walk met no record with this library and name.
  if (changed < 0) return Fail("could not store the file record in " + board.Path("board.db").str());
  if (changed == 0) return Fail("library " + std::to_string(library) + " lists no file " + name + " (see 'mirlow file list')");
  std::printf("Changed %s in library %lld.\n", name.c_str(), library);
  return 0;
}

// Needs the name but lets the library default to 0, so leaving out --library removes from library
// 0 and not from whichever library holds the file.
int RunFileRemove(const Args& args) {
  Options o(args, {}, {"--library", "--name"});
  if (!o.ok()) return Usage(o.error());
  if (o.positional().size() != 1 || !o.Has("--name")) return Usage("file remove needs BOARD, --library L and --name NAME");
  long long library = 0;
  if (!o.Number("--library", 0, 31, &library)) return Usage(o.error());
  const std::string name = o.Get("--name");
  Board board;
  std::string error;
  if (!board.Open(LinuxPath(o.positional()[0]), &error)) return Fail(error);
  HostRecords records(board.dir());
  // Library and name must both match, and each matching record goes, duplicates included. That is
  // why the final message gives a count.
  int removed = records.RemoveFiles(
      [&](const FileRecord& f) { return f.library == library && EqualNoCase(f.name.c_str(), name.c_str()); });
  // As with file set, -1 is a failed request and 0 is no match; after -1 the records deleted
  // earlier stay deleted.
  if (removed < 0) return Fail("could not remove the file record from " + board.Path("board.db").str());
  if (removed == 0) return Fail("library " + std::to_string(library) + " lists no file " + name + " (see 'mirlow file list')");
  std::printf("Removed %s from library %lld (%d record(s)).\n", name.c_str(), library, removed);
  return 0;
}

}  // namespace

MIRLOW_VERB("file set", "BOARD [--library L] --name NAME [--size BYTES] [--date YYYY-MM-DD] [--description TEXT]",
            "Changes the file list's record of the file NAME (letter case ignored) in library L\n"
            "(default 0): its size, the date it was added (the door lists files added on or after\n"
            "the caller's file pointer) or its description.",
            RunFileSet);

MIRLOW_VERB("file remove", "BOARD [--library L] --name NAME",
            "Removes the file list's records of the file NAME (letter case ignored) in library L\n"
            "(default 0); the door lists it no more. The file itself is not the board's to touch.",
            RunFileRemove);

MIRLOW_VERB("file add", "BOARD --library L --name NAME --size BYTES [--date YYYY-MM-DD] [--description TEXT]",
            "Adds a file record to the host's file list: library L (0..31, counting from 0; the\n"
            "door lists it as Lib=L+1 to callers whose library mask has bit L), the file's name and\n"
            "size, the date it was added (default: today) and a description (a line break in it\n"
            "starts a new line). The door lists files added on or after the caller's file pointer.",
            RunFileAdd);

MIRLOW_VERB("file list", "BOARD [--json]",
            "Lists the host's file list in its order: library, name, size, date added and the\n"
            "first line of the description. --json prints every field.",
            RunFileList);

}  // namespace qwk::board
