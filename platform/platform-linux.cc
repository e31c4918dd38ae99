// The platform on Linux: the calls that only Linux has (/proc/self/exe,
// O_TMPFILE, splice, renameat2, sched_getaffinity) beside POSIX ones.
#include "platform/platform.h"
#include "platform/temporary_names.h"

#include <dirent.h>
#include <errno.h>
#include <ctype.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The fallback copy goes through one buffer this size: as fast as a plain
// file copy, and the memory used stays the same whatever the file's size.
const size_t kCopyBufferLength = 1 << 20;

int descriptorOf(intptr_t handle) {
  return static_cast<int>(handle);
}

// A named temporary file, while one exists: an interrupted run removes it
// in its signal handler, which may only read what was set up before. The
// name is relative to the folder, which is set first.
volatile int pendingFolder = -1;
const char* volatile pendingTemporary = nullptr;

// The signals that end a run and can be caught.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removePendingTemporaryAndDie(int signal) {
  const char* name = pendingTemporary;
  if (name)
    unlinkat(pendingFolder, name, 0);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void removeTemporaryOnInterrupt(int folder, const std::string& name) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (int signal : kEndingSignals) {
      struct sigaction previous;
      // A run under nohup ignores hang-ups, and keeps doing so.
      if (sigaction(signal, nullptr, &previous) == 0 &&
          previous.sa_handler == SIG_IGN)
        continue;
      struct sigaction action;
      memset(&action, 0, sizeof action);
      action.sa_handler = removePendingTemporaryAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  }
  pendingFolder = folder;
  pendingTemporary = strdup(name.c_str());
}

void forgetPendingTemporary() {
  const char* name = pendingTemporary;
  pendingTemporary = nullptr;
  free(const_cast<char*>(name));
}

// How many temporary names a run tries before it takes the folder for one
// that takes no new file: far more than runs at once ever hold.
const int kTemporaryNameAttempts = 4096;

std::string freshTemporaryName(int attempt) {
  return temporaryName(static_cast<uint64_t>(getpid()), attempt);
}

// The part of path after its last slash: the name within its folder.
std::string leafOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when name in folder is the very file open as fd, not one that took
// its name meanwhile.
bool namesOpenFile(int folder, const std::string& name, int fd) {
  struct stat open, named;
  return fstat(fd, &open) == 0 &&
         fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Holds back the signals that end a run while a temporary name is made or
// a file moves from it to its own, so that the handler always knows the
// name; one that arrives meanwhile takes effect once the step is done.
struct SignalsHeld {
  sigset_t previous;
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals)
      sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

bool writeAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written == 0)
      errno = ENOSPC;
    if (written <= 0)
      return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

CopyResult copyThroughBuffer(int in, uint64_t offset, uint64_t count, int out) {
  // Left uninitialised: a short file touches only the pages it needs.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyBufferLength]);
  while (count > 0) {
    size_t want = count < kCopyBufferLength ? static_cast<size_t>(count)
                                            : kCopyBufferLength;
    ssize_t got = pread(in, buffer.get(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    // The file was checked to be long enough, but it can shrink while it is
    // copied (another program still writing it, a removed USB stick).
    if (got <= 0)
      return CopyResult::InputEnded;
    if (!writeAll(out, buffer.get(), static_cast<size_t>(got)))
      return CopyResult::OutputFailed;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<uint64_t>(got);
  }
  return CopyResult::Copied;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0)
      close(read);
    if (write >= 0)
      close(write);
  }
};

// Moves what the pipe holds into out through memory, for an output that
// refused to take it from the pipe directly.
bool drainPipeByCopy(int pipeRead, size_t count, int out) {
  std::vector<unsigned char> buffer(count);
  size_t have = 0;
  while (have < count) {
    ssize_t got = read(pipeRead, buffer.data() + have, count - have);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    have += static_cast<size_t>(got);
  }
  return writeAll(out, buffer.data(), count);
}

}  // namespace

namespace {

// How long a temporary file in a folder that other machines share must
// have gone unwritten before a run takes it for a leftover. Their runs'
// process ids mean nothing here and their locks may not reach this
// machine, but a run still going writes its file all the time.
const time_t kSharedLeftoverAge = 10 * 60;

// True for the file systems that other machines or systems may write at
// the same time: network shares. (FUSE serves USB drives, through ntfs-3g
// and exfat-fuse, more often than shares, so its locks are trusted.)
bool isSharedFileSystem(int folder) {
  struct statfs system;
  if (fstatfs(folder, &system) != 0)
    return true;
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9P (WSL's Windows drives, virtual machines' shares)
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
      return true;
    default:
      return false;
  }
}

// Removes the temporary file name in folder when it belongs to no run
// still going. A run holds a lock on its file from the moment it has a
// name until it is renamed; a run that died released it, wherever it ran.
// The lock is taken here too, so that no run can start on the file while
// it is removed. Only a regular file is opened at all: opening a device
// or a named pipe can have effects of its own.
void removeIfLeftover(int folder, const char* name, bool shared) {
  struct stat status;
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
    return;
  const int fd =
      openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return;
  // A file system without locks says so; then the age alone tells, as on
  // a shared one.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool lockless = !locked && errno != EWOULDBLOCK;
  if ((locked || lockless) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      namesOpenFile(folder, name, fd) &&
      (!(shared || lockless) || time(nullptr) - status.st_mtim.tv_sec > kSharedLeftoverAge))
    unlinkat(folder, name, 0);
  close(fd);
}

}  // namespace

// A run killed by SIGKILL, which nothing can catch, leaves its temporary
// file behind in a folder that takes no unnamed ones (and, anywhere, at the
// moment a finished file takes its name). Runs anywhere say by their lock
// on the file that they are still going. Process ids tell nothing: they
// repeat across containers and machines, and this run has made no file
// of its own yet.
void removeLeftoversOfDeadRuns(const std::string& directory) {
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (!listing)
    return;
  const int folder = dirfd(listing);
  const bool shared = isSharedFileSystem(folder);
  while (const struct dirent* entry = readdir(listing))
    if (isTemporaryName(entry->d_name))
      removeIfLeftover(folder, entry->d_name, shared);
  closedir(listing);
}

std::string executablePath() {
  // readlink does not say whether it cut the path short, so grow the buffer
  // until the answer leaves room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return std::string();
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

SystemReason reasonOfError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return SystemReason::NoSpace;
    case EACCES:
    case EPERM:
      return SystemReason::NoPermission;
    case ENAMETOOLONG:
      return SystemReason::NameTooLong;
    case EROFS:
      return SystemReason::ReadOnly;
    case ENOENT:
    case ENOTDIR:
      return SystemReason::Gone;
    default:
      return SystemReason::Other;
  }
}

}  // namespace

bool isDirectorySeparator(char c) {
  return c == '/';
}

bool endsFolderPart(char c) {
  // A backslash is an ordinary character in a Linux file name, but names
  // such as "sub\door.wav" come from Windows habits and must not put the
  // output below the program's folder, so cutting there too only shortens
  // the name.
  return c == '/' || c == '\\';
}

namespace {

// The code points of a UTF-8 name, each in upper case as the C library's
// Unicode tables give it, which is how FAT, exFAT and NTFS fold a name (a
// byte that is no UTF-8 stands for itself).
std::u32string foldedName(const std::string& name) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::u32string folded;
  for (size_t at = 0; at < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[at]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3
                                          : lead >> 3 == 30 ? 4 : 0;
    char32_t point = lead;
    bool whole = length > 0 && at + length <= name.size();
    if (whole && length > 1) {
      point = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(name[at + k]);
        whole = whole && next >> 6 == 2;
        point = (point << 6) | (next & 0x3F);
      }
    }
    if (!whole) {
      folded += static_cast<char32_t>(0xDC00 + lead);  // a lone byte, kept apart
      ++at;
      continue;
    }
    folded += unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(point), unicode))
                      : (point < 0x80 ? static_cast<char32_t>(toupper(static_cast<int>(point)))
                                      : point);
    at += length;
  }
  return folded;
}

}  // namespace

bool folderFoldsCase(const std::string& directory) {
  // A file of the run's own, looked for by its name in upper case.
  OutputFile probe;
  if (!createOutputFile(directory, &probe) || probe.temporaryName.empty()) {
    // An unnamed file cannot be looked for: the folder asks ext4 itself.
    const int folder = descriptorOf(probe.folder);
    if (folder < 0)
      return false;
    const int entries = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    unsigned long flags = 0;
    const bool casefold = entries >= 0 && ioctl(entries, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags & FS_CASEFOLD_FL) != 0;
    if (entries >= 0)
      close(entries);
    return casefold;
  }
  std::string upper = probe.temporaryName;
  for (char& c : upper)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  struct stat status;
  return fstatat(descriptorOf(probe.folder), upper.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool namesSameFile(const std::string& first, const std::string& second, bool foldsCase) {
  return first == second || (foldsCase && foldedName(first) == foldedName(second));
}

void showErrorDialog(const std::string& title, const std::string& text) {
  std::string message = title + ": " + text + "\n";
  fwrite(message.data(), 1, message.size(), stderr);
  fflush(stderr);
}

void showDialogsOnErrorOutput() {}

bool dialogsAreMessageBoxes() {
  return false;
}

void printToConsole(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

namespace {

// The length of the progress line on the terminal, 0 when there is none.
size_t progressShown = 0;

}  // namespace

void showProgress(const std::string& line) {
  if (!isatty(STDERR_FILENO))
    return;
  // Back to the line's start, the new text, and the rest of the old one
  // cleared.
  fprintf(stderr, "\r%s\033[K", line.c_str());
  fflush(stderr);
  progressShown = line.size();
}

void clearProgress() {
  if (progressShown == 0)
    return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progressShown = 0;
}

void showOnTerminal(const std::string& line) {
  if (!isatty(STDERR_FILENO))
    return;
  fprintf(stderr, "%s\n", line.c_str());
  fflush(stderr);
}

namespace {

// In nanoseconds, so that two writes within a second still differ.
uint64_t modificationTimeOf(const struct stat& status) {
  return static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
         static_cast<uint64_t>(status.st_mtim.tv_nsec);
}

}  // namespace

// SIGINT, SIGTERM and SIGHUP end the run by their own default, which the
// exit status tells; the commit holds them back while a file takes its name.
void endRunOnConsoleInterrupt() {}

bool openInputFile(const std::string& path, InputFile* file) {
  // Opening a named pipe for reading waits for a writer; without blocking
  // it opens at once, and the check below turns it away.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->handle = fd;
  file->length = static_cast<uint64_t>(status.st_size);
  file->modified = modificationTimeOf(status);
  return true;
}

bool inputFileChanged(const InputFile& file) {
  struct stat status;
  if (fstat(descriptorOf(file.handle), &status) != 0)
    return true;
  return static_cast<uint64_t>(status.st_size) != file.length ||
         modificationTimeOf(status) != file.modified;
}

size_t readInputAt(const InputFile& file, uint64_t offset, void* buffer,
                   size_t count) {
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  size_t have = 0;
  while (have < count) {
    ssize_t got = pread(descriptorOf(file.handle), bytes + have, count - have,
                        static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    have += static_cast<size_t>(got);
  }
  return have;
}

void closeInputFile(InputFile* file) {
  if (file->handle >= 0)
    close(descriptorOf(file->handle));
  file->handle = -1;
}

bool createOutputFile(const std::string& directory, OutputFile* file) {
  file->directory = directory;
  const int folder = open(directory.empty() ? "." : directory.c_str(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    file->failure = reasonOfError(errno);
    return false;
  }
  file->folder = folder;
  // An unnamed file in the target's folder vanishes with the process,
  // however it ends, until it is linked in under a name.
  int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    file->handle = fd;
    file->removedOnExit = true;
    return true;
  }
  // File systems without unnamed files (FAT, exFAT, network shares) get a
  // named one, removed again if the run is interrupted.
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = freshTemporaryName(attempt);
    SignalsHeld held;
    fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Tells the clean-up of every other run, on this machine or another
      // sharing the folder, that this file is still being written. Until
      // the lock stands another run's clean-up may take the file: where it
      // locked it first, or the name no longer names it, the next name is
      // tried. (A file system without locks refuses the lock otherwise.)
      const bool lockedFirst = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (lockedFirst || !namesOpenFile(folder, name, fd)) {
        close(fd);
        continue;
      }
      removeTemporaryOnInterrupt(folder, name);
      file->handle = fd;
      file->temporaryName = name;
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  file->failure = reasonOfError(errno);
  close(folder);
  file->folder = -1;
  return false;
}

namespace {

// How much of a replacing output is written before its writeback is
// started again.
const uint64_t kWritebackStep = 8u << 20;

// Starts writing what fd holds so far to the disk, without waiting, where
// the file will replace another, so that the flush before its rename finds
// most of it written already.
void noteWritten(OutputFile* file, int fd, uint64_t count) {
  if (!file->replacing)
    return;
  file->unflushed += count;
  if (file->unflushed >= kWritebackStep) {
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    file->unflushed = 0;
  }
}

}  // namespace

bool appendOutput(OutputFile* file, const void* bytes, size_t count) {
  const int fd = descriptorOf(file->handle);
  if (!writeAll(fd, static_cast<const unsigned char*>(bytes), count)) {
    file->failure = reasonOfError(errno);
    return false;
  }
  noteWritten(file, fd, count);
  return true;
}

bool writeOutputAt(OutputFile* file, uint64_t offset, const void* bytes,
                   size_t count) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    ssize_t written = pwrite(descriptorOf(file->handle), data, count,
                             static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      file->failure = reasonOfError(written < 0 ? errno : ENOSPC);
      return false;
    }
    data += written;
    offset += static_cast<uint64_t>(written);
    count -= static_cast<size_t>(written);
  }
  return true;
}

namespace {

CopyResult copyBySplicing(const InputFile& input, uint64_t offset, uint64_t count,
                          OutputFile* output) {
  const int in = descriptorOf(input.handle);
  const int out = descriptorOf(output->handle);
  // splice moves the input's cached pages into a pipe by reference, and
  // from the pipe into the output: each byte is copied once, as cp does,
  // where read and write copy it twice. The samples move from offset 44
  // or 60 to offset 36, so a whole-page copy (copy_file_range) is no help.
  Pipe pipe;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return copyThroughBuffer(in, offset, count, out);
  pipe.read = fds[0];
  pipe.write = fds[1];
  int capacity = fcntl(pipe.write, F_SETPIPE_SZ, 1 << 20);
  if (capacity <= 0)
    capacity = fcntl(pipe.write, F_GETPIPE_SZ);
  if (capacity <= 0)
    capacity = 1 << 16;

  loff_t position = static_cast<loff_t>(offset);
  while (count > 0) {
    size_t want = count < static_cast<uint64_t>(capacity)
                      ? static_cast<size_t>(count)
                      : static_cast<size_t>(capacity);
    ssize_t got = splice(in, &position, pipe.write, nullptr, want,
                         SPLICE_F_MOVE | SPLICE_F_MORE);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      return copyThroughBuffer(in, static_cast<uint64_t>(position), count, out);
    if (got <= 0)
      return CopyResult::InputEnded;
    size_t inPipe = static_cast<size_t>(got);
    while (inPipe > 0) {
      ssize_t put = splice(pipe.read, nullptr, out, nullptr, inPipe,
                           SPLICE_F_MOVE | SPLICE_F_MORE);
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0 && errno == EINVAL) {
        // The output's file system takes nothing from a pipe.
        if (!drainPipeByCopy(pipe.read, inPipe, out))
          return CopyResult::OutputFailed;
        count -= static_cast<uint64_t>(got);
        return count == 0 ? CopyResult::Copied
                          : copyThroughBuffer(in, static_cast<uint64_t>(position),
                                              count, out);
      }
      if (put <= 0)
        return CopyResult::OutputFailed;
      inPipe -= static_cast<size_t>(put);
      noteWritten(output, out, static_cast<uint64_t>(put));
    }
    count -= static_cast<uint64_t>(got);
  }
  return CopyResult::Copied;
}

}  // namespace

CopyResult copyInputToOutput(const InputFile& input, uint64_t offset,
                             uint64_t count, OutputFile* output) {
  const CopyResult result = copyBySplicing(input, offset, count, output);
  if (result == CopyResult::OutputFailed)
    output->failure = reasonOfError(errno);
  return result;
}

namespace {

// Links the unnamed file behind fd in at name in folder; false with errno
// set.
bool linkUnnamedFile(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != ENOENT)
    return false;
  // Without /proc; this way needs a privilege that root has.
  return linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Renames from to to in folder unless to exists; false with errno set
// (EEXIST when it does).
bool renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system that cannot rename without replacing may still link.
  if (linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    unlinkat(folder, from.c_str(), 0);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP)
    return false;
  // Neither (exFAT): the check and the rename go under a lock on the
  // folder itself, which every run that names a file here this way takes,
  // so that of two runs at once the second finds the first one's file.
  const int folderLock = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderLock >= 0)
    flock(folderLock, LOCK_EX);
  struct stat status;
  bool renamed = false;
  if (fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    errno = EEXIST;
  else
    renamed = renameat(folder, from.c_str(), folder, to.c_str()) == 0;
  const int error = errno;
  if (folderLock >= 0)
    close(folderLock);
  errno = error;
  return renamed;
}

// Flushes a folder's entries to the disk, so that a name that replaced
// another survives a power loss. A failure changes nothing that the run
// can undo: the file has its name.
void syncFolder(int folder) {
  const int entries = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entries < 0)
    return;
  fsync(entries);
  close(entries);
}

// Holds the lock on the file open as fd, named name in folder, through a
// second descriptor of its own, so that fd can be closed (and its last
// errors heard) while the clean-up of other runs still finds the file
// locked. Shared locks, fd's and this one, stand side by side; the
// clean-up's exclusive one is refused while either stands. Returns the
// descriptor, or -1 where name is no longer the file open as fd.
int holdLockOnName(int fd, int folder, const std::string& name) {
  flock(fd, LOCK_SH | LOCK_NB);
  const int held = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (held < 0)
    return -1;
  struct stat written, named;
  if (fstat(fd, &written) != 0 || fstat(held, &named) != 0 ||
      written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
    close(held);
    return -1;
  }
  flock(held, LOCK_SH | LOCK_NB);
  return held;
}

// Gives the finished file, open as fd and named temporary in folder, the
// name name, and closes fd. The file takes its name only once it is whole:
// flushed to the disk where it replaces a file, and closed, which is where
// network file systems report a write that failed. Any error before leaves
// an old file of that name as it was and removes the temporary one alone;
// what no longer stands under the temporary name is not this run's and is
// left alone.
CommitResult closeAndName(int fd, int folder, const std::string& temporary,
                          const std::string& name, bool replace, int* error) {
  const int held = holdLockOnName(fd, folder, temporary);
  // A power cut before a new file reached the disk loses the new file
  // alone; one that replaced an older file unflushed could leave neither.
  struct stat existing;
  const bool replacesOld =
      replace && fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  bool whole = !replacesOld || fsync(fd) == 0;
  if (!whole)
    *error = errno;
  if (close(fd) != 0 && whole) {
    *error = errno;
    whole = false;
  }
  CommitResult result = CommitResult::Failed;
  const bool ours = held >= 0 && namesOpenFile(folder, temporary, held);
  if (whole && ours) {
    if (replace ? renameat(folder, temporary.c_str(), folder, name.c_str()) == 0
                : renameWithoutReplacing(folder, temporary, name))
      result = CommitResult::Committed;
    else if (errno == EEXIST && !replace)
      result = CommitResult::TargetExists;
    else
      *error = errno;
  } else if (whole) {
    // The temporary name no longer names this file: no reason to give.
    *error = 0;
  }
  if (result == CommitResult::Committed && replacesOld)
    syncFolder(folder);
  if (result != CommitResult::Committed && ours)
    unlinkat(folder, temporary.c_str(), 0);
  if (held >= 0)
    close(held);
  return result;
}

// An unnamed file first takes a fresh temporary name, locked before it is
// seen, with the signals that end a run held back until it has its own
// name. Only SIGKILL can leave the fresh name behind, for a later run to
// remove.
CommitResult commitUnnamedFile(int fd, int folder, const std::string& name, bool replace,
                               int* error) {
  SignalsHeld held;
  flock(fd, LOCK_EX | LOCK_NB);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string fresh = freshTemporaryName(attempt);
    if (linkUnnamedFile(fd, folder, fresh))
      return closeAndName(fd, folder, fresh, name, replace, error);
    if (errno != EEXIST)
      break;
  }
  *error = errno;
  close(fd);
  return CommitResult::Failed;
}

// Where the folder is shared, another run may have removed the temporary
// name and a third taken it, so the name is checked to be still this
// file's; the lock is held until the file has moved.
CommitResult commitNamedFile(int fd, int folder, const std::string& temporary,
                             const std::string& name, bool replace, int* error) {
  SignalsHeld held;
  const CommitResult result = closeAndName(fd, folder, temporary, name, replace, error);
  forgetPendingTemporary();
  return result;
}

}  // namespace

CommitResult commitOutputFile(OutputFile* file, const std::string& target,
                              bool replace) {
  const int fd = descriptorOf(file->handle);
  const int folder = descriptorOf(file->folder);
  file->handle = -1;
  file->folder = -1;
  const std::string name = leafOf(target);
  int error = 0;
  const CommitResult result =
      file->temporaryName.empty()
          ? commitUnnamedFile(fd, folder, name, replace, &error)
          : commitNamedFile(fd, folder, file->temporaryName, name, replace, &error);
  if (result == CommitResult::Failed)
    file->failure = reasonOfError(error);
  close(folder);
  return result;
}

void discardOutputFile(OutputFile* file) {
  const int fd = descriptorOf(file->handle);
  const int folder = descriptorOf(file->folder);
  if (fd >= 0 && folder >= 0 && !file->temporaryName.empty()) {
    SignalsHeld held;
    if (namesOpenFile(folder, file->temporaryName, fd))
      unlinkat(folder, file->temporaryName.c_str(), 0);
    forgetPendingTemporary();
  }
  if (fd >= 0)
    close(fd);
  if (folder >= 0)
    close(folder);
  file->handle = -1;
  file->folder = -1;
}

bool pathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool folderEntries(const std::string& path, std::vector<FolderEntry>* entries,
                   SystemReason* reason) {
  entries->clear();
  DIR* listing = opendir(path.empty() ? "." : path.c_str());
  if (!listing) {
    *reason = reasonOfError(errno);
    return false;
  }
  const int folder = dirfd(listing);
  while (const struct dirent* found = readdir(listing)) {
    if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
      continue;
    FolderEntry entry;
    entry.name = found->d_name;
    struct stat status;
    entry.isLink = fstatat(folder, found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(status.st_mode);
    entry.isFolder = fstatat(folder, found->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    entries->push_back(entry);
  }
  closedir(listing);
  return true;
}

std::string resolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved)
    return std::string();
  const std::string result = resolved;
  free(resolved);
  return result;
}

char folderSeparator() {
  return '/';
}

bool makeFolder(const std::string& path, SystemReason* reason) {
  if (mkdir(path.c_str(), 0777) == 0)
    return true;
  const int error = errno;
  if (isFolder(path))
    return true;
  *reason = reasonOfError(error);
  return false;
}

unsigned availableCores() {
  // The cores this process may run on, which are fewer than the machine's
  // when it is pinned (taskset, a container's CPU set): a thread more than
  // that only waits for its turn.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}
