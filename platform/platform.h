// What the converter needs from the operating system, behind one narrow
// interface: one file of this folder per platform implements it.
#ifndef QUORVEL_PLATFORM_PLATFORM_H_
#define QUORVEL_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>

/// The full path of the running program, however long; empty when the
/// system cannot tell.
std::string executablePath();

/// True for the characters that separate directories in the program's own
/// path on this platform.
bool isDirectorySeparator(char c);

/// Shows the modal error dialog (on Windows a message box with one OK
/// button; elsewhere one line on standard error) and returns once it is
/// closed.
void showErrorDialog(const std::string& title, const std::string& text);

/// Opens an existing file as a binary input stream; null on failure.
FILE* openForReading(const std::string& path);

/// Creates a file that does not exist yet and opens it as a binary output
/// stream; null when it exists already or cannot be created.
FILE* createNewFile(const std::string& path);

/// The length in bytes of the file behind stream, in 64 bits even where
/// `long` has 32; false when the system cannot tell.
bool fileLength(FILE* stream, uint64_t* length);

/// Moves the file at from over the path to in one step, replacing any
/// file there; false when it cannot.
bool replaceFile(const std::string& from, const std::string& to);

/// Deletes the file at path, if it can.
void removeFile(const std::string& path);

/// A number that no other running process has.
unsigned long currentProcessId();

#endif  // QUORVEL_PLATFORM_PLATFORM_H_
