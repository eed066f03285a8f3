// The host's mail as the board tool reads and writes it, through the
// record-file service (platform/records.h) with request blocks, as the door
// moves them. The record layouts and their codecs live in host/records/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "host/records/file_record.h"
#include "host/records/record_walk.h"
#include "platform/dos.h"
#include "platform/records.h"

namespace qwk::board {

// Text as the host keeps it: "\r\n" and "\n" become "\r".
std::string HostText(const std::string& text);
// Host text for people: "\r" becomes "\n".
std::string PlainText(const std::string& text);
// Host text for people, every line after `indent`, without a final line end.
std::string IndentedText(const std::string& text, const std::string& indent);

// Requests to a board's record store, built as the door builds them.
class HostRecords {
 public:
  explicit HostRecords(const LinuxPath& boardDir);

  // Where the DOS names of the requests start, as on a line: BOARD/door.
  const LinuxPath& doorDir() const { return doorDir_; }

  // Each returns the request's result (1: success).
  int16_t Request(uint16_t op, int16_t file, void* record, uint16_t length, uint8_t* key);

  bool AddEmail(const Email& e);
  std::vector<Email> Emails();
  bool AddFile(const FileRecord& f);
  std::vector<FileRecord> Files();
  // Stores the text (OpWriteText); 0 when it could not be stored.
  uint32_t WriteText(const std::string& text);
  std::string ReadText(uint32_t position, bool* ok);
  std::vector<Conversation> Conversations(bool withTexts);
  // Reads one conversation (OpReadKey); the next Update rewrites it.
  bool ReadConversation(unsigned conference, unsigned number, Conversation* out);
  bool InsertConversation(const Conversation& c);
  bool UpdateConversation(const Conversation& c);

  // Remove the records the predicate picks (OpDelete): the count removed,
  // or -1 when a removal failed (those before it stay removed).
  int RemoveEmails(const std::function<bool(const Email&)>& which);
  int RemoveFiles(const std::function<bool(const FileRecord&)>& which);
  int RemoveConversations(const std::function<bool(const Conversation&)>& which);
  // Rewrites each file record `change` changed (returns true for): the
  // count, or -1.
  int ChangeFiles(const std::function<bool(FileRecord&)>& change);
  // Readdresses the email of `from` (letter case ignored) to `to`, each
  // record changed only in its addressee field: the count, or -1.
  int ReaddressEmail(const std::string& from, const std::string& to);

 private:
  // Request, in the form the record walk takes.
  RecordRequest Requester();
  int RemoveWhere(int16_t file, uint16_t size, const std::function<bool(const uint8_t*)>& which);

  LinuxPath doorDir_;
  PosixDos dos_;
  std::unique_ptr<RecordService> records_;
};

}  // namespace qwk::board
