// Files on Windows: reading the input, writing the output into a file
// marked for deletion until it is complete, and the commit that gives it
// its name.
#include "platform/windows_calls.h"
#include "platform/platform.h"
#include "platform/temporary_names.h"

#include <memory>

namespace {

// The copy goes through one buffer this size, straight between the two
// handles with no C runtime stream in between.
const DWORD kCopyBufferLength = 1 << 20;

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

}  // namespace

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
