// The console on Linux: messages on the error output, the progress line on
// a terminal, and what an interruption from it does.
#include "platform/platform.h"

#include <stdio.h>
#include <unistd.h>

void showErrorDialog(const std::string& title, const std::string& text) {
  std::string message = title + ": " + text + "\n";
  fwrite(message.data(), 1, message.size(), stderr);
  fflush(stderr);
}

void showDialogsOnErrorOutput() {}

bool dialogsAreMessageBoxes() {
  return false;
}

void printToConsole(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

namespace {

// The length of the progress line on the terminal, 0 when there is none.
size_t progressShown = 0;

}  // namespace

void showProgress(const std::string& line) {
  if (!isatty(STDERR_FILENO))
    return;
  // Back to the line's start, the new text, and the rest of the old one
  // cleared.
  fprintf(stderr, "\r%s\033[K", line.c_str());
  fflush(stderr);
  progressShown = line.size();
}

void clearProgress() {
  if (progressShown == 0)
    return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progressShown = 0;
}

void showOnTerminal(const std::string& line) {
  if (!isatty(STDERR_FILENO))
    return;
  fprintf(stderr, "%s\n", line.c_str());
  fflush(stderr);
}

// SIGINT, SIGTERM and SIGHUP end the run by their own default, which the
// exit status tells; the commit holds them back while a file takes its name.
void endRunOnConsoleInterrupt() {}
