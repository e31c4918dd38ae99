// What the Windows files of the platform share among themselves, behind
// platform.h: handles, the program's names as wide paths, the system's
// reasons, and the lock that a file taking its name holds.
#ifndef QUORVEL_PLATFORM_WINDOWS_CALLS_H_
#define QUORVEL_PLATFORM_WINDOWS_CALLS_H_

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

/// The handle that a handle of platform.h holds.
inline HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

/// text, in the ANSI code page (UTF-8 where the manifest is honoured), as
/// UTF-16; empty where it has no such spelling.
std::wstring wideOf(const std::string& text);

/// The program's narrow spelling of a wide name; empty where it has none.
std::string narrowOf(const std::wstring& text);

/// The program's narrow path as a wide path with the \\?\ prefix.
std::wstring extendedPath(const std::string& path);

/// The reason of platform.h that a GetLastError value stands for.
SystemReason reasonOfError(DWORD error);

/// Held, shared, while a finished file takes its name, and exclusively by
/// an interruption from the console, so that it ends the run before the
/// move or after it, never during it.
extern SRWLOCK takingName;

#endif  // QUORVEL_PLATFORM_WINDOWS_CALLS_H_
