// Letter case on Windows: every folder takes Door.wav and door.wav for one
// name, compared as the file system does.
#include "platform/windows_calls.h"
#include "platform/platform.h"

bool folderFoldsCase(const std::string&) {
  return true;
}

bool namesSameFile(const std::string& first, const std::string& second, bool foldsCase) {
  // NTFS folds the case of every letter, not only A to Z: Écho and écho,
  // Ωmega and ωmega name one file. The system's own ordinal comparison
  // folds as the file system does.
  const std::wstring a = wideOf(first), b = wideOf(second);
  if ((a.empty() && !first.empty()) || (b.empty() && !second.empty()))
    return first == second;
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), foldsCase ? TRUE : FALSE) == CSTR_EQUAL;
}
