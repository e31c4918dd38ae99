#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

std::string environmentValue(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

std::string wineLoader() {
  return environmentValue("QUORVEL_WINE");
}

// Wine's relay trace spells a string as C source does; undo its escapes.
std::string unescapeTraceString(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else if (next == 't') out += '\t';
    else if (next == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += next;
  }
  return out;
}

// Reads a quoted string of the trace starting at text[start] == '"'; sets
// end past its closing quote.
std::string traceString(const std::string& text, size_t start, size_t* end) {
  size_t i = start + 1;
  std::string raw;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\' && i + 1 < text.size())
      raw += text[i++];
    raw += text[i++];
  }
  *end = i + 1;
  return unescapeTraceString(raw);
}

// A relay line reads
//   0024:Call user32.MessageBoxA(00000000,0032f8a0 "text",0032f8b0 "title",00000000) ret=...
// Owner window and style must be null and MB_OK; anything else is reported
// in the dialog's title so that the test shows it.
void collectWineDialogs(const std::string& trace, RunResult* result) {
  std::istringstream lines(trace);
  std::string line;
  const std::string call = "Call user32.MessageBoxA(";
  while (std::getline(lines, line)) {
    size_t at = line.find(call);
    if (at == std::string::npos)
      continue;
    size_t pos = at + call.size();
    std::string owner = line.substr(pos, line.find(',', pos) - pos);
    size_t end = 0;
    std::string text = traceString(line, line.find('"', pos), &end);
    const bool cutShort = line.compare(end, 3, "...") == 0;
    std::string title = traceString(line, line.find('"', end), &end);
    std::string style = line.substr(end + 1, line.find(')', end) - end - 1);
    if (owner != "00000000" || style != "00000000")
      title += " [owner " + owner + ", style " + style + "]";
    result->dialogs.push_back({title, text, cutShort});
  }
}

// Natively a dialog is its title, ": " and its text on standard error; a
// text of several lines goes on until the next dialog's title.
void collectNativeDialogs(const std::string& errors, RunResult* result) {
  std::istringstream lines(errors);
  std::string line;
  const std::string title = "Quorvel - Error";
  bool inDialog = false;
  while (std::getline(lines, line)) {
    if (line.compare(0, title.size() + 2, title + ": ") == 0) {
      result->dialogs.push_back({title, line.substr(title.size() + 2)});
      inDialog = true;
    } else if (inDialog) {
      result->dialogs.back().text += "\n" + line;
    } else {
      result->otherOutput += line + "\n";
    }
  }
}

// Now and then Wine fails to start a process: the address space that its
// loader was given clashes with an address that Windows fixes, and the
// run ends with exit code 1 and a line such as
//   err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018
// before any trace of the process's own (a few runs of the Wine tests in a
// hundred). The program never ran, so the run is shown in the test's log
// and made once more.
bool wineNeverStartedIt(const RunResult& result) {
  return underWine() && result.exitCode == 1 && result.otherOutput.empty() &&
         result.errorOutput.find("trace:relay") == std::string::npos;
}

}  // namespace

std::filesystem::path programUnderTest() {
  std::string program = environmentValue("QUORVEL_PROGRAM");
  if (program.empty() || !std::filesystem::exists(program))
    throw std::runtime_error("QUORVEL_PROGRAM does not name the built program: '" +
                             program + "'");
  return program;
}

std::string asWindowsPath(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text)
    if (c == '/')
      c = '\\';
  return text;
}

bool underWine() {
  return !wineLoader().empty();
}

bool runSoundTool(const Sandbox& sandbox, const std::string& command) {
  std::string line = "cd '" + sandbox.work().string() + "' && " + command +
                     " >/dev/null 2>&1 </dev/null";
  return std::system(line.c_str()) == 0;
}

Dialog errorDialog(const std::string& text) {
  return {"Quorvel - Error", text};
}

Sandbox::Sandbox(const std::string& programFolder,
                 const std::function<void(const std::filesystem::path&)>& prepare)
    : programDir_(dir_.path() / programFolder) {
  std::filesystem::create_directories(programDir_);
  std::filesystem::create_directories(work());
  if (prepare)
    prepare(programDir_);
  std::filesystem::path program = programUnderTest();
  std::filesystem::copy_file(program, programDir_ / program.filename());
}

std::set<std::string> Sandbox::programFolderEntries() const {
  std::set<std::string> entries = listDirectory(programDir_);
  const std::string extension = programUnderTest().extension().string();
  entries.erase(programUnderTest().filename().string());
  for (const char* droplet : {"Quorvel PCM16", "Quorvel ADPCM", "Quorvel to WAV"})
    entries.erase(droplet + extension);
  return entries;
}

std::string Sandbox::programDirectoryAsShown() const {
  return underWine() ? asWindowsPath(programDir_) + "\\"
                     : programDir_.string() + "/";
}

RunResult Sandbox::run(const std::vector<std::string>& args) const {
  return runToEnd(programUnderTest().filename().string(), args);
}

RunningProgram Sandbox::start(const std::vector<std::string>& args) const {
  return startProgram(programUnderTest().filename().string(), args);
}

RunResult Sandbox::runDroplet(const std::string& droplet,
                              const std::vector<std::string>& args) const {
  // Droplets are built beside the program, with its extension.
  const std::filesystem::path built = programUnderTest();
  const std::string name = droplet + built.extension().string();
  if (!std::filesystem::exists(programDir_ / name))
    std::filesystem::copy_file(built.parent_path() / name, programDir_ / name);
  return runToEnd(name, args);
}

RunResult Sandbox::runToEnd(const std::string& name, const std::vector<std::string>& args) const {
  RunResult result = finish(startProgram(name, args));
  if (wineNeverStartedIt(result)) {
    std::cerr << "Wine did not start the program, and the run is made once more. It said:\n"
              << result.errorOutput << "\n";
    result = finish(startProgram(name, args));
  }
  return result;
}

RunningProgram Sandbox::startProgram(const std::string& name,
                                     const std::vector<std::string>& args) const {
  std::vector<std::string> command;
  if (underWine())
    command.push_back(wineLoader());
  command.push_back((programDir_ / name).string());
  command.insert(command.end(), args.begin(), args.end());

  // Output goes to files, never pipes: Wine's helper processes hold a pipe
  // open long after the program has ended.
  RunningProgram running;
  const std::string run = std::to_string(++runs_);
  running.outputFile = root() / ("stdout-" + run + ".txt");
  running.errorFile = root() / ("stderr-" + run + ".txt");
  pid_t child = fork();
  if (child < 0)
    throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(running.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(running.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(work().c_str()) != 0)
      _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A program ended by SIGQUIT leaves no core behind.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (underWine()) {
      // Headless: with no display Wine's MessageBoxA returns at once, and
      // the relay trace records each call with its arguments. Wine's own
      // errors go beside it, for a run that Wine could not start.
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("WINEDEBUG", "-all,err+all,+relay", 1);
      setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    }
    std::vector<char*> argv;
    for (const std::string& word : command)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  running.pid = child;
  return running;
}

RunResult Sandbox::finish(const RunningProgram& program) const {
  RunResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(program.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(program.pid, SIGKILL);
      waitpid(program.pid, &status, 0);
      result.otherOutput = "<the program did not end within two minutes>\n";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.otherOutput += readFile(program.outputFile);
  result.errorOutput = readFile(program.errorFile);
  if (underWine())
    collectWineDialogs(result.errorOutput, &result);
  else
    collectNativeDialogs(result.errorOutput, &result);
  return result;
}
