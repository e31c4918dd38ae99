// The console and the dialogs on Windows: the message box, or the error
// output with --no-dialog, and the progress line in a console.
#include "platform/windows_calls.h"
#include "platform/platform.h"

#include <cstdio>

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
