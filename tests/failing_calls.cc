// Loaded into the program under test (LD_PRELOAD) to fail one call as a
// network file system fails it: with QUORVEL_FAIL_CALL=close (or fsync),
// that call on a file being written below the folder QUORVEL_FAIL_UNDER
// returns EIO, after closing (or flushing) it all the same.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failsHere(const char* call, int fd) {
  const char* which = getenv("QUORVEL_FAIL_CALL");
  const char* folder = getenv("QUORVEL_FAIL_UNDER");
  if (!which || !folder || strcmp(which, call) != 0)
    return false;
  const int flags = fcntl(fd, F_GETFL);
  struct stat status;
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &status) != 0 ||
      !S_ISREG(status.st_mode))
    return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0)
    return false;
  path[length] = '\0';
  return strncmp(path, folder, strlen(folder)) == 0;
}

template <typename Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int close(int fd) {
  static const auto realClose = next<int (*)(int)>("close");
  const bool fail = failsHere("close", fd);
  const int result = realClose(fd);
  if (!fail)
    return result;
  errno = EIO;
  return -1;
}

extern "C" int fsync(int fd) {
  static const auto realFsync = next<int (*)(int)>("fsync");
  const bool fail = failsHere("fsync", fd);
  const int result = realFsync(fd);
  if (!fail)
    return result;
  errno = EIO;
  return -1;
}
