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
  FILE* inner;
  FaultDos* layer;
  std::string path;
};

ssize_t FaultRead(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(cookie);
  FaultError error;
  if (s->layer->ReadFails(s->path, &error)) {
    errno = EIO;
    return -1;
  }
  size_t n = std::fread(buf, 1, size, s->inner);
  if (n == 0 && std::ferror(s->inner)) return -1;
  return static_cast<ssize_t>(n);
}

ssize_t FaultWrite(void* cookie, const char* buf, size_t size) {
  auto* s = static_cast<FaultStream*>(cookie);
  FaultError error;
  if (s->layer->WriteFails(s->path, &error)) {
    if (error == FaultError::NoRoom) {
      // The disk takes what fits, then refuses the rest.
      std::fwrite(buf, 1, size / 2, s->inner);
      std::fflush(s->inner);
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

int FaultSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<FaultStream*>(cookie);
  if (fseeko(s->inner, *offset, whence) != 0) return -1;
  *offset = ftello(s->inner);
  return *offset < 0 ? -1 : 0;
}

int FaultClose(void* cookie) {
  auto* s = static_cast<FaultStream*>(cookie);
  int result = std::fclose(s->inner);
  delete s;
  return result == 0 ? 0 : -1;
}

bool MayWrite(const char* mode) {
  return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
}

void SetDosError(FaultError error, int* dosError) {
  if (dosError) *dosError = error == FaultError::AccessDenied ? kDosAccessDenied : kDosNotFound;
  errno = error == FaultError::NoRoom ? ENOSPC : error == FaultError::IoError ? EIO : EACCES;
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
  std::unique_ptr<DosReader> Open(const std::string& name, DosShare share, int* error) override {
    std::string path = path_ + "\\" + name;
    if (layer_->DirectoryOpenFails(path, share, error)) return nullptr;
    std::unique_ptr<DosReader> inner = inner_->Open(name, share, error);
    if (!inner) return nullptr;
    return std::make_unique<FaultReader>(layer_, std::move(inner), path);
  }
  bool IsDirectory(const std::string& name, size_t listed, int* error) override {
    if (layer_->DirectoryStatFails(path_ + "\\" + name, error)) return false;
    return inner_->IsDirectory(name, listed, error);
  }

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
  bool Write(const void* bytes, size_t size) override {
    FaultError error;
    if (layer_->WriteFails("(unnamed file in " + directory_ + ")", &error)) {
      // The disk takes what fits, then refuses the rest.
      if (error == FaultError::NoRoom) inner_->Write(bytes, size / 2);
      errno = error == FaultError::NoRoom ? ENOSPC : error == FaultError::IoError ? EIO : EACCES;
      return false;
    }
    return inner_->Write(bytes, size);
  }
  int Link(const std::string& name) override { return layer_->LinkNewFile(*inner_, directory_, name); }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosNewFile> inner_;
  std::string directory_;
};

class FaultNewFiles : public DosNewFiles {
 public:
  FaultNewFiles(FaultDos* layer, std::unique_ptr<DosNewFiles> inner, std::string directory)
      : layer_(layer), inner_(std::move(inner)), directory_(std::move(directory)) {}
  std::unique_ptr<DosNewFile> Create() override {
    if (layer_->refusesUnnamed()) return nullptr;
    if (layer_->NewFileFails("of an unnamed file in " + directory_)) return nullptr;
    std::unique_ptr<DosNewFile> inner = inner_->Create();
    if (!inner) return nullptr;
    return std::make_unique<FaultNewFile>(layer_, std::move(inner), directory_);
  }

 private:
  FaultDos* layer_;
  std::unique_ptr<DosNewFiles> inner_;
  std::string directory_;
};

}  // namespace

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

void FaultDos::FailNth(FaultOp op, int nth, FaultError error, bool sticky) {
  armed_ = nth >= 1;
  op_ = op;
  remaining_ = nth - 1;
  error_ = error;
  sticky_ = sticky;
  firedAt_.clear();
}

void FaultDos::Disarm() { armed_ = false; }

void FaultDos::ResetCounts() {
  for (int& c : counts_) c = 0;
}

bool FaultDos::Hit(FaultOp op, const std::string& what, FaultError* error) {
  int number = ++counts_[static_cast<int>(op)];
  if (!armed_ || op != op_) return false;
  if (remaining_ > 0) {
    --remaining_;
    return false;
  }
  if (error_ == FaultError::Crash) _exit(kCrashExitCode);
  if (!sticky_) armed_ = false;
  *error = error_;
  bool first = firedAt_.empty();
  firedAt_.push_back(StringPrintf("%s #%d %s: %s", FaultOpName(op), number, what.c_str(), FaultErrorName(error_)));
  if (first && onFault) onFault();
  return true;
}

bool FaultDos::ReadFails(const std::string& path, FaultError* error) {
  return Hit(FaultOp::Read, "of " + path, error);
}

bool FaultDos::Stat(const DosName& dosPath, DosDirEntry* out) {
  FaultError fault;
  if (Hit(FaultOp::Stat, StringPrintf("of %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    return false;
  }
  return base_->Stat(dosPath, out);
}

bool FaultDos::IsDirectory(const DosName& dosPath, int* error) {
  FaultError fault;
  if (Hit(FaultOp::Stat, StringPrintf("(directory?) of %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    if (error) *error = kDosGeneralFailure;
    return false;
  }
  return base_->IsDirectory(dosPath, error);
}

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

FILE* FaultDos::Open(const DosName& dosPath, const char* mode, DosShare share, int* error) {
  std::string what = StringPrintf("of %s (%s)", dosPath.c_str(), mode);
  FaultError fault;
  bool fail = Hit(FaultOp::Open, what, &fault);
  if (MayWrite(mode)) fail = Hit(FaultOp::Create, what, &fault) || fail;
  if (share != DosShare::Compatible && Hit(FaultOp::Lock, what, &fault)) {
    // Another task holds the file: always access denied.
    fault = FaultError::AccessDenied;
    fail = true;
  }
  if (fail) {
    SetDosError(fault, error);
    return nullptr;
  }
  FILE* inner = base_->Open(dosPath, mode, share, error);
  if (!inner) return inner;
  FILE* f = Wrap(inner, dosPath.c_str(), mode);
  if (!f && error) *error = kDosNotFound;
  return f;
}

std::unique_ptr<DosDirectory> FaultDos::OpenDirectory(const DosName& dosPath, std::vector<std::string>* names,
                                                      int* error) {
  FaultError fault;
  if (Hit(FaultOp::List, StringPrintf("of directory %s", dosPath.c_str()), &fault)) {
    errno = EIO;
    names->clear();
    *error = kDosGeneralFailure;
    return nullptr;
  }
  std::unique_ptr<DosDirectory> inner = base_->OpenDirectory(dosPath, names, error);
  if (!inner) return nullptr;
  return std::make_unique<FaultDirectory>(this, std::move(inner), dosPath.str());
}

bool FaultDos::DirectoryStatFails(const std::string& path, int* dosError) {
  FaultError fault;
  if (!Hit(FaultOp::Stat, "(directory?) of " + path + " (in its directory)", &fault)) return false;
  errno = EIO;
  *dosError = kDosGeneralFailure;
  return true;
}

bool FaultDos::DirectoryOpenFails(const std::string& path, DosShare share, int* dosError) {
  std::string what = "of " + path + " (in its directory)";
  FaultError fault;
  bool fail = Hit(FaultOp::Open, what, &fault);
  if (share != DosShare::Compatible && Hit(FaultOp::Lock, what, &fault)) {
    fault = FaultError::AccessDenied;
    fail = true;
  }
  if (!fail) return false;
  SetDosError(fault, dosError);
  if (fault != FaultError::AccessDenied) *dosError = kDosGeneralFailure;
  return true;
}

FILE* FaultDos::Wrap(FILE* inner, const char* dosPath, const char* mode) {
  // The outer stream buffers as the door's own would; the inner one hands
  // every write straight to the file, so what a write call counted here has
  // written is on the file when a later call crashes, and asks the file
  // for what each read of the outer one asks.
  std::setvbuf(inner, nullptr, _IONBF, 0);
  auto* stream = new FaultStream{inner, this, dosPath};
  cookie_io_functions_t io{FaultRead, FaultWrite, FaultSeek, FaultClose};
  const char* cookieMode = mode[0] == 'a' ? (std::strchr(mode, '+') ? "a+" : "a")
                           : mode[0] == 'w' ? (std::strchr(mode, '+') ? "w+" : "w")
                           : std::strchr(mode, '+')  ? "r+"
                                                     : "r";
  FILE* f = fopencookie(stream, cookieMode, io);
  if (!f) {
    std::fclose(inner);
    delete stream;
    return nullptr;
  }
  return f;
}

int FaultDos::Remove(const DosName& dosPath) {
  if (Fails(FaultOp::Remove, StringPrintf("of %s", dosPath.c_str()))) return -1;
  return base_->Remove(dosPath);
}

int FaultDos::Rename(const DosName& fromDosPath, const DosName& toDosPath) {
  if (Fails(FaultOp::Rename, StringPrintf("of %s to %s", fromDosPath.c_str(), toDosPath.c_str()))) return -1;
  return base_->Rename(fromDosPath, toDosPath);
}

bool FaultDos::RemoveIfShortAndIdle(const DosName& dosPath, uint64_t sizeBelow, int64_t idleSeconds) {
  if (Fails(FaultOp::Remove, StringPrintf("of %s if short and idle", dosPath.c_str()))) return false;
  return base_->RemoveIfShortAndIdle(dosPath, sizeBelow, idleSeconds);
}

int FaultDos::MakeDirectory(const DosName& dosPath) {
  if (Fails(FaultOp::Create, StringPrintf("of directory %s", dosPath.c_str()))) return -1;
  return base_->MakeDirectory(dosPath);
}

bool FaultDos::Fails(FaultOp op, const std::string& what) {
  FaultError fault;
  if (!Hit(op, what, &fault)) return false;
  SetDosError(fault, nullptr);
  return true;
}

bool FaultDos::NewFileFails(const std::string& what) {
  bool fail = Fails(FaultOp::Open, what);
  return Fails(FaultOp::Create, what) || fail;
}

FILE* FaultDos::CreateUnique(const DosName& dosDirectory, const char* stem, DosName* dosPath) {
  if (NewFileFails(StringPrintf("of a new file in %s", dosDirectory.c_str()))) return nullptr;
  FILE* inner = base_->CreateUnique(dosDirectory, stem, dosPath);
  if (!inner) return nullptr;
  FILE* f = Wrap(inner, dosPath->c_str(), "wb");
  if (!f) base_->Remove(*dosPath);
  return f;
}

int FaultDos::LinkNew(const DosName& existingDosPath, const DosName& newDosPath) {
  if (Fails(FaultOp::Rename, StringPrintf("(link) of %s to %s", existingDosPath.c_str(), newDosPath.c_str()))) return kDosNotFound;
  return base_->LinkNew(existingDosPath, newDosPath);
}

std::unique_ptr<DosNewFiles> FaultDos::OpenForNewFiles(const DosName& dosDirectory) {
  if (Fails(FaultOp::Open, StringPrintf("of directory %s for new files", dosDirectory.c_str()))) return nullptr;
  std::unique_ptr<DosNewFiles> inner = base_->OpenForNewFiles(dosDirectory);
  if (!inner) return nullptr;
  return std::make_unique<FaultNewFiles>(this, std::move(inner), dosDirectory.str());
}

int FaultDos::LinkNewFile(DosNewFile& file, const std::string& dosDirectory, const std::string& name) {
  if (Fails(FaultOp::Rename, StringPrintf("(link) of an unnamed file to %s\\%s", dosDirectory.c_str(), name.c_str()))) {
    return kDosNotFound;
  }
  return file.Link(name);
}


}  // namespace qwk
