// Temporary names on Linux: the names of files being written, the signal
// handler that removes one when a run is interrupted, and the clean-up of
// what runs killed outright left.
#include "platform/linux_calls.h"
#include "platform/platform.h"
#include "platform/temporary_names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// A named temporary file, while one exists: an interrupted run removes it
// in its signal handler, which may only read what was set up before. The
// name is relative to the folder, which is set first.
volatile int pendingFolder = -1;
const char* volatile pendingTemporary = nullptr;

void removePendingTemporaryAndDie(int signal) {
  const char* name = pendingTemporary;
  if (name)
    unlinkat(pendingFolder, name, 0);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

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

std::string freshTemporaryName(int attempt) {
  return temporaryName(static_cast<uint64_t>(getpid()), attempt);
}

// True when name in folder is the very file open as fd, not one that took
// its name meanwhile.
bool namesOpenFile(int folder, const std::string& name, int fd) {
  struct stat open, named;
  return fstat(fd, &open) == 0 &&
         fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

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
