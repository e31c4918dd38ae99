#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

namespace {

// The program's narrow paths, in the ANSI code page (UTF-8 where the
// manifest is honoured), as a wide path with the \\?\ prefix. The ANSI file
// calls stop at 260 characters; the wide ones with this prefix reach every
// path the file system holds. The prefix turns off the system's clean-up of
// the path, so the path is made absolute and its slashes turned into
// backslashes first.
std::wstring extendedPath(const std::string& path) {
  int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0)
    return std::wstring();
  std::vector<wchar_t> wide(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
  if (wcsncmp(wide.data(), L"\\\\?\\", 4) == 0)
    return std::wstring(wide.data());

  DWORD fullLength = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
  if (fullLength == 0)
    return std::wstring(wide.data());
  std::vector<wchar_t> full(fullLength);
  fullLength = GetFullPathNameW(wide.data(), fullLength, full.data(), nullptr);
  if (fullLength == 0 || fullLength >= full.size())
    return std::wstring(wide.data());
  std::wstring absolute(full.data(), fullLength);
  if (absolute.compare(0, 4, L"\\\\.\\") == 0)
    return absolute;  // a device, which takes no prefix
  if (absolute.compare(0, 2, L"\\\\") == 0)
    return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

}  // namespace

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

void showErrorDialog(const std::string& title, const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK);
}

FILE* openForReading(const std::string& path) {
  return _wfopen(extendedPath(path).c_str(), L"rb");
}

FILE* createNewFile(const std::string& path) {
  HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "wb");
  if (!stream)
    _close(fd);
  return stream;
}

bool fileLength(FILE* stream, uint64_t* length) {
  __int64 size = _filelengthi64(_fileno(stream));
  if (size < 0)
    return false;
  *length = static_cast<uint64_t>(size);
  return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
  const std::wstring source = extendedPath(from);
  const std::wstring target = extendedPath(to);
  // While another program has the old file open (a virus scanner looking
  // at it, or a second conversion of the same name putting its own file in
  // place at the same moment) Windows refuses to replace it. Such a hold
  // lasts moments, so try again for about half a second before giving up.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        attempt == 20)
      return false;
    Sleep(25);
  }
}

void removeFile(const std::string& path) {
  DeleteFileW(extendedPath(path).c_str());
}

unsigned long currentProcessId() {
  return GetCurrentProcessId();
}
