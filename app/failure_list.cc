#include "app/failure_list.h"

#include "base/shown_text.h"
#include "output/paths.h"

namespace {

// A message box wraps its lines at about this many characters (Wine's is
// the narrowest, at 330 pixels) and, on a 1280 x 800 screen, shows about
// this many wrapped lines with its title and its OK button still on it.
const size_t kBoxLineCharacters = 48;
const size_t kBoxLines = 36;

size_t wrappedLines(const std::string& line) {
  return line.empty() ? 1 : (line.size() + kBoxLineCharacters - 1) / kBoxLineCharacters;
}

// text after indent, broken at its spaces into lines that a message box
// shows whole, each line after the first indented further: the box's own
// wrapping would start them at its left edge, where they read as entries
// of their own.
std::string wrappedForBox(const std::string& indent, const std::string& text) {
  const std::string further = indent + "    ";
  std::string wrapped, current = indent;
  bool lineEmpty = true;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!lineEmpty && current.size() + 1 + word.size() > kBoxLineCharacters) {
      wrapped += current + "\n";
      current = further;
      lineEmpty = true;
    }
    current += (lineEmpty ? "" : " ") + word;
    lineEmpty = false;
    at = end + 1;
  }
  return wrapped + current;
}

// The folder part of file as given, up to its last separator.
std::string folderPart(const std::string& file) {
  return directoryOf(file);
}

std::string heading(const std::string& folder) {
  std::string shown = folder;
  // "C:\Sounds\" is named as "C:\Sounds"; a drive's "C:" as it is.
  if (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\'))
    shown.pop_back();
  shown = "In " + shownName(shown);
  return shown.back() == ':' ? shown : shown + ":";
}

}  // namespace

std::string failureList(const std::vector<Failure>& failures, bool forMessageBox) {
  std::string list;
  size_t lines = 0;
  std::string folder;
  size_t listed = 0;
  for (; listed < failures.size(); ++listed) {
    const Failure& failure = failures[listed];
    const std::string itsFolder = folderPart(failure.file);
    std::string entry;
    if (itsFolder != folder && !itsFolder.empty())
      entry = heading(itsFolder) + "\n";
    const std::string indent = itsFolder.empty() ? "" : "  ";
    const std::string text =
        shownName(failure.file.substr(itsFolder.size())) + ": " + failure.reason;
    entry += forMessageBox ? wrappedForBox(indent, text) : indent + text;
    size_t entryLines = 0;
    for (size_t start = 0; start <= entry.size();) {
      const size_t end = entry.find('\n', start);
      const size_t stop = end == std::string::npos ? entry.size() : end;
      entryLines += wrappedLines(entry.substr(start, stop - start));
      start = stop + 1;
    }
    // Room is kept for the count of the rest.
    const bool last = listed + 1 == failures.size();
    if (forMessageBox && lines + entryLines + (last ? 0 : 1) > kBoxLines && listed > 0)
      break;
    list += (list.empty() ? "" : "\n") + entry;
    lines += entryLines;
    folder = itsFolder;
  }
  if (listed < failures.size())
    list += "\nand " + std::to_string(failures.size() - listed) +
            " more: quorvel --no-dialog lists them all";
  return list;
}
