#include "platform/platform.h"
#include "platform/temporary_names.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/windows_path.h"

namespace {

// The copy goes through one buffer this size, straight between the two
// handles with no C runtime stream in between.
const DWORD kCopyBufferLength = 1 << 20;

HANDLE handleOf(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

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

// The program's narrow paths, in the ANSI code page (UTF-8 where the
// manifest is honoured), as a wide path with the \\?\ prefix. The ANSI file
// calls stop at 260 characters; the wide ones with this prefix reach every
// path the file system holds, and take each name as it is spelled.
std::wstring extendedPath(const std::string& path) {
  const std::wstring wide = wideOf(path);
  return extendedWindowsPath(wide, baseFolderFor(wide));
}

bool setDeleteOnClose(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Renames the open file behind handle to target; false with the last
// error set.
bool renameByHandle(HANDLE handle, const std::wstring& target, bool replace) {
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  memcpy(info->FileName, target.c_str(), nameBytes + 0);
  return SetFileInformationByHandle(handle, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// Reads at offset. Moving the file pointer and reading on is as fast as a
// plain read; a read with an OVERLAPPED offset measured a third slower
// under Wine.
bool readAt(HANDLE handle, uint64_t offset, void* buffer, DWORD count, DWORD* got) {
  *got = 0;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) &&
         ReadFile(handle, buffer, count, got, nullptr);
}

// Reads on from where the last read ended.
bool readOn(HANDLE handle, void* buffer, DWORD count, DWORD* got) {
  *got = 0;
  return ReadFile(handle, buffer, count, got, nullptr) != 0;
}

bool writeAll(HANDLE handle, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    DWORD step = count < (1u << 30) ? static_cast<DWORD>(count) : (1u << 30);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, step, &written, nullptr) || written == 0)
      return false;
    bytes += written;
    count -= written;
  }
  return true;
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

namespace {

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

}  // namespace

bool isDirectorySeparator(char c) {
  return c == '\\' || c == '/';
}

bool endsFolderPart(char c) {
  // "C:door.wav" names door.wav in drive C's current folder; kept whole,
  // "C:door.cau" would be a stream of a file named C on NTFS.
  return c == '\\' || c == '/' || c == ':';
}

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

namespace {

bool dialogsOnErrorOutput = false;

}  // namespace

void showDialogsOnErrorOutput() {
  dialogsOnErrorOutput = true;
}

bool dialogsAreMessageBoxes() {
  return !dialogsOnErrorOutput;
}

void showErrorDialog(const std::string& title, const std::string& text) {
  // A box that cannot be shown (no display, as under Wine over ssh, where
  // MessageBoxA gives -1 rather than 0) says nothing: its text goes where
  // the Linux program writes it.
  if (!dialogsOnErrorOutput && MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK) > 0)
    return;
  // As the Linux program writes it.
  const std::string message = title + ": " + text + "\n";
  fwrite(message.data(), 1, message.size(), stderr);
  fflush(stderr);
}

void printToConsole(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

namespace {

// The length of the progress line in the console, 0 when there is none.
size_t progressShown = 0;

bool errorOutputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Back to the line's start, text, and spaces over what is left of the
// last line: consoles before Windows 10 know no escape sequences.
void rewriteProgressLine(const std::string& text) {
  std::string line = "\r" + text;
  if (text.size() < progressShown)
    line += std::string(progressShown - text.size(), ' ') + "\r" + text;
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

}  // namespace

void showProgress(const std::string& line) {
  if (!errorOutputIsConsole())
    return;
  rewriteProgressLine(line);
  progressShown = line.size();
}

void clearProgress() {
  if (progressShown == 0)
    return;
  rewriteProgressLine("");
  fputs("\r", stderr);
  progressShown = 0;
}

void showOnTerminal(const std::string& line) {
  if (!errorOutputIsConsole())
    return;
  fprintf(stderr, "%s\n", line.c_str());
  fflush(stderr);
}

namespace {

// In the system's 100-nanosecond ticks; 0 where it cannot tell.
uint64_t lastWriteTimeOf(HANDLE handle) {
  FILETIME written;
  if (!GetFileTime(handle, nullptr, nullptr, &written))
    return 0;
  return (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
}

}  // namespace

bool openInputFile(const std::string& path, InputFile* file) {
  HANDLE handle = CreateFileW(extendedPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  // A device or pipe that a path names would never end: only files on a
  // disk are read.
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
      size.QuadPart < 0) {
    CloseHandle(handle);
    return false;
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->length = static_cast<uint64_t>(size.QuadPart);
  file->modified = lastWriteTimeOf(handle);
  return true;
}

bool inputFileChanged(const InputFile& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handleOf(file.handle), &size))
    return true;
  return static_cast<uint64_t>(size.QuadPart) != file.length ||
         lastWriteTimeOf(handleOf(file.handle)) != file.modified;
}

size_t readInputAt(const InputFile& file, uint64_t offset, void* buffer,
                   size_t count) {
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  size_t have = 0;
  while (have < count) {
    const size_t left = count - have;
    DWORD step = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
    DWORD got = 0;
    if (!readAt(handleOf(file.handle), offset + have, bytes + have, step, &got) ||
        got == 0)
      break;
    have += got;
  }
  return have;
}

void closeInputFile(InputFile* file) {
  if (file->handle != -1)
    CloseHandle(handleOf(file->handle));
  file->handle = -1;
}

// The delete mark must be cleared before the file can be renamed, so a run
// ended by the task manager (TerminateProcess, which nothing can catch) in
// between leaves the temporary name behind. A run still going holds its
// file open unshared, on this machine or another sharing the folder, so
// that Windows refuses to remove it: that is its lock, whatever process
// holds its process id now. Only plain files are removed.
void removeLeftoversOfDeadRuns(const std::string& directory) {
  const std::wstring folder = extendedPath(directory.empty() ? "." : directory);
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\')
    pattern += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((pattern + L"quorvel-*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    const DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (isTemporaryName(narrowOf(found.cFileName)) && !(found.dwFileAttributes & kNotPlain))
      DeleteFileW((pattern + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool createOutputFile(const std::string& directory, OutputFile* file) {
  file->directory = directory;
  // The file is marked for deletion as soon as it exists, so that however
  // the process ends (a closed console window, the task manager) Windows
  // removes it; the mark is cleared only when the file is complete.
  // Opened for no sharing: while it is written no other program, nor the
  // clean-up of another run, here or on another machine sharing the
  // folder, can open or remove it.
  // Far more names than runs at once ever hold.
  for (int attempt = 0; attempt < 4096; ++attempt) {
    const std::string fileName = temporaryName(GetCurrentProcessId(), attempt);
    HANDLE handle = CreateFileW(extendedPath(directory + fileName).c_str(),
                                GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
        continue;
      file->failure = reasonOfError(GetLastError());
      return false;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    file->temporaryName = fileName;
    file->removedOnExit = setDeleteOnClose(handle, true);
    return true;
  }
  return false;
}

bool appendOutput(OutputFile* file, const void* bytes, size_t count) {
  if (writeAll(handleOf(file->handle), static_cast<const unsigned char*>(bytes), count))
    return true;
  file->failure = reasonOfError(GetLastError());
  return false;
}

bool writeOutputAt(OutputFile* file, uint64_t offset, const void* bytes,
                   size_t count) {
  // A write at an offset moves the file pointer; put it back afterwards.
  const HANDLE handle = handleOf(file->handle);
  LARGE_INTEGER here = {}, zero = {};
  if (!SetFilePointerEx(handle, zero, &here, FILE_CURRENT))
    return false;
  LARGE_INTEGER there;
  there.QuadPart = static_cast<LONGLONG>(offset);
  bool written = SetFilePointerEx(handle, there, nullptr, FILE_BEGIN) &&
                 writeAll(handle, static_cast<const unsigned char*>(bytes), count);
  if (!written)
    file->failure = reasonOfError(GetLastError());
  return SetFilePointerEx(handle, here, nullptr, FILE_BEGIN) && written;
}

CopyResult copyInputToOutput(const InputFile& input, uint64_t offset,
                             uint64_t count, OutputFile* output) {
  // Left uninitialised: a short file touches only the pages it needs.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyBufferLength]);
  bool first = true;
  while (count > 0) {
    DWORD want = count < kCopyBufferLength ? static_cast<DWORD>(count)
                                           : kCopyBufferLength;
    DWORD got = 0;
    bool read = first ? readAt(handleOf(input.handle), offset, buffer.get(), want, &got)
                      : readOn(handleOf(input.handle), buffer.get(), want, &got);
    first = false;
    // The file was checked to be long enough, but it can shrink while it is
    // copied (another program still writing it, a removed USB stick).
    if (!read || got == 0)
      return CopyResult::InputEnded;
    if (!writeAll(handleOf(output->handle), buffer.get(), got)) {
      output->failure = reasonOfError(GetLastError());
      return CopyResult::OutputFailed;
    }
    count -= got;
  }
  return CopyResult::Copied;
}

namespace {

// Gives the finished file its name; commitOutputFile holds off interruptions
// meanwhile.
CommitResult commitHeldOutputFile(OutputFile* file, const std::string& target,
                                  bool replace) {
  const HANDLE handle = handleOf(file->handle);
  file->handle = -1;
  CommitResult result = CommitResult::Failed;
  // The file takes its name only once it is whole on the disk: a write
  // that failed late (on a network share) is reported here, and the old
  // file stays.
  const std::wstring name = extendedPath(target);
  // Only a file that replaces another waits for the disk, as on Linux.
  const bool replacesOld = replace && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool flushed = !replacesOld || FlushFileBuffers(handle);
  if (!flushed)
    file->failure = reasonOfError(GetLastError());
  if (flushed && (!file->removedOnExit || setDeleteOnClose(handle, false))) {
    // While another program has the old file open (a virus scanner looking
    // at it, or a second conversion of the same name putting its own file
    // in place at the same moment) Windows refuses to replace it. Such a
    // hold lasts moments, so try again for about half a second.
    for (int attempt = 0;; ++attempt) {
      if (renameByHandle(handle, name, replace)) {
        result = CommitResult::Committed;
        break;
      }
      const DWORD error = GetLastError();
      if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        result = CommitResult::TargetExists;
        break;
      }
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
          attempt == 20) {
        // Refused access here is a folder or a held file in the way, not
        // a folder that takes no files: no reason to give.
        file->failure = error == ERROR_ACCESS_DENIED ? SystemReason::Other : reasonOfError(error);
        break;
      }
      Sleep(25);
    }
  }
  if (result != CommitResult::Committed)
    setDeleteOnClose(handle, true);
  CloseHandle(handle);
  if (result != CommitResult::Committed && !file->removedOnExit)
    DeleteFileW(extendedPath(file->directory + file->temporaryName).c_str());
  return result;
}

// Held while a finished file takes its name, so that an interruption ends
// the run before the move or after it, never during it.
SRWLOCK takingName = SRWLOCK_INIT;

// Windows' own default ends the process with STATUS_CONTROL_C_EXIT, but
// Wine's exits with 0, which tells a script that the batch went through.
// Files still being written are marked for deletion and go with the
// process.
BOOL WINAPI endOnInterrupt(DWORD) {
  AcquireSRWLockExclusive(&takingName);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void endRunOnConsoleInterrupt() { SetConsoleCtrlHandler(endOnInterrupt, TRUE); }

CommitResult commitOutputFile(OutputFile* file, const std::string& target,
                              bool replace) {
  AcquireSRWLockShared(&takingName);
  const CommitResult result = commitHeldOutputFile(file, target, replace);
  ReleaseSRWLockShared(&takingName);
  return result;
}

void discardOutputFile(OutputFile* file) {
  if (file->handle == -1)
    return;
  CloseHandle(handleOf(file->handle));
  file->handle = -1;
  if (!file->removedOnExit)
    DeleteFileW(extendedPath(file->directory + file->temporaryName).c_str());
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

std::string resolvedPath(const std::string& path) {
  HANDLE handle = CreateFileW(extendedPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
