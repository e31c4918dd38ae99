// What a person types: options before the files in any order, --out, and
// words that are not what they look like, refused with a reason before
// anything is converted.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

// Every refusal's text is checked in-process (parsers_test.cc); here, one
// of each way it reaches the user.
TEST(CommandLine, WordsThatAreNoCommandLineConvertNothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;
    int exitCode = 2;  // a wrong word; a folder that takes nothing is 1
  } cases[] = {
      {{"--pcm", "door.wav"},
       "Unknown option --pcm: quorvel --help lists the options. Nothing was converted."},
      {{"--out", "no-such-folder", "--adpcm", "door.wav"},
       "The output folder no-such-folder does not exist, or takes no new files. Nothing was "
       "converted.",
       1},
      // A file where the folder was meant.
      {{"--out", "door.wav", "--adpcm", "door.wav"},
       "The output folder door.wav is a file, not a folder: quorvel --out FOLDER FILE... "
       "Nothing was converted.",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 8000, 16, sampleBytes(30)));
    expectOneDialog(sandbox.run(c.args), c.message, c.exitCode);
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
  }
}

// Makes folder take no new files: root writes into any folder that its
// modes close, but not into a read-only mount. False where it cannot.
bool lockFolder(const std::filesystem::path& folder) {
  if (geteuid() != 0)
    return chmod(folder.c_str(), 0555) == 0;
  return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void unlockFolder(const std::filesystem::path& folder) {
  if (geteuid() == 0)
    umount2(folder.c_str(), MNT_DETACH);
  else
    chmod(folder.c_str(), 0755);
}

// A folder that takes no files, named as such and with the way out: the
// one --out names, or, with no --out, the program's own (an installed
// program's folder often takes none).
TEST(CommandLine, AnOutputFolderThatTakesNoFilesIsNamedAsSuch) {
  const struct {
    const char* name;
    bool program;  // the program's folder, not the one --out names
    std::vector<std::string> args;
    const char* message;  // {} is the program's folder
  } cases[] = {
      {"--out", false, {"--out", "locked", "--adpcm", "door.wav"},
       "The output folder locked takes no new files (it is read-only, or full): give --out "
       "another folder. Nothing was converted."},
      {"beside the program", true, {"--pcm16", "door.wav", "door.wav"},
       "The outputs go beside the program, and its folder {} takes no new files (it is "
       "read-only, or full): give --out a folder to write into, as in quorvel --out . FILE... "
       "Nothing was converted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 8000, 16, sampleBytes(30)));
    const std::filesystem::path folder =
        c.program ? sandbox.programDir() : sandbox.work() / "locked";
    std::filesystem::create_directories(folder);
    if (!lockFolder(folder))
      GTEST_SKIP() << "no read-only folder can be made here";
    const RunResult result = sandbox.run(c.args);
    unlockFolder(folder);
    std::string message = c.message;
    const size_t at = message.find("{}");
    if (at != std::string::npos) {
      std::string shown = sandbox.programDirectoryAsShown();
      shown.pop_back();
      message.replace(at, 2, shown);
    }
    expectOneDialog(result, message, 1);
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
  }
}

TEST(CommandLine, OutPutsEveryOutputIntoItsFolder) {
  const struct {
    std::vector<std::string> args;
    const char* written;
  } cases[] = {
      {{"--out", "mods/sounds", "--adpcm", "door.wav"}, "door.cau"},
      {{"--adpcm", "--out", "mods/sounds/", "door.wav"}, "door.cau"},
      {{"--out", "mods/sounds", "door.wav"}, "door.cau"},  // the plain drop
      {{"--out", "mods/sounds", "--pcm16", "--", "door.wav"}, "door.cau"},
      {{"--out=mods/sounds", "--adpcm", "door.wav"}, "door.cau"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    Sandbox sandbox;
    std::filesystem::create_directories(sandbox.work() / "mods" / "sounds");
    writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 8000, 16, sampleBytes(30)));
    expectSilentSuccess(sandbox.run(c.args));
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
    EXPECT_EQ(listDirectory(sandbox.work() / "mods" / "sounds"),
              std::set<std::string>{c.written});
  }
  // --wav, and the folder "." from anywhere.
  Sandbox sandbox;
  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 8000, 16, sampleBytes(30)));
  expectSilentSuccess(sandbox.run({"--out", ".", "--pcm16", "door.wav"}));
  std::filesystem::rename(sandbox.work() / "door.wav", sandbox.work() / "source.wav");
  expectSilentSuccess(sandbox.run({"--out", ".", "--wav", "door.cau"}));
  EXPECT_EQ(listDirectory(sandbox.work()),
            (std::set<std::string>{"door.cau", "door.wav", "source.wav"}));
}

}  // namespace
