// The helpers that the Windows files of the platform share: names as
// wide paths, and the system's reasons.
#include "platform/windows_calls.h"

#include <vector>

#include "platform/windows_path.h"

std::wstring wideOf(const std::string& text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0)
    return std::wstring();
  std::vector<wchar_t> wide(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  return std::wstring(wide.data());
}

// The program's narrow spelling of a wide name, in the ANSI code page (UTF-8
// where the manifest is honoured); empty where it has no such spelling.
std::string narrowOf(const std::wstring& text) {
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr,
                                         GetACP() == CP_UTF8 ? nullptr : &lossy);
  if (length <= 0 || lossy)
    return std::string();
  std::vector<char> narrow(static_cast<size_t>(length));
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
  return std::string(narrow.data());
}

namespace {

// The folder that a relative path starts from: the current folder, or for
// "C:name" the current folder of drive C. Asking for the full path of the
// bare "C:" involves no file name, so nothing is rewritten.
std::wstring baseFolderFor(const std::wstring& path) {
  std::wstring bare = isDriveRelativeWindowsPath(path) ? path.substr(0, 2) : L".";
  DWORD length = GetFullPathNameW(bare.c_str(), 0, nullptr, nullptr);
  if (length == 0)
    return std::wstring();
  std::vector<wchar_t> full(length);
  length = GetFullPathNameW(bare.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size())
    return std::wstring();
  return std::wstring(full.data(), length);
}

}  // namespace

// The program's narrow paths, in the ANSI code page (UTF-8 where the
// manifest is honoured), as a wide path with the \\?\ prefix. The ANSI file
// calls stop at 260 characters; the wide ones with this prefix reach every
// path the file system holds, and take each name as it is spelled.
std::wstring extendedPath(const std::string& path) {
  const std::wstring wide = wideOf(path);
  return extendedWindowsPath(wide, baseFolderFor(wide));
}

SystemReason reasonOfError(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return SystemReason::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return SystemReason::NoPermission;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return SystemReason::NameTooLong;
    case ERROR_WRITE_PROTECT:
      return SystemReason::ReadOnly;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return SystemReason::Gone;
    default:
      return SystemReason::Other;
  }
}
