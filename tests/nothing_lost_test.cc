// Nothing lost and nothing silent: counts and sizes that do not add up,
// files that streaming writers and libsndfile make, two inputs of one
// name, long lists of failures, batches cut short by a signal, and the
// temporary files of folders that take no unnamed ones (USB sticks,
// network shares): a write that fails late, folders that fold case, runs
// at once that must not replace each other, and what the clean-up removes.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
      // Any other size past the end, up to just below the pipe writers'
      // 0x7FFF0000, is a file cut short, a download that stopped: the plain
      // drop calls it damaged, and so does every command.
      {"a cut download, for --pcm16", "--pcm16",
       riffWave(waveChunk("fmt ", pcmFormat(1, 22050, 16, 2)) +
                forgedChunk("data", 1000, sampleBytes(200))),
       0, 0, kEndsEarly},
      {"a cut download, for --adpcm", "--adpcm",
       riffWave(waveChunk("fmt ", pcmFormat(2, 22050, 16, 4)) +
                forgedChunk("data", 0x7FFEFFFCu, sampleBytes(200))),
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

TEST(NothingLost, AListOfManyFailuresEndsInACountInAMessageBoxAlone) {
  Sandbox sandbox;
  std::vector<std::string> args = {"--pcm16"};
  std::string boxed, whole;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "sound" + std::to_string(i) + ".txt";
    args.push_back(name);
    const std::string line = (i == 0 ? "" : "\n") + name +
                             ": Its name does not end in .wav or .ogg, the sounds that Quorvel "
                             "reads.";
    // A message box on a 1280 x 800 screen shows 36 lines; each of these
    // takes two, and the count one.
    if (i < 17)
      boxed += line;
    whole += line;
  }
  if (underWine()) {
    expectOneDialog(sandbox.run(args),
                    boxed + "\nand 43 more: quorvel --no-dialog lists them all", 1);
    // The error output has room for every file.
    args.insert(args.begin(), "--no-dialog");
    const RunResult listed = sandbox.run(args);
    EXPECT_EQ(listed.exitCode, 1);
    std::string errors = listed.errorOutput;
    errors.erase(std::remove(errors.begin(), errors.end(), '\r'), errors.end());
    EXPECT_NE(errors.find("Quorvel - Error: " + whole + "\n"), std::string::npos);
    return;
  }
  expectOneDialog(sandbox.run(args), whole, 1);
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

// True when every thread of the process pid is stopped (state T in /proc):
// the first thread may stop while another is still in a call, such as a
// rename that the file system is carrying out.
bool everyThreadStopped(int pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string stat = readFile(task.path() / "stat");
    const size_t state = stat.rfind(')');
    if (state == std::string::npos || state + 2 >= stat.size() || stat[state + 2] != 'T')
      return false;
    any = true;
  }
  return any && !error;
}

// Waits until every thread of the process pid is stopped, at most 10 s.
void waitUntilStopped(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && !everyThreadStopped(pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// How far the process pid has written into its file named name, by its
// own offset there (the folder, through FUSE, may show the size late), or
// -1 where it does not hold that file open for writing alone: at its
// commit it opens the name once more, to read.
long long offsetOfWriting(int pid, const std::string& name) {
  std::error_code error;
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  long long offset = -1;
  for (const auto& fd : std::filesystem::directory_iterator(process / "fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
    if (error || target.filename() != name)
      continue;
    const std::string info = readFile(process / "fdinfo" / fd.path().filename());
    const size_t flags = info.find("flags:");
    if (info.rfind("pos:", 0) != 0 || flags == std::string::npos)
      return -1;
    if ((std::strtol(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE) != O_WRONLY)
      return -1;
    offset = std::atoll(info.c_str() + 4);
  }
  return offset;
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

  // Caught while its temporary file exists: a run that got as far as
  // its commit before it was stopped is tried again. So is one whose
  // commit was done already though the folder did not show it yet (FUSE
  // keeps what it showed for a while): its own file took its name, and
  // the other file was never touched. On a busy machine most runs are
  // past their writing by the time they are stopped: a whole test run
  // once missed it in all of 20 tries.
  RunningProgram running;
  std::string temporary;
  RunResult result;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary.clear();
    std::filesystem::remove(sandbox.programDir() / "door.cau");
    running = sandbox.start({"--pcm16", "door.wav"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporary.empty() && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& entry : sandbox.programFolderEntries())
        if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".tmp") == 0)
          temporary = entry;
    }
    kill(running.pid, SIGSTOP);
    // Stopped once no call is under way: a rename that the file system
    // (FUSE, for exFAT) is still carrying out ends first.
    waitUntilStopped(running.pid);
    // Still writing, by the run's own offset in its file: a whole file may
    // already be on its way to its name, past the last look at what the
    // temporary name holds, while the folder still shows it shorter.
    const long long written = temporary.empty() ? -1 : offsetOfWriting(running.pid, temporary);
    if (written <= 0 || written >= 36 + static_cast<long long>(dataBytes) ||
        std::filesystem::exists(sandbox.programDir() / "door.cau")) {
      kill(running.pid, SIGCONT);
      sandbox.finish(running);
      continue;
    }
    // As a clean-up elsewhere might once have done: the file removed, and
    // another taking its name.
    std::filesystem::remove(sandbox.programDir() / temporary);
    writeFile(sandbox.programDir() / temporary, "another run's file");
    kill(running.pid, SIGCONT);
    result = sandbox.finish(running);
    if (result.exitCode == 0 && std::filesystem::exists(sandbox.programDir() / "door.cau") &&
        readFile(sandbox.programDir() / temporary) == "another run's file") {
      std::filesystem::remove(sandbox.programDir() / temporary);
      continue;
    }
    break;
  }
  ASSERT_FALSE(temporary.empty());
  expectOneDialog(result,
                  "door.wav: Could not write " + sandbox.programDirectoryAsShown() + "door.cau",
                  1);
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{temporary});
  EXPECT_EQ(readFile(sandbox.programDir() / temporary), "another run's file");
}

// Set for the runs that the object's life spans, as a user sets them.
class EnvironmentSet {
 public:
  EnvironmentSet(std::vector<std::pair<std::string, std::string>> variables)
      : variables_(std::move(variables)) {
    for (const auto& variable : variables_)
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
  }
  ~EnvironmentSet() {
    for (const auto& variable : variables_)
      unsetenv(variable.first.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::string>> variables_;
};

TEST(NothingLost, AWriteThatFailsLateKeepsTheOldFile) {
  if (underWine())
    GTEST_SKIP() << "the failing calls are Linux's; the Windows program flushes before it "
                    "renames";
  if (kUnderSanitizers)
    GTEST_SKIP() << "the sanitizers' own close and fsync come before the injected ones";
  const struct {
    const char* call;
    bool replacing;
    bool plainDrop;
  } cases[] = {
      {"close", true, false}, {"close", false, false}, {"fsync", true, false},
      {"close", true, true},  {"fsync", true, true},
  };
  const std::string older = canonicalPcm(1, 8000, 16, sampleBytes(20)).substr(0, 20);
  for (bool usb : {false, true}) {
    SandboxOnExfat stick;
    std::unique_ptr<Sandbox> local;
    if (usb && !stick.usb->mounted()) {
      std::cout << "left out on exFAT: " << stick.usb->problem() << "\n";
      continue;
    }
    if (!usb)
      local = std::make_unique<Sandbox>();
    const Sandbox& sandbox = usb ? *stick.sandbox : *local;
    writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(64)));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(usb ? "named temporary (exFAT), " : "unnamed temporary, ") +
                   c.call + (c.replacing ? ", replacing" : ", new") +
                   (c.plainDrop ? ", the plain drop" : ""));
      const std::filesystem::path cau = sandbox.programDir() / "door.cau";
      std::filesystem::remove(cau);
      if (c.replacing)
        writeFile(cau, older);
      RunResult result;
      {
        EnvironmentSet failing({{"LD_PRELOAD", QUORVEL_FAILING_CALLS},
                                {"QUORVEL_FAIL_CALL", c.call},
                                {"QUORVEL_FAIL_UNDER",
                                 std::filesystem::canonical(sandbox.programDir()).string()}});
        result = sandbox.run(c.plainDrop ? std::vector<std::string>{"door.wav"}
                                         : std::vector<std::string>{"--pcm16", "door.wav"});
      }
      const std::string output = sandbox.programDirectoryAsShown() + "door.cau";
      if (c.plainDrop)
        expectOneDialog(result, "No .cau file created. Could not write " + output);
      else
        expectOneDialog(result, "door.wav: Could not write " + output, 1);
      if (c.replacing) {
        EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
        EXPECT_EQ(readFile(cau), older);
      } else {
        EXPECT_TRUE(sandbox.programFolderEntries().empty());
      }
    }
  }
}

TEST(NothingLost, OnAUsbStickOfTwoWavRunsAtOnceExactlyOneWins) {
  SandboxOnExfat stick;
  if (!stick.usb->mounted())
    GTEST_SKIP() << stick.usb->problem();
  const Sandbox& sandbox = *stick.sandbox;
  // Two different sounds of one name: --wav never replaces a .wav, so of
  // every run at once, one alone may say it wrote x.wav.
  std::filesystem::create_directories(sandbox.work() / "a");
  std::filesystem::create_directories(sandbox.work() / "b");
  for (const char* folder : {"a", "b"}) {
    Sandbox maker;
    writeFile(maker.work() / "x.wav",
              canonicalPcm(1, folder[0] == 'a' ? 8000 : 11025, 16, sampleBytes(4000)));
    expectSilentSuccess(maker.run({"--pcm16", "x.wav"}));
    std::filesystem::copy_file(maker.programDir() / "x.cau", sandbox.work() / folder / "x.cau");
  }
  const int rounds = underWine() ? 10 : 40;
  for (int round = 0; round < rounds; ++round) {
    std::vector<RunningProgram> runs;
    for (int k = 0; k < 12; ++k)
      runs.push_back(sandbox.start({"--wav", k % 2 ? "b/x.cau" : "a/x.cau"}));
    int written = 0;
    for (const RunningProgram& running : runs)
      written += sandbox.finish(running).exitCode == 0;
    ASSERT_EQ(written, 1) << "in round " << round;
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"x.wav"});
    std::filesystem::remove(sandbox.programDir() / "x.wav");
  }
}

TEST(NothingLost, OnAUsbStickNamesThatDifferInCaseAreOneFile) {
  SandboxOnExfat stick;
  if (!stick.usb->mounted())
    GTEST_SKIP() << stick.usb->problem();
  const Sandbox& sandbox = *stick.sandbox;
  std::filesystem::create_directories(sandbox.work() / "casea");
  std::filesystem::create_directories(sandbox.work() / "caseb");
  writeFile(sandbox.work() / "casea" / "Door.wav", canonicalPcm(1, 22050, 16, sampleBytes(300)));
  writeFile(sandbox.work() / "caseb" / "door.wav", canonicalPcm(1, 11025, 16, sampleBytes(600)));
  expectOneDialog(sandbox.run({"--pcm16", "casea/Door.wav", "caseb/door.wav"}),
                  "In caseb:\n  door.wav: Not converted, since an earlier file of this batch "
                  "gives the same name: casea/Door.wav",
                  1);
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"Door.cau"});
  EXPECT_EQ(littleEndian32At(readFile(sandbox.programDir() / "Door.cau"), 24), 22050u);
}

// How many times a watch saw its file opened.
int opensSeen(int watch) {
  char events[4096];
  int opens = 0;
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
      opens += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  return opens;
}

TEST(NothingLost, TheCleanUpRemovesItsOwnNamesAloneWhereNoRunHoldsThem) {
  if (underWine())
    GTEST_SKIP() << "on Windows a run's file is held by an unshared open, which Wine keeps "
                    "among its own programs only";
  // Pid 2147480001 is above any that Linux gives, so no process has it.
  const struct {
    const char* name;
    bool removed;
  } leftovers[] = {
      {"quorvel-2147480001-0.tmp", true},
      {"quorvel-1-0.tmp", true},  // a live pid: its lock is free, so no run writes it
      {"quorvel-2-3.tmp", true},
      {"quorvel-+2147480001-5.tmp", false},
      {"quorvel- 2147480001-6.tmp", false},
      {"quorvel-02147480001-7.tmp", false},
      {"quorvel-2147480001-07.tmp", false},
      {"quorvel-6442450945-0.tmp", false},  // 2^32 + 2^31 + 1: wraps to a pid
      {"quorvel--4-0.tmp", false},
      {"quorvel-0-0.tmp", false},
      {"quorvel-2147480001-0.tmp.bak", false},
      {"Quorvel-2147480001-0.tmp", false},
  };
  Sandbox sandbox;
  for (const auto& leftover : leftovers)
    writeFile(sandbox.programDir() / leftover.name, "left behind");
  // One that a run elsewhere is still writing, and two that are no files.
  const char kHeld[] = "quorvel-2147480002-0.tmp";
  const char kDevice[] = "quorvel-2147480003-0.tmp";
  const char kPipe[] = "quorvel-2147480004-0.tmp";
  writeFile(sandbox.programDir() / kHeld, "still being written");
  const int writing = open((sandbox.programDir() / kHeld).c_str(), O_WRONLY);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(flock(writing, LOCK_EX), 0);
  ASSERT_EQ(mkfifo((sandbox.programDir() / kPipe).c_str(), 0666), 0);
  const bool device =
      mknod((sandbox.programDir() / kDevice).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (sandbox.programDir() / kPipe).c_str(), IN_OPEN), 0);
  if (device) {
    ASSERT_GE(inotify_add_watch(watch, (sandbox.programDir() / kDevice).c_str(), IN_OPEN), 0);
  }

  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(64)));
  expectSilentSuccess(sandbox.run({"--pcm16", "door.wav"}));
  std::set<std::string> expected = {"door.cau", kHeld, kPipe};
  if (device)
    expected.insert(kDevice);
  for (const auto& leftover : leftovers)
    if (!leftover.removed)
      expected.insert(leftover.name);
  EXPECT_EQ(sandbox.programFolderEntries(), expected);
  EXPECT_EQ(opensSeen(watch), 0) << "the clean-up opened a named pipe or a device";
  close(watch);
  close(writing);
}

TEST(NothingLost, TheCleanUpReachesTheSubFoldersOfAMirroredTree) {
  // A batch over a tree killed outright leaves its temporary file in the
  // sub-folder it was writing into: the next run over the tree removes it.
  Sandbox sandbox;
  std::filesystem::create_directories(sandbox.work() / "tree" / "a");
  writeFile(sandbox.work() / "tree" / "a" / "door.wav",
            canonicalPcm(1, 22050, 16, sampleBytes(64)));
  std::filesystem::create_directories(sandbox.work() / "out" / "tree" / "a");
  writeFile(sandbox.work() / "out" / "tree" / "a" / "quorvel-2147480001-0.tmp", "left behind");
  writeFile(sandbox.work() / "out" / "tree" / "a" / "kept.tmp", "not a run's");
  expectSilentSuccess(sandbox.run({"--out", "out", "--pcm16", "tree"}));
  EXPECT_EQ(listDirectory(sandbox.work() / "out" / "tree" / "a"),
            (std::set<std::string>{"door.cau", "kept.tmp"}));
}

TEST(NothingLost, ARunFindsANameWhereAnotherContainerHoldsItsPidsNames) {
  if (underWine() || geteuid() != 0)
    GTEST_SKIP() << "a pid namespace of its own needs Linux and root";
  // As the first process of a container: pid 1, whose names a run of
  // another container, writing into the same folder, holds.
  Sandbox sandbox;
  std::vector<int> held;
  for (int n = 0; n < 20; ++n) {
    const std::filesystem::path name =
        sandbox.programDir() / ("quorvel-1-" + std::to_string(n) + ".tmp");
    writeFile(name, "another container's run");
    held.push_back(open(name.c_str(), O_WRONLY));
    ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
  }
  // An unlocked one with the run's own pid is a leftover like any other.
  writeFile(sandbox.programDir() / "quorvel-1-20.tmp", "left by a killed run");
  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(64)));
  const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
  if (!runSoundTool(sandbox, "unshare --pid --fork true"))
    GTEST_SKIP() << "unshare could not make a pid namespace here";
  ASSERT_TRUE(runSoundTool(sandbox, "unshare --pid --fork '" + program + "' --pcm16 door.wav"));
  std::set<std::string> expected = {"door.cau"};
  for (int n = 0; n < 20; ++n)
    expected.insert("quorvel-1-" + std::to_string(n) + ".tmp");
  EXPECT_EQ(sandbox.programFolderEntries(), expected);
  for (int fd : held)
    close(fd);
}

TEST(NothingLost, EverySampleRateThatACauTakesGivesAWaveThatPlayersRead) {
  const uint32_t rates[] = {(1u << 30) - 1, 1u << 30, 1u << 31, 0xFFFFFFFFu};
  const struct {
    const char* kind;
    uint8_t channels, bits, encoding;
    uint32_t blockAlign, dataBytes, sampleLength;
  } kinds[] = {
      {"8-bit mono", 1, 8, 0, 0, 64, 64},
      {"16-bit stereo", 2, 16, 0, 0, 64, 64},
      {"ADPCM mono", 1, 16, 1, 1028, 1028, 2049},
  };
  for (const auto& kind : kinds)
    for (uint32_t rate : rates) {
      SCOPED_TRACE(std::string(kind.kind) + " at " + std::to_string(rate) + " Hz");
      Sandbox sandbox;
      const std::string cau = std::string("WBORn\0\0\0", 8) + littleEndian32(36) +
                              littleEndian32(kind.blockAlign) + littleEndian32(kind.dataBytes) +
                              littleEndian32(kind.sampleLength) + littleEndian32(rate) +
                              std::string{static_cast<char>(kind.bits),
                                          static_cast<char>(kind.channels),
                                          static_cast<char>(kind.encoding), 0} +
                              littleEndian32(0) + std::string(kind.dataBytes, '\0');
      writeFile(sandbox.work() / "x.cau", cau);
      RunResult toWave = sandbox.run({"--wav", "x.cau"});
      RunResult info = sandbox.run({"--info", "x.cau"});
      if (rate >= (1u << 30)) {
        expectOneDialog(toWave, "x.cau: Damaged: its sample rate is 0, or too large for a .wav file.",
                        1);
        EXPECT_NE(info.otherOutput.find("Damaged: its sample rate is 0"), std::string::npos)
            << info.otherOutput;
        continue;
      }
      expectSilentSuccess(toWave);
      EXPECT_EQ(info.otherOutput.find("Damaged"), std::string::npos) << info.otherOutput;
      std::filesystem::rename(sandbox.programDir() / "x.wav", sandbox.work() / "x.wav");
      expectSilentSuccess(sandbox.run({"--pcm16", "x.wav"}));
      EXPECT_TRUE(runSoundTool(sandbox, "sox --i -r x.wav >/dev/null 2>&1"));
      EXPECT_TRUE(runSoundTool(sandbox, "ffprobe -v error -show_streams x.wav >/dev/null"));
    }
}

}  // namespace
