// What the converter needs from the operating system, behind one narrow
// interface: one file of this folder per platform implements it.
#ifndef QUORVEL_PLATFORM_PLATFORM_H_
#define QUORVEL_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Why a call to the system failed, in the few kinds that a message
/// names; Other for the rest.
enum class SystemReason { None, NoSpace, NoPermission, NameTooLong, ReadOnly, Gone, Other };

/// The full path of the running program, however long; empty when the
/// system cannot tell.
std::string executablePath();

/// True for the characters that separate directories in the program's own
/// path on this platform.
bool isDirectorySeparator(char c);

/// True for the characters after which a file name starts on this
/// platform: both slashes everywhere, and on Windows also the colon of a
/// drive-relative path such as "C:door.wav".
bool endsFolderPart(char c);

/// True when the folder directory takes names with no regard to letter
/// case, as its file system answers: on Windows always; on Linux for FAT,
/// exFAT and NTFS (a USB stick) and folders of ext4 with casefold, found by
/// asking the file system for a file by another case of its name.
bool folderFoldsCase(const std::string& directory);

/// True when two paths spelled by the same run name the same file in a
/// folder: equal, and where the folder folds case (foldsCase), equal but for
/// the case of any letter, A to Z and beyond.
bool namesSameFile(const std::string& first, const std::string& second, bool foldsCase);

/// Shows the modal error dialog (on Windows a message box with one OK
/// button, and the text on the error output where no box can be shown,
/// as with no display under Wine; elsewhere the text on standard error
/// after the title) and returns once it is closed.
void showErrorDialog(const std::string& title, const std::string& text);

/// True when showErrorDialog shows a message box, whose lines a small
/// screen limits; false where it writes on the error output, which has
/// room for every line.
bool dialogsAreMessageBoxes();

/// From now on showErrorDialog writes on the error output, as elsewhere,
/// in place of a message box, so that a script runs unattended
/// (--no-dialog). Where dialogs go there already, nothing changes.
void showDialogsOnErrorOutput();

/// Prints text on standard output, as a command-line tool does.
void printToConsole(const std::string& text);

/// Shows line, how far a long run is, on one line of the error output
/// that each call rewrites, where that output is a terminal (on Windows a
/// console, as the one that opens for a dropped file); elsewhere, as in a
/// pipe or a file, shows nothing, so that scripts see only the messages.
void showProgress(const std::string& line);

/// Clears the line that showProgress wrote, if it wrote one.
void clearProgress();

/// Writes line, and a line break, on the error output where that is a
/// terminal (on Windows a console); elsewhere nothing: a run's last word
/// to a person, which scripts never see.
void showOnTerminal(const std::string& line);

struct InputFile;
struct OutputFile;
void closeInputFile(InputFile* file);
void discardOutputFile(OutputFile* file);

/// An ordinary file opened for reading, closed with the object.
struct InputFile {
  intptr_t handle = -1;  ///< A descriptor, or a HANDLE on Windows.
  uint64_t length = 0;   ///< Its length when it was opened.
  uint64_t modified = 0; ///< When it was last written then, as the system counts.

  InputFile() = default;
  ~InputFile() { closeInputFile(this); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

/// Opens the regular file at path for reading, without ever blocking:
/// false for a missing or locked file and for anything that is not an
/// ordinary file (a folder, a named pipe, a device).
bool openInputFile(const std::string& path, InputFile* file);

/// Reads up to count bytes from offset; returns how many it read, fewer
/// only at the end of the file or on a read error.
size_t readInputAt(const InputFile& file, uint64_t offset, void* buffer,
                   size_t count);

/// Closes the file; the object's end does so too.
void closeInputFile(InputFile* file);

/// True when the file's length or the time it was last written are not
/// what they were when it was opened: something wrote to it meanwhile, as
/// a copy still running or an editor saving over it in place does.
bool inputFileChanged(const InputFile& file);

/// A file being written, which disappears with the process, however that
/// ends, unless it is committed: on Linux an unnamed file, on Windows a
/// file marked for deletion.
struct OutputFile {
  intptr_t handle = -1;
  std::string directory;  ///< Where it will be committed.
  /// That folder, held open from the start where the system allows, so
  /// that the file is committed into the folder it was started in even if
  /// the path comes to name another one meanwhile.
  intptr_t folder = -1;
  /// Its name in directory while it is written, where it has one.
  std::string temporaryName;
  /// The system removes it if the process ends before it is committed.
  bool removedOnExit = false;
  /// It will replace an older file: the system starts writing it to the
  /// disk as it is written, so that the flush before it takes its name
  /// overlaps the writing. Set by the caller after createOutputFile.
  bool replacing = false;
  /// Bytes written since its writeback was last started.
  uint64_t unflushed = 0;
  /// Why the last call on it that failed failed.
  SystemReason failure = SystemReason::None;

  OutputFile() = default;
  /// A file never committed is discarded: nothing of it is left.
  ~OutputFile() { discardOutputFile(this); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
};

/// Makes an interruption from the console (Ctrl+C, Ctrl+Break, a closed
/// console window) end the run with a non-zero exit code once any file
/// taking its name has taken it, leaving no file half-written. Called once
/// as a run starts. (Elsewhere the signals' own ends do this already.)
void endRunOnConsoleInterrupt();

/// Removes the temporary files in directory that earlier runs, killed
/// outright at the moment a finished file took its name, left behind;
/// never those of runs still going. Called once as a run starts.
void removeLeftoversOfDeadRuns(const std::string& directory);

/// Starts an output file, in file (a fresh object), in directory (ending in
/// its separator, or empty for the current folder); false when the folder
/// takes no new file.
bool createOutputFile(const std::string& directory, OutputFile* file);

/// Appends count bytes; false when they could not all be written.
bool appendOutput(OutputFile* file, const void* bytes, size_t count);

/// Writes count bytes at offset, which lies within what was appended.
bool writeOutputAt(OutputFile* file, uint64_t offset, const void* bytes,
                   size_t count);

enum class CopyResult { Copied, InputEnded, OutputFailed };

/// Appends count bytes of input, taken from offset: in the kernel where the
/// system can, else through one buffer. InputEnded when the input holds
/// fewer bytes than that (it can shrink while it is copied).
CopyResult copyInputToOutput(const InputFile& input, uint64_t offset,
                             uint64_t count, OutputFile* output);

enum class CommitResult { Committed, TargetExists, Failed };

/// Gives the finished file the name target, in its directory, in one step:
/// a file already there is replaced whole when replace is set, and kept
/// (TargetExists) when not. Closes the file; on failure nothing is left.
/// Only a file that replaces another waits for the disk before it takes
/// the name: a new file is named as cp names it.
CommitResult commitOutputFile(OutputFile* file, const std::string& target,
                              bool replace);

/// Closes the file and leaves nothing of it behind; the object's end does
/// so too where it was not committed.
void discardOutputFile(OutputFile* file);

/// True when a file or folder exists at path.
bool pathExists(const std::string& path);

/// True when path names a folder (or a link to one).
bool isFolder(const std::string& path);

/// One entry of a folder.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  ///< A folder, or a link to one.
  bool isLink = false;    ///< A symbolic link (on Windows any reparse point).
};

/// Puts the entries of the folder at path into entries, "." and ".." left
/// out, in no order; false where it cannot be listed, with why in reason.
bool folderEntries(const std::string& path, std::vector<FolderEntry>* entries,
                   SystemReason* reason);

/// Which folder (or file) path is, however it is reached, through links or
/// another mount of it: its device and inode, on Windows its volume and
/// file index; empty where the system cannot tell.
std::string fileIdentity(const std::string& path);

/// path with every link resolved, as an absolute path; empty where it
/// names nothing.
std::string resolvedPath(const std::string& path);

/// The separator that this platform joins a folder and a name with.
char folderSeparator();

/// Makes the folder at path where it is not there yet (its parent must
/// be); false where there is none afterwards, with why in reason.
bool makeFolder(const std::string& path, SystemReason* reason);

/// How many threads the program may keep busy at once: the cores that
/// this process may run on.
unsigned availableCores();

#endif  // QUORVEL_PLATFORM_PLATFORM_H_
