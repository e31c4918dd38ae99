// What a person types: options before the files in any order, --out, and
// words that are not what they look like, refused with a reason before
// anything is converted.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 8000, 16, sampleBytes(30)));
    expectOneDialog(sandbox.run(c.args), c.message, c.exitCode);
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
