// Folders and the program's place on Windows: its own path, the
// separators, a folder's entries, links (reparse points) resolved, and the
// cores it may run on.
#include "platform/windows_calls.h"
#include "platform/platform.h"

#include <thread>
#include <vector>

std::string executablePath() {
  // The count is the only sign that the path was cut short, so grow the
  // buffer until the path fits with room for its terminator.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return std::string();
    if (length < buffer.size())
      return std::string(buffer.data(), length);
    if (buffer.size() >= 32768 * 4)
      return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool isDirectorySeparator(char c) {
  return c == '\\' || c == '/';
}

bool endsFolderPart(char c) {
  // "C:door.wav" names door.wav in drive C's current folder; kept whole,
  // "C:door.cau" would be a stream of a file named C on NTFS.
  return c == '\\' || c == '/' || c == ':';
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderEntries(const std::string& path, std::vector<FolderEntry>* entries,
                   SystemReason* reason) {
  entries->clear();
  std::wstring pattern = extendedPath(path.empty() ? "." : path);
  if (!pattern.empty() && pattern.back() != L'\\')
    pattern += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." and "..".
    *reason = reasonOfError(GetLastError());
    return false;
  }
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
      continue;
    FolderEntry entry;
    entry.name = narrowOf(found.cFileName);
    entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!entry.name.empty())
      entries->push_back(entry);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

namespace {

// The file or folder at path, opened to ask about it alone: no reading, no
// writing, and every other program's use left as it is.
HANDLE openToAsk(const std::string& path) {
  return CreateFileW(extendedPath(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string fileIdentity(const std::string& path) {
  HANDLE handle = openToAsk(path);
  if (handle == INVALID_HANDLE_VALUE)
    return std::string();
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known)
    return std::string();
  return std::to_string(information.dwVolumeSerialNumber) + ":" +
         std::to_string((uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

std::string resolvedPath(const std::string& path) {
  HANDLE handle = openToAsk(path);
  if (handle == INVALID_HANDLE_VALUE)
    return std::string();
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size())
    return std::string();
  return narrowOf(std::wstring(buffer.data(), length));
}

char folderSeparator() {
  return '\\';
}

bool makeFolder(const std::string& path, SystemReason* reason) {
  if (CreateDirectoryW(extendedPath(path).c_str(), nullptr) != 0)
    return true;
  const DWORD error = GetLastError();
  if (isFolder(path))
    return true;
  *reason = reasonOfError(error);
  return false;
}

unsigned availableCores() {
  // The cores this process may run on, fewer than the machine's when it
  // was started with an affinity (start /affinity).
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned allowed = 0;
    for (; process != 0; process &= process - 1)
      ++allowed;
    return allowed;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}
