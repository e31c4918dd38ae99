// Files on Linux: reading the input, writing the output into an unnamed
// file (O_TMPFILE) or a named one, copying in the kernel (splice), and the
// commit that gives the finished file its name.
#include "platform/linux_calls.h"
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The fallback copy goes through one buffer this size: as fast as a plain
// file copy, and the memory used stays the same whatever the file's size.
const size_t kCopyBufferLength = 1 << 20;

// The part of path after its last slash: the name within its folder.
std::string leafOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

namespace {

// In nanoseconds, so that two writes within a second still differ.
uint64_t modificationTimeOf(const struct stat& status) {
  return static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
         static_cast<uint64_t>(status.st_mtim.tv_nsec);
}

}  // namespace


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
