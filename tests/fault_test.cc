// Faults set up for real around a run of the program: a full disk, an
// input that changes under it, two runs at once, files past 2 and 4 GiB.
// Each time the user is told, nothing is lost and nothing half-written
// stays behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

const char kOlder[] = "an older conversion";

// The 44 header bytes of a canonical stereo PCM file (16-bit, or 8-bit,
// which the commands decode) whose data chunk claims dataBytes.
std::string pcmHeader(uint32_t dataBytes, uint16_t bits = 16) {
  return riffWave(waveChunk("fmt ", pcmFormat(2, 44100, bits, static_cast<uint16_t>(bits / 4))) +
                  forgedChunk("data", dataBytes, ""));
}

// A wave file of dataBytes samples that takes no room on disk: a sparse
// file that holds marker bytes only at the given sample offsets.
void writeSparseWave(const std::filesystem::path& path, uint32_t dataBytes,
                     const std::vector<uint64_t>& markers, uint16_t bits = 16) {
  writeFile(path, pcmHeader(dataBytes, bits));
  std::filesystem::resize_file(path, 44 + uint64_t{dataBytes});
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (uint64_t at : markers) {
    const std::string marker = "marker@" + std::to_string(at);
    ASSERT_EQ(pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(44 + at)),
              static_cast<ssize_t>(marker.size()));
  }
  close(fd);
}

std::string bytesAt(const std::filesystem::path& path, uint64_t at, size_t count) {
  std::string bytes(count, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t got = fd < 0 ? -1 : pread(fd, &bytes[0], count, static_cast<off_t>(at));
  if (fd >= 0)
    close(fd);
  return got == static_cast<ssize_t>(count) ? bytes : "<unreadable>";
}

// Waits until the watched file has been opened `opens` times (by any
// process); false when that has not happened within ten seconds. The watch
// must report closes too: inotify merges two identical events in a row,
// so two opens with nothing between them would count as one.
bool waitForOpens(int watch, int opens) {
  alignas(inotify_event) char buffer[4096];
  while (opens > 0) {
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1)
      return false;
    ssize_t length = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN)
        --opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return true;
}

// Runs the program on work/door.wav (after the options given) and, once the
// file has been opened `opens` times, calls change with the running
// program. sawOpens tells whether it got that far.
RunResult runChangingTheInput(const Sandbox& sandbox, int opens,
                              const std::function<void(const RunningProgram&)>& change,
                              bool* sawOpens, std::vector<std::string> args = {}) {
  const std::filesystem::path input = sandbox.work() / "door.wav";
  int watch = inotify_init1(IN_CLOEXEC);
  *sawOpens = watch >= 0 &&
              inotify_add_watch(watch, input.c_str(), IN_OPEN | IN_CLOSE) >= 0;
  args.push_back("door.wav");
  RunningProgram running = sandbox.start(args);
  *sawOpens = *sawOpens && waitForOpens(watch, opens);
  change(running);
  if (watch >= 0)
    close(watch);
  return sandbox.finish(running);
}

TEST(Faults, AFullDiskLeavesTheOlderFileAsItWas) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting the small file system that fills up needs root";
  // A file system with room for the program and little more.
  bool mounted = false;
  Sandbox sandbox("program", [&](const std::filesystem::path& folder) {
    const auto room = std::filesystem::file_size(programUnderTest()) + 256 * 1024;
    const std::string options = "size=" + std::to_string(room);
    mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  });
  if (!mounted)
    GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
  struct Unmount {
    std::filesystem::path folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{sandbox.programDir()};

  writeFile(sandbox.programDir() / "door.cau", kOlder);
  writeFile(sandbox.work() / "door.wav", canonicalPcm(2, 44100, 16, sampleBytes(4 << 20)));
  expectOneDialog(sandbox.run({"door.wav"}),
                  "No .cau file created. Could not write " +
                      sandbox.programDirectoryAsShown() + "door.cau: the disk is full.");
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
  EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kOlder);
}

TEST(Faults, AFailedWriteSaysItsCauseAndLeavesNothing) {
  if (underWine() || geteuid() != 0)
    GTEST_SKIP() << "the mounts and the other user need Linux and root";
  // Each cause where a batch over a tree writes: the sub-folder out/tree
  // is a full disk, a read-only one, one the user may not write into, or
  // lies past the longest path the system takes.
  const std::string n250(250, 'n');
  const struct {
    const char* cause;
    const char* tree;        // mounted at out/tree: "full", "read-only"; or none
    bool otherUser;          // run as nobody, out/tree not theirs
    int levels;              // folders of 250 letters below tree/ and out
    std::string message;
  } cases[] = {
      {"a full disk", "full", false, 0, "out/tree/door.cau: the disk is full."},
      {"a read-only disk", "read-only", false, 0, "out/tree/door.cau: the disk is read-only."},
      {"no permission", "", true, 0, "out/tree/door.cau: permission is denied."},
      {"a path too long", "", false, 15, ": its name or path is too long."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Sandbox sandbox;
    std::filesystem::permissions(sandbox.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(sandbox.work(), std::filesystem::perms(0777));
    std::filesystem::create_directories(sandbox.work() / "tree");
    std::string out = "out";
    // Past 4096 bytes below out, though not below the folder given.
    if (c.levels > 0)
      out += "/" + n250 + "/" + n250;
    std::filesystem::create_directories(sandbox.work() / out);
    std::filesystem::permissions(sandbox.work() / "out", std::filesystem::perms(0777));
    // Deeper than a path names: made a step at a time.
    const int start = open(".", O_RDONLY);
    ASSERT_EQ(chdir((sandbox.work() / "tree").c_str()), 0);
    for (int i = 0; i < c.levels; ++i)
      ASSERT_TRUE(mkdir(n250.c_str(), 0755) == 0 && chdir(n250.c_str()) == 0);
    writeFile("door.wav", canonicalPcm(2, 44100, 16, sampleBytes(2 << 20)));
    chmod("door.wav", 0644);
    ASSERT_EQ(fchdir(start), 0);
    close(start);
    const std::filesystem::path mounted = sandbox.work() / "out" / "tree";
    bool isMounted = false;
    if (std::string(c.tree) == "full" || std::string(c.tree) == "read-only") {
      std::filesystem::create_directory(mounted);
      isMounted = mount("tmpfs", mounted.c_str(), "tmpfs",
                        std::string(c.tree) == "read-only" ? MS_RDONLY : 0, "size=1m") == 0;
      if (!isMounted)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    }
    if (c.otherUser) {
      std::filesystem::create_directory(mounted);
      std::filesystem::permissions(mounted, std::filesystem::perms(0555));
    }
    const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
    const std::string run = "cd '" + sandbox.work().string() + "' && " +
                            (c.otherUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                            "'" + program + "' --no-dialog --out " + out +
                            " --pcm16 tree 2>errors; echo $? >code";
    std::system(run.c_str());
    const std::string errors = readFile(sandbox.work() / "errors");
    EXPECT_EQ(readFile(sandbox.work() / "code"), "1\n");
    EXPECT_NE(errors.find("Could not write "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    if (std::filesystem::exists(mounted)) {
      EXPECT_TRUE(listDirectory(mounted).empty());
    }
    if (isMounted)
      umount2(mounted.c_str(), MNT_DETACH);
  }
}

TEST(Faults, AnInputThatShrinksWhileItIsCopiedIsRefused) {
  Sandbox sandbox;
  const std::filesystem::path input = sandbox.work() / "door.wav";
  writeSparseWave(input, 1u << 30, {});
  writeFile(sandbox.programDir() / "door.cau", kOlder);

  // The first open reads the header; with the second the copy begins, and
  // a gigabyte takes far longer to copy than this takes to cut it short.
  bool opened = false;
  RunResult result = runChangingTheInput(
      sandbox, 2, [&](const RunningProgram&) { std::filesystem::resize_file(input, 100); },
      &opened);
  ASSERT_TRUE(opened);
  expectOneDialog(result, kDamaged);
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
  EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kOlder);
}

TEST(Faults, AnOutputFolderSwappedForALinkMeanwhileSendsNothingThroughTheLink) {
  if (underWine())
    GTEST_SKIP() << "the Windows program looks the folder up again as the file takes its name";
  Sandbox sandbox;
  const std::filesystem::path input = sandbox.work() / "door.wav";
  writeSparseWave(input, 1u << 26, {}, 8);
  std::filesystem::create_directory(sandbox.work() / "out");
  std::filesystem::create_directory(sandbox.work() / "elsewhere");
  bool opened = false;
  RunResult result = runChangingTheInput(
      sandbox, 1,
      [&](const RunningProgram& running) {
        // Once its output file exists in out/, as the program's open files
        // show.
        const std::string within = (sandbox.work() / "out").string() + "/";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
          std::error_code error;
          const std::filesystem::path fds = "/proc/" + std::to_string(running.pid) + "/fd";
          for (const auto& fd : std::filesystem::directory_iterator(fds, error))
            writing = writing ||
                      std::filesystem::read_symlink(fd.path(), error).string().rfind(within, 0) == 0;
        }
        EXPECT_TRUE(writing);
        kill(running.pid, SIGSTOP);
        std::filesystem::rename(sandbox.work() / "out", sandbox.work() / "out.moved");
        std::filesystem::create_directory_symlink("elsewhere", sandbox.work() / "out");
        kill(running.pid, SIGCONT);
      },
      &opened, {"--out", "out", "--pcm16"});
  ASSERT_TRUE(opened);
  expectSilentSuccess(result);
  // The output goes where its file was started, never through the link.
  EXPECT_EQ(listDirectory(sandbox.work() / "out.moved"), std::set<std::string>{"door.cau"});
  EXPECT_EQ(listDirectory(sandbox.work() / "elsewhere"), std::set<std::string>{});
}

TEST(Faults, AnInputWrittenOverInPlaceWhileItIsReadIsRefused) {
  // As a copy still running, or dd conv=notrunc, does: the length stays,
  // and what was read would be half the old sound and half the new.
  const struct {
    const char* name;
    std::vector<std::string> options;
    int opens;  // by the time it reads the samples
    uint32_t dataBytes;  // more than it reads before the change is made
    uint16_t bits;       // 16: copied as it stands; 8: decoded
    std::string shown;
    int exitCode;
  } cases[] = {
      {"the plain drop", {}, 2, 1u << 28, 16,
       "No .cau file created. The dropped file changed while it was read.", 0},
      {"--pcm16 decoding", {"--pcm16"}, 1, 1u << 27, 8,
       "door.wav: Not converted: it changed while it was read. Convert it again once it is "
       "complete.",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    const std::filesystem::path input = sandbox.work() / "door.wav";
    writeSparseWave(input, c.dataBytes, {}, c.bits);
    writeFile(sandbox.programDir() / "door.cau", kOlder);
    bool opened = false;
    RunResult result = runChangingTheInput(
        sandbox, c.opens,
        [&](const RunningProgram&) {
          // The open is seen before the program has looked at the file.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          int fd = open(input.c_str(), O_WRONLY);
          ASSERT_GE(fd, 0);
          const std::string other = "another sound, written over the first";
          EXPECT_EQ(pwrite(fd, other.data(), other.size(), c.dataBytes / 2 + 44),
                    static_cast<ssize_t>(other.size()));
          close(fd);
        },
        &opened, c.options);
    ASSERT_TRUE(opened);
    expectOneDialog(result, c.shown, c.exitCode);
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    EXPECT_TRUE(readFile(sandbox.programDir() / "door.cau") == kOlder);
  }
}

TEST(Faults, AnInputThatDisappearsAfterItsHeaderWasReadIsRefused) {
  Sandbox sandbox;
  const std::filesystem::path input = sandbox.work() / "door.wav";
  const std::string wave = canonicalPcm(2, 44100, 16, sampleBytes(64));
  writeFile(input, wave);
  writeFile(sandbox.programDir() / "door.cau", kOlder);

  bool opened = false;
  RunResult result = runChangingTheInput(
      sandbox, 1, [&](const RunningProgram&) { std::filesystem::remove(input); },
      &opened);
  ASSERT_TRUE(opened);
  // Removed before the second open, the file cannot be read; removed after
  // it, the program still holds it and converts it whole.
  EXPECT_EQ(result.exitCode, 0);
  if (result.dialogs.empty()) {
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau").substr(36), wave.substr(44));
  } else {
    expectOneDialog(result, kUnreadable);
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kOlder);
  }
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
}

TEST(Faults, TwoRunsAtOnceLeaveOneWholeFile) {
  const std::string first = canonicalPcm(2, 44100, 16, std::string(8 << 20, 'a'));
  const std::string second = canonicalPcm(1, 22050, 8, std::string(8 << 20, 'b'));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Sandbox sandbox;
    std::filesystem::create_directory(sandbox.work() / "a");
    std::filesystem::create_directory(sandbox.work() / "b");
    writeFile(sandbox.work() / "a" / "door.wav", first);
    writeFile(sandbox.work() / "b" / "door.wav", second);
    RunningProgram one = sandbox.start({"a/door.wav"});
    RunningProgram two = sandbox.start({"b/door.wav"});
    expectSilentSuccess(sandbox.finish(one));
    expectSilentSuccess(sandbox.finish(two));
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    const std::string cau = readFile(sandbox.programDir() / "door.cau");
    ASSERT_EQ(cau.size(), 36u + (8 << 20));
    EXPECT_TRUE(cau.substr(36) == first.substr(44) || cau.substr(36) == second.substr(44))
        << "the two conversions were mixed";
  }
}

TEST(Faults, ConvertsDataPastTwoAndFourGigabytesExactly) {
  const uint64_t twoGiB = uint64_t{1} << 31;
  for (uint32_t dataBytes : {static_cast<uint32_t>(twoGiB + 4096),
                             static_cast<uint32_t>(0xFFFFFFFFu - 43)}) {
    SCOPED_TRACE(dataBytes);
    Sandbox sandbox;
    // Markers where a 32-bit offset would go wrong: at the start, across
    // the 2 GiB boundary of the file, and at the end.
    const std::vector<uint64_t> markers = {0, twoGiB - 44 - 8, dataBytes - 32u};
    writeSparseWave(sandbox.work() / "door.wav", dataBytes, markers);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    const std::filesystem::path cau = sandbox.programDir() / "door.cau";
    ASSERT_EQ(std::filesystem::file_size(cau), 36 + uint64_t{dataBytes});
    EXPECT_EQ(bytesAt(cau, 16, 8), littleEndian32(dataBytes) + littleEndian32(dataBytes));
    for (uint64_t at : markers) {
      const std::string marker = "marker@" + std::to_string(at);
      EXPECT_EQ(bytesAt(cau, 36 + at, marker.size()), marker);
    }
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
  }
}

TEST(Faults, AnAdpcmSourceOfMoreFramesThanACauCountsIsTooLong) {
  // Almost 4 GiB of IMA ADPCM in blocks of 256 bytes holds 8.5e9 frames: the
  // game's blocks take less than 4 GiB for them, but a .cau counts at most
  // 2^32 - 1 frames. Refused before anything is read of the sparse blocks.
  const uint32_t dataBytes = 0xFFFFFF00u;
  const std::string header =
      riffWave(waveChunk("fmt ", adpcmFormat(1, 22050, 256)) + forgedChunk("data", dataBytes, ""));
  Sandbox sandbox;
  writeFile(sandbox.work() / "long.wav", header);
  std::filesystem::resize_file(sandbox.work() / "long.wav", header.size() + uint64_t{dataBytes});
  RunResult result = sandbox.run({"--adpcm", "long.wav"});
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.dialogs.size(), 1u);
  EXPECT_EQ(result.dialogs[0],
            errorDialog("long.wav: Too long: a .cau file holds at most 4 GiB of samples."));
  EXPECT_TRUE(sandbox.programFolderEntries().empty());
}

TEST(Faults, AnInterruptedRunLeavesTheFolderAsItWas) {
  // Ctrl+C, a closed terminal, kill, or the task manager in the middle of
  // copying almost 4 GiB: whatever ends the run, nothing it had begun to
  // write may stay in the program's folder, and the older file stays whole.
  // Under Wine, SIGINT reaches the program as Ctrl+C does from a console.
  std::vector<int> signals = {SIGINT, SIGKILL};
  if (!underWine())
    signals = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    Sandbox sandbox;
    writeSparseWave(sandbox.work() / "door.wav", 0xFFFFFFFFu - 43, {});
    writeFile(sandbox.programDir() / "door.cau", kOlder);
    bool opened = false;
    RunResult result = runChangingTheInput(
        sandbox, 2,
        [&](const RunningProgram& running) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          kill(running.pid, signal);
        },
        &opened);
    ASSERT_TRUE(opened);
    // Windows ends a run interrupted from the console with
    // STATUS_CONTROL_C_EXIT, of which the exit status keeps the low byte.
    const int interrupted = underWine() && signal == SIGINT ? 0x3A : 128 + signal;
    EXPECT_EQ(result.exitCode, interrupted) << "the run was not interrupted";
    // Wine's server closes a killed program's files a moment after it
    // died, as Windows does while it ends the process.
    const std::set<std::string> before = {"door.cau"};
    for (int wait = 0; underWine() && wait < 100 && sandbox.programFolderEntries() != before;
         ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sandbox.programFolderEntries(), before);
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kOlder);
  }
}

}  // namespace
