// What a person types: options before the files in any order, --out, and
// words that are not what they look like, refused with a reason before
// anything is converted.
#include <gtest/gtest.h>

#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

TEST(CommandLine, WordsThatAreNoCommandLineConvertNothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;
    int exitCode = 2;  // a wrong word; a folder that takes nothing is 1
  } cases[] = {
      {{"--pcm", "door.wav"},
       "Unknown option --pcm: quorvel --help lists the options. Nothing was converted."},
      {{"--ADPCM", "door.wav"},
       "Unknown option --ADPCM: quorvel --help lists the options. Nothing was converted."},
      {{"--wave", "door.cau"},
       "Unknown option --wave: quorvel --help lists the options. Nothing was converted."},
      {{"door.wav", "--adpcm"},
       "Options go before the files, and --adpcm came after one. Nothing was converted."},
      {{"--pcm16", "door.wav", "--out", "mods"},
       "Options go before the files, and --out came after one. Nothing was converted."},
      // After a file, a word that looks like an option is refused all the
      // same: otherwise the plain drop would run where --adpcm was meant.
      {{"--out", ".", "door.wav", "--ADPCM"},
       "Unknown option --ADPCM: quorvel --help lists the options. Nothing was converted."},
      // One dash is a mistyped option, not a file.
      {{"-adpcm", "door.wav"},
       "Unknown option -adpcm: quorvel --help lists the options. Nothing was converted."},
      {{"-o", ".", "door.wav"},
       "Unknown option -o: quorvel --help lists the options. Nothing was converted."},
      {{"--out", ".", "--out", "mods", "door.wav"},
       "One output folder at a time: --out came twice. Nothing was converted."},
      {{"--pcm16", "--adpcm", "door.wav"},
       "One command at a time: --adpcm came after another. Nothing was converted."},
      {{"--adpcm", "--out"},
       "--out needs a folder after it: quorvel --out FOLDER FILE... Nothing was converted."},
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
