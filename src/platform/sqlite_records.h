// The record-file service of a board on SQLite: the kernel's keyed record
// files as the door reaches them through the service task (records.h).
//
// Where the records live:
//   handle 1  the file list         table file_list      of BOARD/board.db
//   handle 3  the message base      table message_base   of BOARD/board.db,
//             and its texts         table message_texts
//   handle 4  email                 table email          of BOARD/board.db
//   handle 0  the board's settings  table board_settings of BOARD/board.db,
//             read only, by OpReadKey with a setting's name
//   handle 2  the board's callers   table callers        of BOARD/board.db,
//             read only, by OpReadKey with a name (service_blocks.h)
//   >= 5      a named file pair (OpOpen/OpCreate): table records of its own
//             database at the data file's path (e.g. a network's fidousr.dat;
//             the index file name is accepted and not used)
//
// Every record table has the same shape:
//   seq    INTEGER PRIMARY KEY AUTOINCREMENT  arrival order, never reused
//   key    TEXT COLLATE NOCASE                the record's key
//   image  BLOB                               the record's exact bytes
// and the texts: position INTEGER PRIMARY KEY AUTOINCREMENT, text BLOB.
//
// The message base has an index of its subjects beside it, written in the
// same transaction as every insert and update of a conversation (a board
// made without it gets it when first opened):
//   message_subjects  seq (the conversation's), conference, number, subject
//                     in its matching form (support/reply_marks.h), indexed
//                     by (conference, subject)
//
// Keys, and where an inserted record's key comes from:
//   email         the addressee (record offset 0, 32 bytes), letter case
//                 ignored; several records a key, in arrival order
//   message base  "m%03d%05d" of the conference (offset 0) and the message
//                 number (offset 2), so key order is conference, number
//   file list     the file name (offset 2, 14 bytes); kept in arrival order
//   named pairs   the key text of the key block (offset 6), case ignored
// On update the kernel files take the key anew from the rewritten record;
// a pair's record keeps its key.
//
// Semantics (per handle, one cursor each):
//   OpReadKey    first record of the key in the key block   cursor := it
//   OpReadFirst  first record in order                      cursor := it
//   OpReadNext   the record after the cursor, its key into the key block at
//                offset 6; at the end it fails and stays at the end
//   OpReadSubject (handle 3) the first conversation, in key order, of the
//                conference in the record buffer's first word whose subject
//                in its matching form begins with the key text's; found
//                through the subject index          cursor := it
//   OpReadBefore the last record, in order, whose key lies below the key
//                text (e.g. below "m004": the last conversation of the
//                conferences up to 3)               cursor := it
//   OpInsert     adds the record; the cursor does not move
//   OpUpdate     rewrites the record the last successful read returned, or,
//                when the last read failed or nothing was read since the
//                handle was opened, the first record of the key block's key;
//                fails when there is none
//   OpDelete     removes the record the last successful read returned (the
//                board tool's; the door never removes a record); the cursor
//                stays in its place, so OpReadNext goes on after it; fails
//                when nothing was read
//   OpWriteText  (handle 3) stores the text, its 32-bit position into the
//                first 4 bytes of the key block
//   OpReadText   (handle 3) the text at the position in the first 4 bytes
//   OpOpen       an existing pair; negative when missing or not a store
//   OpCreate     creates the pair (an existing store is opened as it is; a
//                file that is not a store is never overwritten: negative)
//   OpClose      closes a pair; on 1, 3, 4 it only forgets the cursor
// A read copies the record into the buffer (at most the capacity passed in
// the length word) and zeroes the rest of the capacity; the length word is
// never written back. A failing request answers 0 (negative for open and
// create) and leaves the buffers as they were.
//
// Batches (on the board's own files, handles 0-4; named pairs stay outside):
//   OpBeginBatch  begins one transaction (waiting while another process
//                 writes): the requests up to the commit are stored together
//                 or not at all; 0 when one is open or it cannot begin
//   OpCommitBatch stores the note in the record buffer (the length word its
//                 size; none when 0) under the key text as its name, and
//                 commits; 0, everything of the batch undone, when a request
//                 of it broke the transaction or the commit fails
//   OpReadNote    the note of the key text's name into the record buffer,
//                 its size into the length word: 1, 0 when there is none,
//                 -1 when it cannot be read or is larger than the buffer
//   OpRemoveNote  removes the note of the key text's name (1; 0 on failure)
// While a batch is open, a request that would change a record after the
// transaction was broken (SQLite undid it on an I/O error, a full disk)
// fails, so that nothing is stored outside the batch. Other processes read
// the last commit meanwhile, never half a batch; their writes wait for the
// commit (the busy timeout), so the door keeps a batch short.
//
//   batch_notes   name TEXT PRIMARY KEY, note BLOB: the notes
//
// Several processes may use the same databases at once: WAL mode, a busy
// timeout, and every operation one statement (its own transaction), or, for
// the message base and its subject index, one transaction, or a batch.
#pragma once

namespace qwk {

constexpr int kRecordBusyTimeoutMs = 10000;
constexpr int kMaxOpenPairs = 64;
constexpr int kFirstPairHandle = 5;

}  // namespace qwk
