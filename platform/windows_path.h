// Windows paths made absolute the way the file system itself reads them,
// without the DOS-era rewriting that GetFullPathNameW applies first: that
// turns "aux.wav" into the device \\.\aux and "Vol.\door.wav" into
// "Vol\door.wav". Pure string work, so that it is tested on every platform.
#ifndef QUORVEL_PLATFORM_WINDOWS_PATH_H_
#define QUORVEL_PLATFORM_WINDOWS_PATH_H_

#include <string>

/// True for a drive-relative path such as "C:door.wav": a drive letter and
/// colon with no separator after them.
bool isDriveRelativeWindowsPath(const std::wstring& path);

/// path (with either slash) as an absolute path with the \\?\ prefix, or
/// \\?\UNC\ for \\server\share. A relative path is joined to base, which is
/// absolute: the current folder, or for "C:name" that drive's current
/// folder. "." and ".." segments are resolved; every other name, device-like
/// names, trailing dots and spaces included, stays as it was. A path that
/// already has a \\?\ or \\.\ prefix, in either slash direction, is only
/// given backslashes.
std::wstring extendedWindowsPath(const std::wstring& path, const std::wstring& base);

#endif  // QUORVEL_PLATFORM_WINDOWS_PATH_H_
