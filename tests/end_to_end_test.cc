// The program as a modder meets it: dropped files, what lands in the
// program's folder, and what it shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/expected_runs.h"
#include "tests/wave_fixtures.h"

namespace {

// Ten bytes are two and a half frames of 16-bit stereo, at 4 bytes a frame. The expected output
// still holds all ten, so the converter must not round the data down to whole frames. This
// constant has to stay above the two built from it, since they are initialised in the order
// written.
const std::string kPcmSamples = sampleBytes(10);
const std::string kPcmWave = canonicalPcm(2, 44100, 16, kPcmSamples);
// Numbers are little-endian. The byte count 10 appears twice as 0A 00 00 00, then 44 AC 00 00 is
// 44100 Hz, 10 is 16 bits and 02 is the channel count. The samples follow these 36 bytes
// unchanged.
const std::string kPcmCau =
    fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 0A 00 00 00 "
            "0A 00 00 00 44 AC 00 00 10 02 00 00 00 00 00 00") +
    kPcmSamples;

TEST(Program, ConvertsADroppedWaveIntoItsOwnFolder) {
  // 0x1010 is 4112 bytes, four whole blocks of 1028, and appears in the expected header as 10 10
  // 00 00. The field after it is 40 1F 00 00, the 8000 given to canonicalAdpcm, where a PCM file
  // repeats its byte count.
  const std::string adpcmSamples = sampleBytes(0x1010);
  // Format and samples equal those of kPcmWave, so the same kPcmCau is expected: the extra chunk
  // must be skipped and leave no trace in the output.
  const std::string listed = riffWave(
      waveChunk("fmt ", pcmFormat(2, 44100, 16, 4)) +
      waveChunk("LIST", "INFOISFT\x0e\0\0\0Lavf59.27.100\0") +
      waveChunk("data", kPcmSamples));
  const struct {
    const char* name;
    std::string wave;
    std::string cau;
  } cases[] = {
      {"canonical PCM", kPcmWave, kPcmCau},
      {"PCM with a LIST chunk before its data", listed, kPcmCau},
      {"IMA ADPCM", canonicalAdpcm(1, 22050, 1028, 8000, adpcmSamples),
       fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 04 04 00 00 10 10 00 00 "
               "40 1F 00 00 22 56 00 00 10 01 01 00 00 00 00 00") +
           adpcmSamples},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sandbox for each case keeps the door.cau of one case from satisfying the next.
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", c.wave);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    // Comparing the whole set of names also catches a temporary file left beside the result.
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), c.cau);
    EXPECT_EQ(readFile(sandbox.work() / "door.wav"), c.wave);
    EXPECT_EQ(listDirectory(sandbox.work()), std::set<std::string>{"door.wav"});
  }
}

TEST(Program, WhereNoMessageBoxCanBeShownItsTextReachesTheErrorOutput) {
  // The tests run Wine with no display, as over ssh: there MessageBoxA
  // fails at once, and its text must not be lost.
  Sandbox sandbox;
  writeFile(sandbox.work() / "notes.wav", "not a sound");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"notes.wav"}, std::vector<std::string>{"--adpcm", "notes.wav"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult result = sandbox.run(args);
    // This has to be an ASSERT, because dialogs[0] is read below and does not exist when no dialog
    // was recorded.
    ASSERT_EQ(result.dialogs.size(), 1u);
    // The Windows program's error output has CR LF lines.
    std::string errors = result.errorOutput;
    // Only the CR is erased, so the line break itself survives and a message of several lines can
    // still match. Each turn shortens the string, which ends the loop.
    for (size_t at; (at = errors.find("\r\n")) != std::string::npos;)
      errors.erase(at, 1);
    EXPECT_NE(errors.find("Quorvel - Error: " + result.dialogs[0].text), std::string::npos)
        << errors.substr(0, 2000);
  }
}

TEST(Program, RejectsWithOneMessageAndTouchesNothing) {
  std::string badAlignment = canonicalAdpcm(1, 22050, 1024, 10, "abcd");
  // The cases below use the same 8-bit mono fields without the two extra zero bytes, and those
  // fail on their data chunk instead of on the format.
  std::string badType = riffWave(
      waveChunk("fmt ", pcmFormat(1, 8000, 8, 1) + littleEndian16(0)) +
      waveChunk("data", "abcd"));
  // Cutting the wave to 33 bytes ends it inside the format chunk, hence kNotWave, while losing
  // just the last sample byte gives kDamaged. The forged size 0xFFFFFFF0 tests overflow: added in
  // 32 bits to a data offset of 44 it wraps round to 28, which would seem to fit in the file. The
  // upper-case DOOR.WAV holds a good wave, so its refusal fixes the extension check as
  // case-sensitive.
  const struct {
    const char* dropped;
    std::string contents;  // "" leaves the file out
    const char* message;
  } cases[] = {
      {"DOOR.WAV", kPcmWave, kNotWave},
      {"door.wave", kPcmWave, kNotWave},
      {"door.wav.bak", kPcmWave, kNotWave},
      {"door.wav", badAlignment, kBadAlignment},
      {"door.wav", badType, kBadType},
      {"door.wav", kPcmWave.substr(0, 33), kNotWave},
      {"door.wav", kPcmWave.substr(0, kPcmWave.size() - 1), kDamaged},
      {"door.wav", riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 8, 1))), kDamaged},
      {"door.wav", riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 8, 1)) +
                            forgedChunk("data", 0xFFFFFFF0, "abcd")),
       kDamaged},
      {"door.wav", "", kUnreadable},
      {"door.txt", "", kNotWave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dropped) + " / " + c.message);
    Sandbox sandbox;
    // With an earlier result in place, the checks below show that a refused file neither deletes,
    // empties nor replaces it.
    writeFile(sandbox.programDir() / "door.cau", "an older conversion");
    if (!c.contents.empty())
      writeFile(sandbox.work() / c.dropped, c.contents);
    expectOneDialog(sandbox.run({c.dropped}), c.message);
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), "an older conversion");
  }
}

TEST(Program, StartedWithoutAFileSaysWhatToDo) {
  Sandbox sandbox;
  expectOneDialog(sandbox.run({}), kNoFile);
  EXPECT_TRUE(sandbox.programFolderEntries().empty());
}

TEST(Program, HandlesTheFirstOfSeveralFilesOnly) {
  Sandbox sandbox;
  writeFile(sandbox.work() / "door.wav", kPcmWave);
  writeFile(sandbox.work() / "bell.wav", kPcmWave);
  // Either extra argument would show if it were handled: bell.wav is a good wave and would add
  // bell.cau, and DOOR.WAV has an extension that is refused with a dialog.
  expectSilentSuccess(sandbox.run({"door.wav", "bell.wav", "DOOR.WAV"}));
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
}

TEST(Program, ReplacesAnEarlierConversionWhole) {
  Sandbox sandbox;
  // The old file is far longer than the new one, 5000 bytes against 46, so overwriting it without
  // cutting it off would leave a tail of x's.
  writeFile(sandbox.programDir() / "door.cau", std::string(5000, 'x'));
  writeFile(sandbox.work() / "door.wav", kPcmWave);
  expectSilentSuccess(sandbox.run({"door.wav"}));
  EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kPcmCau);
}

TEST(Program, SaysWhichFileItCouldNotWrite) {
  // A folder holds the output's name, so the finished file cannot be put
  // in place: the user is told, and no temporary file stays behind.
  Sandbox sandbox;
  std::filesystem::create_directory(sandbox.programDir() / "door.cau");
  writeFile(sandbox.work() / "door.wav", kPcmWave);
  expectOneDialog(sandbox.run({"door.wav"}),
                  "No .cau file created. Could not write " +
                      sandbox.programDirectoryAsShown() + "door.cau");
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
  // For a regular file is_empty looks at the size, so this fails both when something was put into
  // the folder and when the 46-byte result took its place.
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.programDir() / "door.cau"));
}

TEST(Program, WritesIntoItsFolderWhereverTheInputIs) {
  std::vector<std::string> paths = {"sub/door.wav", "./sub/../sub/door.wav"};
  // Elsewhere a backslash is an ordinary character in a file name, so this path would name a
  // single file that does not exist.
  if (underWine())
    paths.push_back("sub\\door.wav");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Sandbox sandbox;
    std::filesystem::create_directory(sandbox.work() / "sub");
    writeFile(sandbox.work() / "sub" / "door.wav", kPcmWave);
    expectSilentSuccess(sandbox.run({path}));
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kPcmCau);
    EXPECT_EQ(listDirectory(sandbox.work() / "sub"),
              std::set<std::string>{"door.wav"});
  }
}

TEST(Program, AbsoluteInputPath) {
  Sandbox sandbox;
  writeFile(sandbox.root() / "door.slam.wav", kPcmWave);
  // Under Wine as Explorer hands it over: a drive letter and backslashes.
  const std::string path = underWine()
                               ? asWindowsPath(sandbox.root() / "door.slam.wav")
                               : (sandbox.root() / "door.slam.wav").string();
  expectSilentSuccess(sandbox.run({path}));
  EXPECT_EQ(sandbox.programFolderEntries(),
            std::set<std::string>{"door.slam.cau"});
}

TEST(Program, FindsItsFolderHoweverLongItsPath) {
  // Windows' ANSI file calls stop at 260 characters; the program must still
  // find and write into a folder deeper than that.
  std::string deep;
  // Six names of 60 letters with their slashes give 366 characters, well past the limit, while
  // each name alone stays below the 255 that file systems commonly allow.
  for (int i = 0; i < 6; ++i)
    deep += std::string(60, 'a' + i) + "/";
  Sandbox sandbox(deep + "program");
  ASSERT_GT(sandbox.programDir().string().size(), 300u);
  writeFile(sandbox.work() / "door.wav", kPcmWave);
  expectSilentSuccess(sandbox.run({"door.wav"}));
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"door.cau"});
  EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), kPcmCau);
}

TEST(Program, FileNamesInAnyLanguage) {
  // The Western code page 1252 contains the first name but not the second, so a program that
  // passes names through it could convert one and fail on the other.
  for (const char* name : {"T\xC3\xBCr", "\xE9\x9F\xB3"}) {  // Tür, 音
    SCOPED_TRACE(name);
    Sandbox sandbox;
    writeFile(sandbox.work() / (std::string(name) + ".wav"), kPcmWave);
    expectSilentSuccess(sandbox.run({std::string(name) + ".wav"}));
    EXPECT_EQ(sandbox.programFolderEntries(),
              std::set<std::string>{std::string(name) + ".cau"});
  }
}

TEST(Program, ExpandsWildcardsOnWindows) {
  if (!underWine())
    GTEST_SKIP() << "the shell expands wildcards here, not the program";
  Sandbox sandbox;
  writeFile(sandbox.work() / "Door.wav", kPcmWave);
  // The output must be named after the file that was matched, with its capital D, and not after
  // the pattern.
  expectSilentSuccess(sandbox.run({"D*r.wav"}));
  EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"Door.cau"});
  EXPECT_EQ(readFile(sandbox.programDir() / "Door.cau"), kPcmCau);
}

}  // namespace

namespace {

TEST(Program, ConvertsWhatCommonToolsWrite) {
  // 0.1 s of 16-bit mono at 22050 Hz: 4410 sample bytes, which both tools
  // put in their last chunk. ffmpeg puts a LIST chunk before them.
  const uint32_t kDataBytes = 4410;
  // Laid out like kPcmCau, with 4410 in both size fields, 22 56 00 00 for 22050 Hz and 01 for the
  // single channel.
  const std::string header =
      fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00") +
      littleEndian32(kDataBytes) + littleEndian32(kDataBytes) +
      fromHex("22 56 00 00 10 01 00 00 00 00 00 00");
  for (const char* tool :
       {"sox -n -r 22050 -c 1 -b 16 -e signed-integer door.wav synth 0.1 sine 440",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.1 "
        "-c:a pcm_s16le door.wav"}) {
    SCOPED_TRACE(tool);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, tool)) << "is the tool installed?";
    const std::string wave = readFile(sandbox.work() / "door.wav");
    // The smallest PCM wave has 44 bytes before its samples: 12 for RIFF, 24 for the format chunk
    // and 8 for the data chunk's header. Stopping here also keeps the unsigned subtraction below
    // from wrapping when a tool wrote too little.
    ASSERT_GE(wave.size(), kDataBytes + 44);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"),
              header + wave.substr(wave.size() - kDataBytes));
  }
}

TEST(Program, RejectsAdpcmBlockSizesTheGameCannotPlay) {
  // Both tools write IMA ADPCM in blocks of another size (256 and 1024
  // bytes) than the 1028 or 2056 the game takes.
  for (const char* tool :
       {"sox -n -r 22050 -c 1 -e ima-adpcm door.wav synth 0.1 sine 440",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.1 "
        "-c:a adpcm_ima_wav door.wav"}) {
    SCOPED_TRACE(tool);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, tool)) << "is the tool installed?";
    // The message has to name the alignment and not the file type: the format is recognised and
    // only its block size refused.
    expectOneDialog(sandbox.run({"door.wav"}), kBadAlignment);
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
  }
}

}  // namespace
