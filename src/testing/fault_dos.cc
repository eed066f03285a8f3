// The fault-injecting file layer (see fault_dos.h).
#include "testing/fault_dos.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "support/text.h"

namespace qwk {

namespace {

// A stream handed to the door: the base layer's stream behind a cookie that
// asks the fault layer before each write.
struct FaultStream {
  // The cookie owns inner and itself: FaultClose closes the one and deletes the other. The layer
  // is only borrowed and must outlive the stream, because even the last fclose may flush through
  // FaultWrite and ask it.
  FILE* inner;
  FaultDos* layer;
  std::string path;
};

// Called by stdio when the outer stream needs bytes. The kind of error the layer gives back is not
// used here: an injected read failure is EIO whichever was armed.
ssize_t FaultRead(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(cookie);
  FaultError error;
  if (s->layer->ReadFails(s->path, &error)) {
    errno = EIO;
    return -1;
  }
  size_t n = std::fread(buf, 1, size, s->inner);
  // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
  // the outer stream must see 0 for the end.
  if (n == 0 && std::ferror(s->inner)) return -1;
  return static_cast<ssize_t>(n);
}

// Called by stdio each time the outer stream hands over bytes, so one call here is one counted
// Write, however many fwrite calls filled the buffer.
ssize_t FaultWrite(void* cookie, const char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(cookie);
  FaultError error;
  if (s->layer->WriteFails(s->path, &error)) {
    if (error == FaultError::NoRoom) {
      // The disk takes what fits, then refuses the rest.
      std::fwrite(buf, 1, size / 2, s->inner);
      std::fflush(s->inner);
      // Set after the partial write, since fwrite and fflush may change errno. Of 5 bytes, 5 / 2 =
      // 2 have reached the file by now.
      errno = ENOSPC;
    } else {
      errno = error == FaultError::IoError ? EIO : EACCES;
    }
    return -1;
  }
  size_t n = std::fwrite(buf, 1, size, s->inner);
  if (n < size) return n > 0 ? static_cast<ssize_t>(n) : -1;
  return static_cast<ssize_t>(n);
}

// The offset goes both ways: in as the distance asked for, out as the new position from the start,
// which stdio needs to keep its own place. Seeks are not counted and take no fault.
int FaultSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<FaultStream*>(cookie);
  if (fseeko(s->inner, *offset, whence) != 0) return -1;
  *offset = ftello(s->inner);
  return *offset < 0 ? -1 : 0;
}

// The outer fclose flushes through FaultWrite before it comes here, so inner must stay open until
// now. The cookie is freed even if closing inner fails.
int FaultClose(void* cookie) {
  auto* s = static_cast<FaultStream*>(cookie);
  int result = std::fclose(s->inner);
  delete s;
  return result == 0 ? 0 : -1;
}

// True for "w", "ab" and "r+b", false for "rb": the plus sign may stand anywhere in the mode.
bool MayWrite(const char* mode) {
  return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
}

void SetErrno(FaultError error) {
  errno = error == FaultError::NoRoom ? ENOSPC : error == FaultError::IoError ? EIO : EACCES;
}

// The result of an open the armed fault takes (errno set as well): another
// task's lock, or, as an open reports every other failure, no file.
Status OpenFault(FaultError error, const std::string& what) {
  SetErrno(error);
  std::string reason = what + ": " + FaultErrorName(error) + " (injected)";
  return error == FaultError::AccessDenied ? Status::AccessDenied(reason) : Status::NotFound(reason);
}

std::string Injected(const std::string& what, FaultError error) {
  return what + ": " + FaultErrorName(error) + " (injected)";
}

// A directory of the base layer, and its files, whose opens and reads ask
// the fault layer first.
class FaultReader : public DosReader {
 public:
  FaultReader(FaultDos* layer, std::unique_ptr<DosReader> inner, std::string path)
      : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}
  long Read(void* into, size_t size) override {
    FaultError error;
    if (layer_->ReadFails(path_, &error)) {
      errno = EIO;
      return -1;
    }
    return inner_->Read(into, size);
  }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosReader> inner_;
  std::string path_;
};

class FaultDirectory : public DosDirectory {
 public:
  FaultDirectory(FaultDos* layer, std::unique_ptr<DosDirectory> inner, std::string path)
      : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}
  Status Open(const std::string& name, DosShare share, std::unique_ptr<DosReader>* reader) override {
    reader->reset();
    // The full name is used only to ask the layer and to describe faults; the inner directory is
    // given the bare name.
    std::string path = path_ + "\\" + name;
    QWK_RETURN_IF_ERROR(layer_->DirectoryOpenFault(path, share));
    std::unique_ptr<DosReader> inner;
    QWK_RETURN_IF_ERROR(inner_->Open(name, share, &inner));
    *reader = std::make_unique<FaultReader>(layer_, std::move(inner), path);
    return Status::OK();
  }
  Status IsDirectory(const std::string& name, size_t listed, bool* directory) override {
    *directory = false;
    // Asked before the inner directory, so a failed look never reaches it and *directory stays
    // false.
    QWK_RETURN_IF_ERROR(layer_->DirectoryStatFault(path_ + "\\" + name));
    return inner_->IsDirectory(name, listed, directory);
  }
  // TypeListed and stamp pass straight through without a count, so they neither fail nor use up
  // calls on the way to an armed fault.
  bool TypeListed(size_t listed) const override { return inner_->TypeListed(listed); }
  const FileStamp& stamp() const override { return inner_->stamp(); }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosDirectory> inner_;
  std::string path_;
};

// A directory opened for new files, and its files, whose creates, writes
// and links ask the fault layer first.
class FaultNewFile : public DosNewFile {
 public:
  FaultNewFile(FaultDos* layer, std::unique_ptr<DosNewFile> inner, std::string directory)
      : layer_(layer), inner_(std::move(inner)), directory_(std::move(directory)) {}
  uint64_t fileId() const override { return inner_->fileId(); }
  Status Write(const void* bytes, size_t size) override {
    FaultError error;
    // The file has no name until Link, so faults are described by its directory.
    std::string what = "(unnamed file in " + directory_ + ")";
    if (layer_->WriteFails(what, &error)) {
      // The disk takes what fits, then refuses the rest.
      if (error == FaultError::NoRoom) inner_->Write(bytes, size / 2).IgnoreError();
      // Comes after the half write, which may set errno itself.
      SetErrno(error);
      return Status::IOError(Injected(what, error));
    }
    return inner_->Write(bytes, size);
  }
  // Goes through the layer's virtual method, so a derived layer can step in before the name
  // appears. It hands over the inner file, not this one.
  Status Link(const std::string& name) override { return layer_->LinkNewFile(*inner_, directory_, name); }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosNewFile> inner_;
  std::string directory_;
};

class FaultNewFiles : public DosNewFiles {
 public:
  FaultNewFiles(FaultDos* layer, std::unique_ptr<DosNewFiles> inner, std::string directory)
      : layer_(layer), inner_(std::move(inner)), directory_(std::move(directory)) {}
  Status Create(std::unique_ptr<DosNewFile>* file) override {
    file->reset();
    // Refused before anything is counted, so a refused create leaves the Open and Create counts
    // and the armed fault as they were.
    if (layer_->refusesUnnamed()) return Status::IOError(directory_ + ": no unnamed files here");
    if (layer_->NewFileFails("of an unnamed file in " + directory_)) {
      return Status::IOError(directory_ + ": an unnamed file (injected)");
    }
    std::unique_ptr<DosNewFile> inner;
    QWK_RETURN_IF_ERROR(inner_->Create(&inner));
    *file = std::make_unique<FaultNewFile>(layer_, std::move(inner), directory_);
    return Status::OK();
  }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosNewFiles> inner_;
  std::string directory_;
};

}  // namespace

// These names open each line of firedAt. The switch has no default, which lets the compiler warn
// when a new FaultOp has no name; "?" is left for values outside the enum.
const char* FaultOpName(FaultOp op) {
  switch (op) {
    case FaultOp::Open: return "open";
    case FaultOp::Create: return "create";
    case FaultOp::Lock: return "lock";
    case FaultOp::Write: return "write";
    case FaultOp::Remove: return "remove";
    case FaultOp::Rename: return "rename";
    case FaultOp::Read: return "read";
    case FaultOp::List: return "listing";
    case FaultOp::Stat: return "stat";
  }
  return "?";
}

const char* FaultErrorName(FaultError error) {
  switch (error) {
    case FaultError::NoRoom: return "no room";
    case FaultError::IoError: return "I/O error";
    case FaultError::AccessDenied: return "access denied";
    case FaultError::Crash: return "crash";
  }
  return "?";
}

FaultDos::FaultDos(Dos* base) : base_(base) {}
FaultDos::~FaultDos() = default;

// For nth = 3, remaining_ starts at 2: two calls pass and the third fails. An nth below 1 leaves
// the layer disarmed. Clearing firedAt_ also makes the next failure count as the first one, so
// onFault runs again.
void FaultDos::FailNth(FaultOp op, int nth, FaultError error, bool sticky) {
  armed_ = nth >= 1;
  op_ = op;
  remaining_ = nth - 1;
  error_ = error;
  sticky_ = sticky;
  firedAt_.clear();
}

void FaultDos::Disarm() { armed_ = false; }

// Touches only the counts; an armed fault keeps its own countdown in remaining_ and still fires at
// the same call.
void FaultDos::ResetCounts() {
  for (int& c : counts_) c = 0;
}

// The one place where calls are counted and faults fire; each wrapped operation comes through here
// before it touches the base layer. *error is written only when the result is true, so callers
// must not read it otherwise.
bool FaultDos::Hit(FaultOp op, const std::string& what, FaultError* error) {
  int number = ++counts_[static_cast<int>(op)];
  if (!armed_ || op != op_) return false;
  if (remaining_ > 0) {
    --remaining_;
    return false;
  }
  // _exit runs no destructors and flushes no stdio buffers, so bytes still waiting in an outer
  // stream are lost, as in a real crash.
  if (error_ == FaultError::Crash) _exit(kCrashExitCode);
  // Disarmed before onFault runs, so calls the callback makes through this layer pass. A sticky
  // fault stays armed with remaining_ at 0 and takes every later call of its kind.
  if (!sticky_) armed_ = false;
  *error = error_;
  bool first = firedAt_.empty();
  // The number counts from construction or ResetCounts, not from arming: after 5 writes, FailNth
  // with nth = 2 reports "write #7".
  firedAt_.push_back(StringPrintf("%s #%d %s: %s", FaultOpName(op), number, what.c_str(), FaultErrorName(error_)));
  // Runs once for each arming, even when a sticky fault goes on failing calls.
  if (first && onFault) onFault();
  return true;
}

bool FaultDos::ReadFails(const std::string& path, FaultError* error) {
  return Hit(FaultOp::Read, "of " + path, error);
}

Status FaultDos::Stat(const DosName& dosPath, DosDirEntry* out) {
  FaultError fault;
  if (Hit(FaultOp::Stat, StringPrintf("of %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    return Status::IOError(Injected(dosPath.str(), FaultError::IoError));
  }
  return base_->Stat(dosPath, out);
}

// A fault counts as a Stat and clears *stamp, so the caller is not left with an older stamp to
// compare.
Status FaultDos::Stamp(const DosName& dosPath, FileStamp* stamp) {
  FaultError fault;
  if (Hit(FaultOp::Stat, StringPrintf("(stamp) of %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    *stamp = FileStamp{};
    return Status::IOError(Injected(dosPath.str(), FaultError::IoError));
  }
  return base_->Stamp(dosPath, stamp);
}

Status FaultDos::IsDirectory(const DosName& dosPath, bool* directory) {
  *directory = false;
  FaultError fault;
  if (Hit(FaultOp::Stat, StringPrintf("(directory?) of %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    return Status::IOError(Injected(dosPath.str(), FaultError::IoError));
  }
  return base_->IsDirectory(dosPath, directory);
}

// A fault looks just like a pattern without matches; only errno and firedAt show the difference.
std::vector<DosDirEntry> FaultDos::Find(const DosName& dosPattern) {
  FaultError fault;
  if (Hit(FaultOp::List, StringPrintf("of %s", dosPattern.c_str()), &fault)) {
    errno = EIO;
    return {};
  }
  return base_->Find(dosPattern);
}

bool FaultDos::WriteFails(const std::string& path, FaultError* error) {
  return Hit(FaultOp::Write, "to " + path, error);
}

// One call may count up to three times: "r+b" with DenyWrite is an Open, a Create and a Lock,
// while "rb" with Compatible is an Open alone. The base layer is asked only after all of them
// pass, so a failed open with "wb" does not truncate the file.
Status FaultDos::Open(const DosName& dosPath, const char* mode, DosShare share, FILE** file) {
  *file = nullptr;
  std::string what = StringPrintf("of %s (%s)", dosPath.c_str(), mode);
  FaultError fault;
  bool fail = Hit(FaultOp::Open, what, &fault);
  // Hit stands before || fail so that the Create is counted even when the Open has already failed;
  // the other way round it would be skipped.
  if (MayWrite(mode)) fail = Hit(FaultOp::Create, what, &fault) || fail;
  if (share != DosShare::Compatible && Hit(FaultOp::Lock, what, &fault)) {
    // Another task holds the file: always access denied.
    fault = FaultError::AccessDenied;
    fail = true;
  }
  if (fail) return OpenFault(fault, dosPath.str());
  FILE* inner = nullptr;
  QWK_RETURN_IF_ERROR(base_->Open(dosPath, mode, share, &inner));
  *file = Wrap(inner, dosPath.c_str(), mode);
  if (!*file) return Status::NotFound(dosPath.str() + ": no stream");
  return Status::OK();
}

// The directory handed out, and each reader opened from it, keeps a plain pointer to this layer,
// so the layer must outlive them. A fault empties names as well, leaving no half-filled or older
// list.
Status FaultDos::OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                               std::unique_ptr<DosDirectory>* directory) {
  directory->reset();
  FaultError fault;
  if (Hit(FaultOp::List, StringPrintf("of directory %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    names->clear();
    return Status::IOError(Injected(dosPath.str(), FaultError::IoError));
  }
  std::unique_ptr<DosDirectory> inner;
  QWK_RETURN_IF_ERROR(base_->OpenDirectory(dosPath, names, &inner));
  *directory = std::make_unique<FaultDirectory>(this, std::move(inner), dosPath.str());
  return Status::OK();
}

Status FaultDos::DirectoryStatFault(const std::string& path) {
  FaultError fault;
  if (!Hit(FaultOp::Stat, "(directory?) of " + path + " (in its directory)", &fault)) return Status::OK();
  errno = EIO;
  return Status::IOError(Injected(path, FaultError::IoError));
}

// Open's counting without the Create, because a directory's files are opened only for reading.
Status FaultDos::DirectoryOpenFault(const std::string& path, DosShare share) {
  std::string what = "of " + path + " (in its directory)";
  FaultError fault;
  bool fail = Hit(FaultOp::Open, what, &fault);
  if (share != DosShare::Compatible && Hit(FaultOp::Lock, what, &fault)) {
    fault = FaultError::AccessDenied;
    fail = true;
  }
  if (!fail) return Status::OK();
  // The name is there: a failure but a lock is a file that could not be
  // opened, not one missing.
  Status failed = OpenFault(fault, path);
  // OpenFault gives NotFound for all but access denied; here that becomes IOError with the same
  // message, while access denied passes unchanged so that callers can still wait for the lock.
  return failed.IsAccessDenied() ? failed : Status::IOError(failed.message());
}

// Takes over inner in every case: on success it is closed with the returned stream, on failure it
// is closed here, so callers never close it themselves.
FILE* FaultDos::Wrap(FILE* inner, const char* dosPath, const char* mode) {
  // The outer stream buffers as the door's own would; the inner one hands
  // every write straight to the file, so what a write call counted here has
  // written is on the file when a later call crashes, and asks the file
  // for what each read of the outer one asks.
  std::setvbuf(inner, nullptr, _IONBF, 0);
  auto* stream = new FaultStream{inner, this, dosPath};
  cookie_io_functions_t io{FaultRead, FaultWrite, FaultSeek, FaultClose};
  // Keeps only the first letter and the plus sign, so "r+b" becomes "r+" and "wb" becomes "w". The
  // base layer has already created or truncated the file; this mode only tells stdio which
  // directions the outer stream allows.
  const char* cookieMode = mode[0] == 'a' ? (std::strchr(mode, '+') ? "a+" : "a")
                           : mode[0] == 'w' ? (std::strchr(mode, '+') ? "w+" : "w")
                           : std::strchr(mode, '+')  ? "r+"
                                                     : "r";
  FILE* f = fopencookie(stream, cookieMode, io);
  // Without a stream nothing will ever call FaultClose, so both inner and the cookie are released
  // here.
  if (!f) {
    std::fclose(inner);
    delete stream;
    return nullptr;
  }
  return f;
}

Status FaultDos::Remove(const DosName& dosPath) {
  if (Fails(FaultOp::Remove, StringPrintf("of %s", dosPath.c_str()))) {
    // Fails returns no error kind, but error_ still holds it: firing a single fault clears armed_
    // and nothing else.
    return Status::IOError(Injected(dosPath.str(), error_));
  }
  return base_->Remove(dosPath);
}

Status FaultDos::Rename(const DosName& fromDosPath, const DosName& toDosPath) {
  if (Fails(FaultOp::Rename, StringPrintf("of %s to %s", fromDosPath.c_str(), toDosPath.c_str()))) {
    return Status::IOError(Injected(fromDosPath.str() + " to " + toDosPath.str(), error_));
  }
  return base_->Rename(fromDosPath, toDosPath);
}

bool FaultDos::RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) {
  // The bool result has no room for a reason, so a fault is told by false and errno alone, and the
  // file is left in place.
  if (Fails(FaultOp::Remove, StringPrintf("of %s if short and idle", dosPath.c_str()))) return false;
  return base_->RemoveIfShortAndIdle(dosPath, sizeBelow, idleSeconds);
}

Status FaultDos::MakeDirectory(const DosName& dosPath) {
  if (Fails(FaultOp::Create, StringPrintf("of directory %s", dosPath.c_str()))) {
    return Status::IOError(Injected(dosPath.str(), error_));
  }
  return base_->MakeDirectory(dosPath);
}

// Hit for callers that need only yes or no. errno is set after Hit returns, because the onFault
// callback may have changed it.
bool FaultDos::Fails(FaultOp op, const std::string& what) {
  FaultError fault;
  if (!Hit(op, what, &fault)) return false;
  SetErrno(fault);
  return true;
}

// Both calls are made whatever the first gives, so a new file always counts as an Open and a
// Create. If the Open fails, the passing Create leaves its errno alone.
bool FaultDos::NewFileFails(const std::string& what) {
  bool fail = Fails(FaultOp::Open, what);
  return Fails(FaultOp::Create, what) || fail;
}

// The base layer picks the name, so a fault before that can be described only by the directory.
// The stream is wrapped under the chosen name, and its later writes are reported with that.
Status FaultDos::CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath, FILE** file) {
  *file = nullptr;
  if (NewFileFails(StringPrintf("of a new file in %s", dosDirectory.c_str()))) {
    return Status::IOError(Injected(dosDirectory.str(), error_));
  }
  FILE* inner = nullptr;
  QWK_RETURN_IF_ERROR(base_->CreateUnique(dosDirectory, stem, dosPath, &inner));
  *file = Wrap(inner, dosPath->c_str(), "wb");
  if (!*file) {
    // The new file goes with the stream that failed.
    base_->Remove(*dosPath).IgnoreError();
    return Status::IOError(dosPath->str() + ": no stream");
  }
  return Status::OK();
}

Status FaultDos::LinkNew(const DosName& existingDosPath, const DosName& newDosPath) {
  if (Fails(FaultOp::Rename, StringPrintf("(link) of %s to %s", existingDosPath.c_str(), newDosPath.c_str()))) {
    return Status::NotFound(Injected(newDosPath.str(), error_));
  }
  return base_->LinkNew(existingDosPath, newDosPath);
}

// Counts one Open for the directory itself; each file created through the result then counts its
// own Open and Create in FaultNewFiles.
Status FaultDos::OpenForNewFiles(const DosName& dosDirectory, std::unique_ptr<DosNewFiles>* files) {
  files->reset();
  if (Fails(FaultOp::Open, StringPrintf("of directory %s for new files", dosDirectory.c_str()))) {
    return Status::IOError(Injected(dosDirectory.str(), error_));
  }
  std::unique_ptr<DosNewFiles> inner;
  QWK_RETURN_IF_ERROR(base_->OpenForNewFiles(dosDirectory, &inner));
  *files = std::make_unique<FaultNewFiles>(this, std::move(inner), dosDirectory.str());
  return Status::OK();
}

// file must be the base layer's own: a FaultNewFile passed here would come back through its Link
// and count a second Rename. A fault returns before the link is made, so the file stays unnamed.
Status FaultDos::LinkNewFile(DosNewFile& file, const std::string& dosDirectory, const std::string& name) {
  if (Fails(FaultOp::Rename, StringPrintf("(link) of an unnamed file to %s\\%s", dosDirectory.c_str(), name.c_str()))) {
    return Status::NotFound(Injected(dosDirectory + "\\" + name, error_));
  }
  return file.Link(name);
}

}  // namespace qwk
