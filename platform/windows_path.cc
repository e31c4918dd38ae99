#include "platform/windows_path.h"

#include <vector>

namespace {

bool isDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::wstring withBackslashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/')
      c = L'\\';
  return path;
}

bool hasPrefix(const std::wstring& path, const wchar_t* prefix) {
  return path.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

// Splits an absolute path with backslashes into its root, written as it is
// to be returned (\\?\C: or \\?\UNC\server\share), and what follows it.
// False when the path is not absolute.
bool splitRoot(const std::wstring& path, std::wstring* root, std::wstring* rest) {
  std::wstring body = path;
  bool verbatim = false;
  if (hasPrefix(body, L"\\\\?\\")) {
    // A base folder that already has the prefix (a long current folder).
    body = body.substr(4);
    verbatim = true;
    if (hasPrefix(body, L"UNC\\"))
      body = L"\\\\" + body.substr(4);
  }
  if (body.size() >= 2 && isDriveLetter(body[0]) && body[1] == L':' &&
      (body.size() == 2 || body[2] == L'\\')) {
    *root = L"\\\\?\\" + body.substr(0, 2);
    *rest = body.substr(2);
    return true;
  }
  if (hasPrefix(body, L"\\\\") && (verbatim || body.size() > 2)) {
    // \\server\share: both names belong to the root.
    std::wstring::size_type server = body.find(L'\\', 2);
    std::wstring::size_type share =
        server == std::wstring::npos ? server : body.find(L'\\', server + 1);
    std::wstring::size_type end = share == std::wstring::npos ? body.size() : share;
    *root = L"\\\\?\\UNC\\" + body.substr(2, end - 2);
    *rest = body.substr(end);
    return true;
  }
  return false;
}

// rest's segments with "." and ".." resolved; ".." stops at the root.
std::wstring normalSegments(const std::wstring& rest) {
  std::vector<std::wstring> segments;
  std::wstring::size_type start = 0;
  while (start <= rest.size()) {
    std::wstring::size_type end = rest.find(L'\\', start);
    if (end == std::wstring::npos)
      end = rest.size();
    std::wstring segment = rest.substr(start, end - start);
    if (segment == L"..") {
      if (!segments.empty())
        segments.pop_back();
    } else if (!segment.empty() && segment != L".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::wstring joined;
  for (const std::wstring& segment : segments)
    joined += L"\\" + segment;
  return joined.empty() ? L"\\" : joined;
}

}  // namespace

bool isDriveRelativeWindowsPath(const std::wstring& path) {
  return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':' &&
         (path.size() == 2 || (path[2] != L'\\' && path[2] != L'/'));
}

std::wstring extendedWindowsPath(const std::wstring& path, const std::wstring& base) {
  const std::wstring slashed = withBackslashes(path);
  if (hasPrefix(slashed, L"\\\\?\\") || hasPrefix(slashed, L"\\\\.\\"))
    return slashed;

  std::wstring root, rest;
  if (!splitRoot(slashed, &root, &rest)) {
    std::wstring baseRoot, baseRest;
    if (!splitRoot(withBackslashes(base), &baseRoot, &baseRest))
      return slashed;
    if (isDriveRelativeWindowsPath(slashed))
      rest = baseRest + L"\\" + slashed.substr(2);
    else if (hasPrefix(slashed, L"\\"))
      rest = slashed;  // from the root of the current folder's drive
    else
      rest = baseRest + L"\\" + slashed;
    root = baseRoot;
  }
  return root + normalSegments(rest);
}
