// What a user drops that the program once got wrong: names that old DOS
// rules read as devices, folders whose names end in a dot, paths spelled
// the ways Windows allows, samples that the format chunk misdeclares, and
// things that are not files at all.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

const std::string kPcmWave = canonicalPcm(1, 22050, 16, sampleBytes(64));
const std::string kOtherPcmWave = canonicalPcm(2, 44100, 16, sampleBytes(128));

TEST(UserFaults, DeviceLikeNamesAreOrdinaryFiles) {
  for (const char* base : {"aux", "com1", "Aux.Input", "con", "nul", "prn", "lpt1"}) {
    SCOPED_TRACE(base);
    Sandbox sandbox;
    writeFile(sandbox.work() / (std::string(base) + ".wav"), kPcmWave);
    expectSilentSuccess(sandbox.run({std::string(base) + ".wav"}));
    EXPECT_EQ(sandbox.programFolderEntries(),
              std::set<std::string>{std::string(base) + ".cau"});
    EXPECT_EQ(readFile(sandbox.programDir() / (std::string(base) + ".cau")).substr(36),
              kPcmWave.substr(44));
  }
}

TEST(UserFaults, AFolderEndingInADotIsNotItsSibling) {
  for (bool siblingExists : {true, false}) {
    SCOPED_TRACE(siblingExists ? "with Vol beside Vol." : "Vol. alone");
    Sandbox sandbox;
    std::filesystem::create_directory(sandbox.work() / "Vol.");
    writeFile(sandbox.work() / "Vol." / "door.wav", kPcmWave);
    if (siblingExists) {
      std::filesystem::create_directory(sandbox.work() / "Vol");
      writeFile(sandbox.work() / "Vol" / "door.wav", kOtherPcmWave);
    }
    expectSilentSuccess(sandbox.run({"Vol./door.wav"}));
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau").substr(36),
              kPcmWave.substr(44));
  }
}

TEST(UserFaults, WindowsSpellingsOfAPath) {
  if (!underWine())
    GTEST_SKIP() << "drive letters and \\\\?\\ prefixes are Windows paths";
  Sandbox sandbox;
  writeFile(sandbox.work() / "aux.wav", kPcmWave);
  writeFile(sandbox.work() / "door.wav", kPcmWave);
  std::string forward = asWindowsPath(sandbox.work() / "door.wav");
  for (char& c : forward)
    if (c == '\\')
      c = '/';
  const struct {
    std::string dropped;
    const char* written;
  } cases[] = {
      {"\\\\?\\" + asWindowsPath(sandbox.work() / "aux.wav"), "aux.cau"},
      {"//?/" + forward, "door.cau"},
      {"Z:door.wav", "door.cau"},  // drive Z's current folder is work/
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    std::filesystem::remove(sandbox.programDir() / c.written);
    expectSilentSuccess(sandbox.run({c.dropped}));
    EXPECT_EQ(readFile(sandbox.programDir() / c.written).substr(36),
              kPcmWave.substr(44));
  }
  EXPECT_EQ(sandbox.programFolderEntries(),
            (std::set<std::string>{"aux.cau", "door.cau"}));
}

TEST(UserFaults, SamplesMisdeclaredByTheirFormatChunkAreRefused) {
  // Format tag 3 (float) in a 16-byte chunk, as libsndfile writes it, and
  // the G.711 laws; a 20-byte chunk whose tag is not IMA ADPCM.
  const struct {
    const char* name;
    uint16_t tag;
    std::string format;
  } cases[] = {
      {"32-bit float", 3, pcmFormat(1, 44100, 32, 4)},
      {"64-bit float", 3, pcmFormat(2, 44100, 64, 16)},
      {"A-law", 6, pcmFormat(1, 8000, 8, 1)},
      {"mu-law", 7, pcmFormat(1, 8000, 8, 1)},
      {"PCM in a 20-byte chunk", 1, adpcmFormat(1, 22050, 1028)},
      {"Microsoft ADPCM in a 20-byte chunk", 2, adpcmFormat(1, 22050, 1028)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string format = c.format;
    format.replace(0, 2, littleEndian16(c.tag));
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav",
              riffWave(waveChunk("fmt ", format) + waveChunk("fact", littleEndian32(2)) +
                       waveChunk("data", sampleBytes(2056))));
    expectOneDialog(sandbox.run({"door.wav"}), kBadType);
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
  }
}

TEST(UserFaults, ControlCharactersInANameAreShownEscaped) {
  // A name that a terminal would obey (a new title, a cleared screen) and
  // that forges a second line of the list; and a C1 control in UTF-8.
  const std::string name = "door\x1b]0;owned\x07\x1b[2J\nforged.wav: fine\xc2\x9b.wav";
  const std::string shown =
      "door\\x1B]0;owned\\x07\\x1B[2J\\x0Aforged.wav: fine\\xC2\\x9B.wav";
  Sandbox sandbox;
  expectOneDialog(sandbox.run({"--pcm16", name}), shown + ": Could not be read.", 1);
  expectOneDialog(sandbox.run({"--out", name, "door.wav"}),
                  "The output folder " + shown +
                      " does not exist, or takes no new files. Nothing was converted.",
                  1);
}

TEST(UserFaults, ANamedPipeIsRefusedAtOnce) {
  Sandbox sandbox;
  ASSERT_EQ(mkfifo((sandbox.work() / "door.wav").c_str(), 0644), 0);
  const auto start = std::chrono::steady_clock::now();
  expectOneDialog(sandbox.run({"door.wav"}), kUnreadable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(sandbox.programFolderEntries().empty());
}

}  // namespace
