// Temporary names on Windows: the clean-up of what runs ended outright
// left, and an interruption from the console that waits for a file taking
// its name.
#include "platform/windows_calls.h"
#include "platform/platform.h"
#include "platform/temporary_names.h"

// Held while a finished file takes its name, so that an interruption ends
// the run before the move or after it, never during it.
SRWLOCK takingName = SRWLOCK_INIT;

namespace {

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
