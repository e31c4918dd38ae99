/*
 * Wraps POSIX calls, and Linux's /proc, to find the running program and to open, measure, rename
 * and delete files; failures come back as an empty string, null or false, except from removeFile
 * and showErrorDialog, which return nothing.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

std::string executablePath() {
  // readlink does not say whether it cut the path short, so grow the buffer
  // until the answer leaves room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return std::string();
    // readlink writes no terminator, so the count sets the string's length; 256 bytes in a
    // 256-byte buffer means another try with 512.
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

bool isDirectorySeparator(char c) {
  return c == '/';
}

void showErrorDialog(const std::string& title, const std::string& text) {
  std::string line = title + ": " + text + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

FILE* openForReading(const std::string& path) {
  return fopen(path.c_str(), "rb");
}

FILE* createNewFile(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step, so an existing file is never
  // truncated.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  // On success the stream owns fd, and fclose closes both.
  FILE* stream = fdopen(fd, "wb");
  if (!stream)
    close(fd);
  return stream;
}

bool fileLength(FILE* stream, uint64_t* length) {
  // Bytes still in the stream's buffer are not counted until flushed.
  struct stat status;
  if (fstat(fileno(stream), &status) != 0 || status.st_size < 0)
    return false;
  *length = static_cast<uint64_t>(status.st_size);
  return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
  // An existing target is replaced atomically; a move across file systems fails.
  return rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) {
  unlink(path.c_str());
}

unsigned long currentProcessId() {
  return static_cast<unsigned long>(getpid());
}
