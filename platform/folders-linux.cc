// Folders and the program's place on Linux: its own path (/proc/self/exe),
// the separators, a folder's entries, links resolved, and the cores it may
// run on (sched_getaffinity).
#include "platform/linux_calls.h"
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

std::string fileIdentity(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return std::string();
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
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
