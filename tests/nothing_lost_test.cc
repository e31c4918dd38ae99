// Nothing lost and nothing silent: counts and sizes that do not add up,
// files that streaming writers and libsndfile make, two inputs of one
// name, long lists of failures, batches cut short by a signal, and the
// temporary files of folders that take no unnamed ones (USB sticks,
// network shares).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "tests/exfat_folder.h"
#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

// A 16-byte format chunk body with any rate.
std::string pcmFormatAtRate(uint16_t channels, uint32_t rate) {
  return littleEndian16(1) + littleEndian16(channels) + littleEndian32(rate) +
         littleEndian32(rate * 2u * channels) + littleEndian16(2 * channels) + littleEndian16(16);
}

// A mono Microsoft ADPCM file of one 16-byte block (20 samples), whose one
// predictor and block header are given.
std::string msAdpcmWave(int16_t first, int16_t second, uint8_t predictor, int16_t sample) {
  const std::string format = littleEndian16(2) + littleEndian16(1) + littleEndian32(8000) +
                             littleEndian32(6400) + littleEndian16(16) + littleEndian16(4) +
                             littleEndian16(8) + littleEndian16(20) + littleEndian16(1) +
                             littleEndian16(static_cast<uint16_t>(first)) +
                             littleEndian16(static_cast<uint16_t>(second));
  const std::string block = std::string(1, static_cast<char>(predictor)) +
                            littleEndian16(16) + littleEndian16(static_cast<uint16_t>(sample)) +
                            littleEndian16(static_cast<uint16_t>(sample)) +
                            std::string(9, '\x77');
  return riffWave(waveChunk("fmt ", format) + waveChunk("data", block));
}

TEST(NothingLost, CountsAndSizesThatDoNotAddUpAreMadeToAddUpOrRefused) {
  const char* const kEndsEarly =
      "Damaged or incomplete: it ends early, or a chunk claims more bytes than the file holds.";
  const std::string gameFormat = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  auto gameBlocks = [&](uint32_t fact, size_t bytes) {
    return riffWave(gameFormat + waveChunk("fact", littleEndian32(fact)) +
                    waveChunk("data", imaBlockBytes(bytes, 1, 1028)));
  };
  const struct {
    const char* name;
    const char* command;
    std::string wave;
    uint32_t dataBytes;     // of the .cau written
    uint32_t sampleLength;  // of the .cau written
    const char* reason;     // instead, when it is refused
  } cases[] = {
      // libsndfile counts half the frames of a stereo file in its fact
      // chunk: 4 blocks of 505 frames are 2020 frames, not 1010.
      {"stereo IMA ADPCM with libsndfile's count", "--pcm16",
       riffWave(waveChunk("fmt ", adpcmFormat(2, 22050, 512)) +
                waveChunk("fact", littleEndian32(1010)) + waveChunk("data", sampleBytes(2048))),
       2020 * 4, 2020 * 4, nullptr},
      {"game blocks counted as 0", "--adpcm", gameBlocks(0, 2056), 2056, 4098, nullptr},
      {"game blocks counted as a million", "--adpcm", gameBlocks(1000000, 2056), 2056, 4098,
       nullptr},
      {"game blocks counted as 0xFFFFFFFF", "--adpcm", gameBlocks(0xFFFFFFFFu, 2056), 2056,
       4098, nullptr},
      // Half a block at the end is filled up to a whole one; the count
      // trims it, as it falls within that block.
      {"game blocks ending in half a block", "--adpcm", gameBlocks(3000, 1028 + 514), 2056,
       3000, nullptr},
      // Two bytes past the last block hold no sample: no block of filler.
      {"game blocks and a tail of 2 bytes", "--adpcm", gameBlocks(2049, 1028 + 2), 1028, 2049,
       nullptr},
      {"16-bit mono PCM of an odd size", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2)) + waveChunk("data", sampleBytes(101))),
       100, 100, nullptr},
      {"16-bit stereo PCM ending in half a frame", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(2, 22050, 16, 4)) + waveChunk("data", sampleBytes(402))),
       400, 400, nullptr},
      // What writers to a pipe leave, as ffmpeg and espeak-ng do.
      {"a data size of 0xFFFFFFFF", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2)) +
                forgedChunk("data", 0xFFFFFFFFu, sampleBytes(200))),
       200, 200, nullptr},
      {"a data size of 0x7FFFF000", "--adpcm",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2)) +
                forgedChunk("data", 0x7FFFF000u, sampleBytes(200))),
       1028, 100, nullptr},
      // Any other size past the end is a file cut short, a download that
      // stopped: the plain drop calls it damaged, and so does every command.
      {"a cut download, for --pcm16", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2)) +
                forgedChunk("data", 1000, sampleBytes(200))),
       0, 0, kEndsEarly},
      {"a cut download, for --adpcm", "--adpcm",
       riffWave(waveChunk("fmt ", pcmFormat(2, 22050, 16, 4)) +
                forgedChunk("data", 0x7FFFF004u, sampleBytes(200))),
       0, 0, kEndsEarly},
      {"a cut game-ready file", "--adpcm", gameBlocks(3000, 2056).substr(0, 1500), 0, 0,
       kEndsEarly},
      {"Microsoft ADPCM with coefficients and samples of -32768", "--pcm16",
       msAdpcmWave(-32768, -32768, 0, -32768), 40, 40, nullptr},
      {"a rate of 0", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormatAtRate(1, 0)) + waveChunk("data", sampleBytes(20))), 0,
       0, "Its sample rate is 0, or larger than any sound file uses."},
      {"a rate of 0xFFFFFFFF", "--adpcm",
       riffWave(waveChunk("fmt ", pcmFormatAtRate(1, 0xFFFFFFFFu)) +
                waveChunk("data", sampleBytes(20))),
       0, 0, "Its sample rate is 0, or larger than any sound file uses."},
      {"a Microsoft ADPCM predictor out of range", "--pcm16", msAdpcmWave(256, 0, 7, 0), 0, 0,
       "Damaged: an ADPCM block names a predictor that the format chunk does not list."},
      {"a format chunk of 70000 bytes", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2) + std::string(70000 - 16, '\0')) +
                waveChunk("data", sampleBytes(20))),
       0, 0, "Damaged: its format chunk is larger than any encoding needs."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", c.wave);
    RunResult result = sandbox.run({c.command, "door.wav"});
    if (c.reason) {
      expectOneDialog(result, std::string("door.wav: ") + c.reason, 1);
      EXPECT_TRUE(sandbox.programFolderEntries().empty());
      continue;
    }
    expectSilentSuccess(result);
    const std::string cau = readFile(sandbox.programDir() / "door.cau");
    ASSERT_GE(cau.size(), 36u);
    EXPECT_EQ(littleEndian32At(cau, 16), c.dataBytes);
    EXPECT_EQ(littleEndian32At(cau, 20), c.sampleLength);
    EXPECT_EQ(cau.size(), 36u + c.dataBytes);
  }
}

TEST(NothingLost, FilesThatCommonWritersMakeComeOutWhole) {
  if (underWine())
    GTEST_SKIP() << "the makers' files are the same natively";
  Sandbox sandbox;
  const struct {
    const char* name;
    const char* make;
    uint32_t rate;
    unsigned channels;
    double seconds;  // within one block; 0: any length but none
  } cases[] = {
      {"libsndfile.wav",
       "sox -n -r 22050 -c 2 -b 16 source.wav synth 5 sine 440 sine 660 && "
       "sndfile-convert -ima-adpcm source.wav libsndfile.wav",
       22050, 2, 5},
      {"ffmpeg-pipe.wav",
       "(ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 -ar 22050 -f wav - "
       "> ffmpeg-pipe.wav)",
       22050, 1, 2},
      {"espeak.wav", "(espeak-ng --stdout 'a door slams' > espeak.wav)", 22050, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(runSoundTool(sandbox, c.make));
    expectSilentSuccess(sandbox.run({"--pcm16", c.name}));
    const std::string cau = readFile(sandbox.programDir() /
                                     (std::filesystem::path(c.name).stem().string() + ".cau"));
    ASSERT_GE(cau.size(), 36u);
    EXPECT_EQ(littleEndian32At(cau, 24), c.rate);
    const double seconds = littleEndian32At(cau, 16) / (2.0 * c.channels * c.rate);
    if (c.seconds > 0)
      EXPECT_NEAR(seconds, c.seconds, 0.1);
    else
      EXPECT_GT(seconds, 0.3);
  }
}

TEST(NothingLost, TwoInputsOfOneNameAreNeverWrittenOverEachOther) {
  for (const char* command : {"--pcm16", "--adpcm"}) {
    SCOPED_TRACE(command);
    Sandbox sandbox;
    std::filesystem::create_directories(sandbox.work() / "a");
    std::filesystem::create_directories(sandbox.work() / "b");
    writeFile(sandbox.work() / "a" / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(300)));
    writeFile(sandbox.work() / "b" / "door.wav", canonicalPcm(1, 11025, 16, sampleBytes(600)));
    expectOneDialog(sandbox.run({command, "a/door.wav", "b/door.wav"}),
                    "In b:\n  door.wav: Not converted, since an earlier file of this batch "
                    "gives the same name: a/door.wav",
                    1);
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    EXPECT_EQ(littleEndian32At(readFile(sandbox.programDir() / "door.cau"), 24), 22050u);
  }
}

TEST(NothingLost, NamesThatDifferInTheCaseOfAnyLetterAreOneFileOnWindows) {
  // Windows folds the case of every letter, A to Z and beyond; Linux folds
  // none, and there both are converted.
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"Écho", "écho"}, {"Ωmega", "ωmega"}, {"Door", "door"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Sandbox sandbox;
    std::filesystem::create_directories(sandbox.work() / "a");
    std::filesystem::create_directories(sandbox.work() / "b");
    const std::string first = std::string("a/") + c.first + ".wav";
    const std::string second = std::string("b/") + c.second + ".wav";
    writeFile(sandbox.work() / std::filesystem::u8path(first),
              canonicalPcm(1, 22050, 16, sampleBytes(300)));
    writeFile(sandbox.work() / std::filesystem::u8path(second),
              canonicalPcm(1, 11025, 16, sampleBytes(600)));
    RunResult result = sandbox.run({"--pcm16", first, second});
    if (underWine()) {
      expectOneDialog(result,
                      "In b:\n  " + std::string(c.second) +
                          ".wav: Not converted, since an earlier file of this batch "
                          "gives the same name: " + first,
                      1);
      EXPECT_EQ(sandbox.programFolderEntries(),
                std::set<std::string>{std::string(c.first) + ".cau"});
    } else {
      expectSilentSuccess(result);
      EXPECT_EQ(sandbox.programFolderEntries(),
                (std::set<std::string>{std::string(c.first) + ".cau",
                                       std::string(c.second) + ".cau"}));
    }
  }
}

TEST(NothingLost, AListOfManyFailuresEndsInACount) {
  Sandbox sandbox;
  std::vector<std::string> args = {"--pcm16"};
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "sound" + std::to_string(i) + ".txt";
    args.push_back(name);
    // A message box on a 1280 x 800 screen shows 36 such short lines, the
    // count included.
    if (i < 35)
      expected += (i == 0 ? "" : "\n") + name + ": Its name does not end in .wav.";
  }
  expectOneDialog(sandbox.run(args), expected + "\nand 25 more", 1);
}

// How many temporary files the program folder holds.
int temporariesIn(const Sandbox& sandbox) {
  int count = 0;
  for (const std::string& entry : sandbox.programFolderEntries())
    count += entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".tmp") == 0;
  return count;
}

// Signals at random moments of a batch of many small files: each run
// spends most of its time committing outputs, where a temporary name
// exists for a moment, and where the folder takes no unnamed files, all
// the time. What can be caught must leave none; what cannot (SIGKILL)
// may, and the next run removes it.
void expectBatchesCutShortLeaveNothing(const Sandbox& sandbox, const std::vector<int>& signals,
                                       int runs) {
  std::mt19937 random(7);
  std::vector<std::string> args = {"--pcm16"};
  for (int i = 0; i < 200; ++i) {
    const std::string name = "s" + std::to_string(i) + ".wav";
    writeFile(sandbox.work() / name, canonicalPcm(1, 22050, 16, sampleBytes(64)));
    args.push_back(name);
  }
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    for (int run = 0; run < runs; ++run) {
      RunningProgram running = sandbox.start(args);
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + random() % 40));
      kill(running.pid, signal);
      sandbox.finish(running);
      if (signal != SIGKILL) {
        ASSERT_EQ(temporariesIn(sandbox), 0) << "after run " << run;
      }
    }
    // Wine's server closes a killed program's files a moment after it died.
    if (underWine())
      std::this_thread::sleep_for(std::chrono::seconds(2));
    RunResult last = sandbox.run({"--pcm16", "s0.wav"});
    expectSilentSuccess(last);
    EXPECT_EQ(temporariesIn(sandbox), 0);
  }
}

// A sandbox whose program folder is an exFAT file system of its own.
struct SandboxOnExfat {
  std::unique_ptr<ExfatFolder> usb;
  std::unique_ptr<Sandbox> sandbox;
  SandboxOnExfat() {
    sandbox = std::make_unique<Sandbox>("usb", [this](const std::filesystem::path& folder) {
      usb = std::make_unique<ExfatFolder>(folder, folder.parent_path() / "usb.img");
    });
  }
  ~SandboxOnExfat() {
    // Emptied while mounted, so that the file system's files go with it.
    if (usb && usb->mounted())
      for (const auto& entry : std::filesystem::directory_iterator(sandbox->programDir()))
        std::filesystem::remove_all(entry.path());
    usb.reset();
  }
};

TEST(NothingLost, ABatchCutShortLeavesNoTemporaryFile) {
  // Under Wine only SIGKILL ends the program as it would end on Windows.
  if (underWine()) {
    expectBatchesCutShortLeaveNothing(Sandbox(), {SIGKILL}, 10);
    return;
  }
  expectBatchesCutShortLeaveNothing(Sandbox(), {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}, 40);
}

TEST(NothingLost, OnAUsbStickABatchCutShortLeavesNoTemporaryFile) {
  SandboxOnExfat stick;
  if (!stick.usb->mounted())
    GTEST_SKIP() << stick.usb->problem();
  if (underWine()) {
    expectBatchesCutShortLeaveNothing(*stick.sandbox, {SIGKILL}, 10);
    return;
  }
  expectBatchesCutShortLeaveNothing(*stick.sandbox, {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL},
                                    200);
}

// The temporary file of a run on another machine that shares the folder,
// or in another container: its process id means nothing here.
const char kOtherMachinesTemporary[] = "quorvel-2147480000-0.tmp";
const char kDeadRunsTemporary[] = "quorvel-2147480001-0.tmp";

TEST(NothingLost, ATemporaryFileThatAnotherRunIsWritingIsLeftAlone) {
  if (underWine())
    GTEST_SKIP() << "Windows keeps it from being removed by opening it unshared, which "
                    "Wine keeps among its own programs only";
  SandboxOnExfat stick;
  if (!stick.usb->mounted())
    GTEST_SKIP() << stick.usb->problem();
  const Sandbox& sandbox = *stick.sandbox;
  // That run holds its file locked as long as it writes it; the run that
  // died left its file unlocked.
  writeFile(sandbox.programDir() / kOtherMachinesTemporary, "still being written");
  writeFile(sandbox.programDir() / kDeadRunsTemporary, "left by a killed run");
  const int writing = open((sandbox.programDir() / kOtherMachinesTemporary).c_str(), O_WRONLY);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(flock(writing, LOCK_EX), 0);

  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(64)));
  expectSilentSuccess(sandbox.run({"--pcm16", "door.wav"}));
  EXPECT_EQ(sandbox.programFolderEntries(),
            (std::set<std::string>{"door.cau", kOtherMachinesTemporary}));
  EXPECT_EQ(readFile(sandbox.programDir() / kOtherMachinesTemporary), "still being written");
  close(writing);
}

TEST(NothingLost, AFileThatTookTheTemporaryNameMeanwhileIsNeverCommitted) {
  if (underWine())
    GTEST_SKIP() << "on Windows nothing can remove the temporary file while it is open "
                    "unshared; under Wine a Linux program can";
  SandboxOnExfat stick;
  if (!stick.usb->mounted())
    GTEST_SKIP() << stick.usb->problem();
  const Sandbox& sandbox = *stick.sandbox;
  // A copy long enough to be caught while its temporary file exists.
  const std::filesystem::path input = sandbox.work() / "door.wav";
  const uint32_t dataBytes = 96u << 20;
  writeFile(input, riffWave(waveChunk("fmt ", pcmFormat(2, 44100, 16, 4)) +
                            forgedChunk("data", dataBytes, "")));
  std::filesystem::resize_file(input, 44 + uint64_t{dataBytes});

  RunningProgram running = sandbox.start({"--pcm16", "door.wav"});
  std::string temporary;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporary.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& entry : sandbox.programFolderEntries())
      if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".tmp") == 0)
        temporary = entry;
  }
  ASSERT_FALSE(temporary.empty());
  // As a clean-up elsewhere might once have done: the file removed, and
  // another taking its name.
  kill(running.pid, SIGSTOP);
  std::filesystem::remove(sandbox.programDir() / temporary);
  writeFile(sandbox.programDir() / temporary, "another run's file");
  kill(running.pid, SIGCONT);
  expectOneDialog(sandbox.finish(running),
                  "door.wav: Could not write " + sandbox.programDirectoryAsShown() + "door.cau",
                  1);
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{temporary});
  EXPECT_EQ(readFile(sandbox.programDir() / temporary), "another run's file");
}

}  // namespace
