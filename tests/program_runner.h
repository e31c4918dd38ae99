// Runs the built program as a user would: a copy of it in a folder of its
// own, started as a separate process (under Wine for the Windows program),
// with what it shows collected afterwards.
#ifndef QUORVEL_TESTS_PROGRAM_RUNNER_H_
#define QUORVEL_TESTS_PROGRAM_RUNNER_H_

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_files.h"

/// One error dialog the program showed.
struct Dialog {
  std::string title;
  std::string text;
  /// Wine's trace cuts a long text short; what it shows must then begin
  /// the other's text.
  bool cutShort = false;
  /// The text with the lines that a message box's list breaks a long
  /// reason into (each indented by four spaces or more) joined again.
  static std::string unwrapped(const std::string& text) {
    std::string joined;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\n' && text.compare(at + 1, 4, "    ") == 0) {
        while (at + 1 < text.size() && text[at + 1] == ' ')
          ++at;
        joined += ' ';
      } else {
        joined += text[at];
      }
    }
    return joined;
  }
  bool operator==(const Dialog& other) const {
    if (title != other.title)
      return false;
    const std::string mine = unwrapped(text), theirs = unwrapped(other.text);
    if (cutShort || other.cutShort) {
      const std::string& shorter = mine.size() < theirs.size() ? mine : theirs;
      const std::string& longer = mine.size() < theirs.size() ? theirs : mine;
      return longer.compare(0, shorter.size(), shorter) == 0;
    }
    return mine == theirs;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Dialog& dialog) {
  return out << "[" << dialog.title << "] " << dialog.text
             << (dialog.cutShort ? "..." : "");
}

/// What one run of the program left to see.
struct RunResult {
  int exitCode = -1;
  std::vector<Dialog> dialogs;
  /// Anything the program printed that is not a dialog.
  std::string otherOutput;
  /// All it wrote on the error output (under Wine with Wine's trace).
  std::string errorOutput;
};

/// A run of the program that has been started and not yet waited for.
struct RunningProgram {
  int pid = -1;
  std::filesystem::path outputFile;  ///< Where its standard output goes.
  std::filesystem::path errorFile;   ///< Where its standard error goes.
};

/// A fresh folder holding program/ (a copy of the program under test) and
/// work/ (the folder the program is started from).
class Sandbox {
 public:
  /// programFolder names the program's folder, relative to the sandbox;
  /// prepare, when given, is called on it before the program is copied in.
  explicit Sandbox(const std::string& programFolder = "program",
                   const std::function<void(const std::filesystem::path&)>&
                       prepare = nullptr);

  const std::filesystem::path& root() const { return dir_.path(); }
  const std::filesystem::path& programDir() const { return programDir_; }
  std::filesystem::path work() const { return dir_.path() / "work"; }

  /// Starts the program from work/ with args and waits for it.
  RunResult run(const std::vector<std::string>& args) const;

  /// Starts the program from work/ with args; several may run at once.
  RunningProgram start(const std::vector<std::string>& args) const;

  /// Runs the droplet of that name (built beside the program under test,
  /// and copied beside the program's copy) from work/ with args.
  RunResult runDroplet(const std::string& droplet,
                       const std::vector<std::string>& args) const;

  /// Waits for a started program and collects what it showed.
  RunResult finish(const RunningProgram& program) const;

  /// What the program folder holds, apart from the program and droplets.
  std::set<std::string> programFolderEntries() const;

  /// The program folder as the program itself spells it, with its trailing
  /// separator (a Windows path under Wine).
  std::string programDirectoryAsShown() const;

 private:
  RunningProgram startProgram(const std::string& name,
                              const std::vector<std::string>& args) const;
  /// Runs the program or droplet of that name and waits for it, starting
  /// it again where Wine could not start it.
  RunResult runToEnd(const std::string& name, const std::vector<std::string>& args) const;

  TemporaryDirectory dir_;
  std::filesystem::path programDir_;
  mutable int runs_ = 0;
};

/// The built program under test, named by QUORVEL_PROGRAM.
std::filesystem::path programUnderTest();

/// path as the Windows program sees it under Wine: on drive Z:, with
/// backslashes.
std::string asWindowsPath(const std::filesystem::path& path);

/// True when the program under test is the Windows one, run under Wine.
bool underWine();

/// True in the build under the address sanitizer (and the fuzzer's
/// coverage), where the encoder's search runs a hundred times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif

/// Runs a sound tool (sox, ffmpeg) natively in the sandbox's work folder;
/// false when it failed.
bool runSoundTool(const Sandbox& sandbox, const std::string& command);

/// The dialog of one error outcome, with the program's title.
Dialog errorDialog(const std::string& text);

#endif  // QUORVEL_TESTS_PROGRAM_RUNNER_H_
