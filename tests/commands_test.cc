// The commands beyond the plain drop, run as a modder runs them: files in
// every encoding made by sox and ffmpeg, whose own decoders are the
// oracles; batches with files that fail; .cau files back to .wav; the
// droplets.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codecs/ima_adpcm_encoder.h"
#include "commands/make_adpcm_cau.h"
#include "tests/expected_runs.h"
#include "tests/ogg_fixtures.h"
#include "tests/wave_fixtures.h"

namespace {

// The body of the first chunk named tag in a wave file; "<none>" if absent.
std::string chunkOf(const std::string& wave, const std::string& tag) {
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = littleEndian32At(wave, at + 4);
    if (wave.compare(at, 4, tag) == 0)
      return wave.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return "<none>";
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The 16-bit samples of a .cau file of PCM.
std::vector<int16_t> cauSamples(const std::string& cau) {
  return samplesOf(cau.substr(36));
}

// The largest difference between two runs of samples of equal length.
int largestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

double signalToNoise(const std::vector<int16_t>& signal, const std::vector<int16_t>& decoded) {
  double power = 0, noise = 0;
  for (size_t i = 0; i < signal.size() && i < decoded.size(); ++i) {
    power += double(signal[i]) * signal[i];
    noise += double(signal[i] - decoded[i]) * (signal[i] - decoded[i]);
  }
  return noise == 0 ? 999 : 10 * std::log10(power / noise);
}

const char kSoxTone[] = "sox -n -r 22050 -c %d %s in.wav synth 0.4 sine 300-3000 vol 0.8";
const char kFfmpegTone[] =
    "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.4 "
    "-af volume=0.9 -ac %d %s in.wav";

std::string toolCommand(const char* pattern, int channels, const char* options) {
  char line[512];
  snprintf(line, sizeof line, pattern, channels, options);
  return line;
}

TEST(Commands, Pcm16FromEveryEncodingAgreesWithSox) {
  const struct {
    const char* pattern;
    const char* options;
  } makers[] = {
      {kSoxTone, "-b 8 -e unsigned-integer"},
      {kSoxTone, "-b 16 -e signed-integer"},
      {kSoxTone, "-b 24 -e signed-integer"},
      {kSoxTone, "-b 32 -e signed-integer"},
      {kSoxTone, "-b 32 -e floating-point"},
      {kSoxTone, "-b 64 -e floating-point"},
      {kSoxTone, "-e a-law"},
      {kSoxTone, "-e u-law"},
      {kSoxTone, "-e ima-adpcm"},
      {kSoxTone, "-e ms-adpcm"},
      {kFfmpegTone, "-c:a pcm_u8"},
      {kFfmpegTone, "-c:a pcm_s24le"},
      {kFfmpegTone, "-c:a pcm_s32le"},
      {kFfmpegTone, "-c:a pcm_f32le"},
      {kFfmpegTone, "-c:a pcm_f64le"},
      {kFfmpegTone, "-c:a pcm_alaw"},
      {kFfmpegTone, "-c:a pcm_mulaw"},
      {kFfmpegTone, "-c:a adpcm_ima_wav"},
      {kFfmpegTone, "-c:a adpcm_ms"},
      // Both tools write more than 16 bits as WAVE_FORMAT_EXTENSIBLE; this
      // is the plain format chunk.
      {kSoxTone, "-b 24 -e signed-integer -t wavpcm"},
  };
  for (const auto& maker : makers) {
    for (int channels : {1, 2}) {
      const std::string tool = toolCommand(maker.pattern, channels, maker.options);
      SCOPED_TRACE(tool);
      Sandbox sandbox;
      ASSERT_TRUE(runSoundTool(sandbox, tool)) << "is the tool installed?";
      ASSERT_TRUE(runSoundTool(sandbox, "sox -D in.wav -b 16 -e signed-integer ref.wav"));
      const std::vector<int16_t> expected =
          samplesOf(chunkOf(readFile(sandbox.work() / "ref.wav"), "data"));

      RunResult result = sandbox.run({"--pcm16", "in.wav"});
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_TRUE(result.dialogs.empty()) << result.dialogs.front().text;
      const std::string cau = readFile(sandbox.programDir() / "in.cau");
      ASSERT_GE(cau.size(), 36u);
      EXPECT_EQ(cau[28], 16);        // bits per sample
      EXPECT_EQ(cau[29], channels);
      EXPECT_EQ(cau[30], 0);         // PCM
      EXPECT_EQ(littleEndian32At(cau, 24), 22050u);
      EXPECT_EQ(littleEndian32At(cau, 16), cau.size() - 36);
      EXPECT_EQ(littleEndian32At(cau, 20), cau.size() - 36);
      const std::vector<int16_t> samples = cauSamples(cau);
      // sox decodes ADPCM blocks whole, the padding of the last one too;
      // the program stops where the fact chunk says the sound ends.
      const bool adpcm = strstr(maker.options, "adpcm") != nullptr;
      if (adpcm) {
        EXPECT_LE(samples.size(), expected.size());
        EXPECT_GT(samples.size(), expected.size() * 9 / 10);
      } else {
        EXPECT_EQ(samples.size(), expected.size());
      }
      EXPECT_LE(largestDifference(samples, expected), 1);
    }
  }
}

TEST(Commands, FilesAlreadyInTheGamesFormatAreCopiedAsThePlainDropCopiesThem) {
  const std::string list = waveChunk("LIST", "INFOISFT\x0e\0\0\0Lavf59.27.100\0");
  const struct {
    const char* command;
    std::string wave;
  } cases[] = {
      {"--pcm16", canonicalPcm(2, 44100, 16, sampleBytes(1000))},
      {"--pcm16", riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 16, 2)) + list +
                           waveChunk("data", sampleBytes(64)))},
      {"--adpcm", canonicalAdpcm(1, 22050, 1028, 4000, imaBlockBytes(1028 * 2, 1, 1028))},
      {"--adpcm", canonicalAdpcm(2, 44100, 2056, 2049, imaBlockBytes(2056, 2, 2056))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Sandbox plain, command;
    writeFile(plain.work() / "door.wav", c.wave);
    writeFile(command.work() / "DOOR.WAV", c.wave);
    expectSilentSuccess(plain.run({"door.wav"}));
    expectSilentSuccess(command.run({c.command, "DOOR.WAV"}));
    const std::string expected = readFile(plain.programDir() / "door.cau");
    ASSERT_GT(expected.size(), 36u);
    EXPECT_EQ(readFile(command.programDir() / "DOOR.cau"), expected);
  }
}

TEST(Commands, AdpcmIsTheGamesBlocksAndDecodesWithSoxAndFfmpeg) {
  const struct {
    std::string tool;
    int channels;
    double leastSignalToNoise;
  } inputs[] = {
      {toolCommand(kSoxTone, 1, "-b 16 -e signed-integer"), 1, 20},
      {toolCommand(kSoxTone, 2, "-b 24 -e signed-integer"), 2, 20},
      {toolCommand(kFfmpegTone, 1, "-c:a adpcm_ima_wav"), 1, 20},
      // A real recording: speech, from Debian's alsa-utils.
      {"sox /usr/share/sounds/alsa/Front_Center.wav -b 16 in.wav", 1, 30},
      // A chime that starts at full strength out of silence, from Debian's
      // sound-theme-freedesktop: the attack is where a search that ranks
      // by error alone loses (22.1 dB).
      {"ffmpeg -nostdin -loglevel error -i /usr/share/sounds/freedesktop/stereo/complete.oga "
       "-c:a pcm_s16le in.wav",
       2, 23},
      // A quiet, clean sound: a search tuned to the reference decoder alone
      // drifts under ffmpeg's, which rounds otherwise (26 dB there).
      {"ffmpeg -nostdin -loglevel error -i "
       "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga -c:a pcm_s16le in.wav",
       2, 42},
  };
  // The fast level writes the same blocks, a little further from the
  // sound, and heeds the reference decoder alone.
  for (const bool fast : {false, true})
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.tool + (fast ? " --fast" : ""));
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, input.tool)) << "is the tool installed?";
    ASSERT_TRUE(runSoundTool(sandbox, "sox -D in.wav -b 16 -e signed-integer source.wav"));
    const std::vector<int16_t> source =
        samplesOf(chunkOf(readFile(sandbox.work() / "source.wav"), "data"));
    const uint32_t frames = static_cast<uint32_t>(source.size() / input.channels);

    expectSilentSuccess(fast ? sandbox.run({"--adpcm", "--fast", "in.wav"})
                             : sandbox.run({"--adpcm", "in.wav"}));
    const std::string cau = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GE(cau.size(), 36u);
    const uint32_t blockAlign = 1028u * input.channels;
    const uint32_t blocks = (frames + 2048) / 2049;
    EXPECT_EQ(littleEndian32At(cau, 12), blockAlign);
    EXPECT_EQ(littleEndian32At(cau, 16), blocks * blockAlign);
    EXPECT_EQ(littleEndian32At(cau, 20), frames);
    EXPECT_EQ(cau.size(), 36 + blocks * blockAlign);
    EXPECT_EQ(cau[28], 16);
    EXPECT_EQ(cau[29], input.channels);
    EXPECT_EQ(cau[30], 1);

    // Back to a wave file, which both tools must decode: to the same
    // samples as the program's own reference decoder, and close to the
    // source.
    expectSilentSuccess(sandbox.run({"--wav", sandbox.programDir().string() + "/in.cau"}));
    std::filesystem::rename(sandbox.programDir() / "in.wav", sandbox.work() / "adpcm.wav");
    ASSERT_TRUE(runSoundTool(sandbox, "sox adpcm.wav -b 16 -e signed-integer by-sox.wav"));
    ASSERT_TRUE(runSoundTool(sandbox, "ffmpeg -nostdin -loglevel error -i adpcm.wav "
                                      "-c:a pcm_s16le by-ffmpeg.wav"));
    expectSilentSuccess(sandbox.run({"--pcm16", "adpcm.wav"}));
    const std::vector<int16_t> decoded = cauSamples(readFile(sandbox.programDir() / "adpcm.cau"));
    const std::vector<int16_t> bySox =
        samplesOf(chunkOf(readFile(sandbox.work() / "by-sox.wav"), "data"));
    const std::vector<int16_t> byFfmpeg =
        samplesOf(chunkOf(readFile(sandbox.work() / "by-ffmpeg.wav"), "data"));
    // The tools decode the last group of 8 samples to its end.
    const uint32_t inLast = frames - (blocks - 1) * 2049;
    const uint32_t decodedInLast = 1 + (inLast - 1 + 7) / 8 * 8;
    EXPECT_EQ(decoded.size(), source.size());
    EXPECT_EQ(bySox.size(), ((blocks - 1) * 2049u + decodedInLast) * input.channels);
    EXPECT_GE(byFfmpeg.size(), source.size());
    EXPECT_EQ(largestDifference(decoded, bySox), 0);
    EXPECT_GT(signalToNoise(source, decoded), input.leastSignalToNoise - (fast ? 3 : 0));
    // ffmpeg's decoder rounds otherwise than the reference, a little.
    if (!fast) {
      EXPECT_GT(signalToNoise(source, byFfmpeg), input.leastSignalToNoise - 1);
    }
  }
}

// Blocks are encoded apart, on as many threads as the program may use, and
// on the page by several workers, each a stretch of whole groups of
// blocks: the bytes must never depend on how the work was shared.
TEST(Commands, AdpcmGivesTheSameBytesHoweverTheBlocksAreShared) {
  const char* sources[] = {
      "sox -n -r 44100 -c 2 -b 16 in.wav synth 1.5 pluck C3 pluck G3 tremolo 3 40",
      // Passing over the first stretches decodes their blocks.
      "sox -n -r 22050 -c 1 -e ima-adpcm in.wav synth 3 sine 300-2000 vol 0.8",
      // Quiet: some of its blocks keep a path that misses more under
      // ffmpeg's decoder than each alone would, since their group holds
      // the loss together.
      "sox -n -r 22050 -c 1 -b 16 in.wav synth 3 pluck C3 vol 0.01",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, source));
    expectSilentSuccess(sandbox.run({"--adpcm", "in.wav"}));
    const std::string onEveryCore = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GT(onEveryCore.size(), 36u + 20 * 1028);
    if (!underWine()) {
      const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
      ASSERT_TRUE(runSoundTool(sandbox, "taskset -c 0 '" + program + "' --adpcm in.wav"));
      EXPECT_EQ(readFile(sandbox.programDir() / "in.cau"), onEveryCore) << "on one core";
    }

    const std::string input = (sandbox.work() / "in.wav").string();
    OpenedWave opened;
    ASSERT_FALSE(openWave(input, &opened));
    const uint64_t blocks = adpcmBlocksToEncode(opened);
    ASSERT_EQ(36 + blocks * littleEndian32At(onEveryCore, 12), onEveryCore.size());
    std::string joined;
    const uint64_t group = kImaBlocksPerLossGroup;
    ASSERT_GT(blocks, 2 * group);
    const uint64_t firsts[] = {0, group, 2 * group};
    for (size_t i = 0; i < 3; ++i) {
      const std::string stretch = (sandbox.work() / ("stretch" + std::to_string(i))).string();
      const uint64_t last = i + 1 < 3 ? firsts[i + 1] : blocks;
      ASSERT_EQ(encodeAdpcmStretch(opened, firsts[i], last - firsts[i], stretch).code,
                ConversionOutcome::Converted);
      joined += readFile(stretch);
    }
    // A stretch that splits a group would choose its paths otherwise.
    const std::string split = (sandbox.work() / "split").string();
    EXPECT_EQ(encodeAdpcmStretch(opened, 1, group - 1, split).code,
              ConversionOutcome::InputDamaged);
    EXPECT_EQ(encodeAdpcmStretch(opened, 0, group - 1, split).code,
              ConversionOutcome::InputDamaged);
    // All the blocks give the same .cau; one short of them is refused, and
    // leaves nothing.
    const std::string output = (sandbox.work() / "joined.cau").string();
    const auto* blocksAtHand = reinterpret_cast<const unsigned char*>(joined.data());
    ASSERT_EQ(joinAdpcmStretches(opened, blocksAtHand, joined.size(), output).code,
              ConversionOutcome::Converted);
    EXPECT_EQ(readFile(output), onEveryCore);
    std::filesystem::remove(output);
    const size_t oneShort = joined.size() - littleEndian32At(onEveryCore, 12);
    EXPECT_EQ(joinAdpcmStretches(opened, blocksAtHand, oneShort, output).code,
              ConversionOutcome::BlocksDoNotFit);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// A batch encodes its next files while it writes one: each file must
// still come out as it does alone, committed in the batch's order, with a
// failure and a name taken earlier in the batch told as before.
TEST(Commands, AnAdpcmBatchWritesEveryFileAsItAloneGivesItInTheBatchsOrder) {
  Sandbox sandbox;
  std::vector<std::string> args = {"--adpcm"};
  std::vector<std::string> converted;
  // Short game sounds of many lengths, rates and channels, and a long one
  // among them, whose blocks the others share the encoders with.
  const struct {
    const char* name;
    const char* sox;  // how sox makes it
    unsigned blocks;  // of 2049 frames
  } sounds[] = {
      {"s00.wav", "-r 22050 -c 1 synth 0.02 sine 440", 1},
      {"s01.wav", "-r 11025 -c 1 synth 0.3 pluck C4", 2},
      {"s02.wav", "-r 44100 -c 2 synth 1.2 pluck C3 pluck G3", 26},
      {"s03.wav", "-r 22050 -c 1 synth 0.09 noise vol 0.5", 1},
      {"s04.wav", "-r 8000 -c 1 synth 2.5 sine 300-3000", 10},
      {"s05.wav", "-r 22050 -c 2 synth 0.05 square 200", 1},
      {"long.wav", "-r 44100 -c 1 synth 12 pluck C3 tremolo 3 40", 259},
      {"s06.wav", "-r 48000 -c 2 synth 0.7 sine 100-8000 vol 0.9", 17},
      {"s07.wav", "-r 22050 -c 1 synth 0.093 sine 1000", 1},
      {"s08.wav", "-r 16000 -c 1 synth 1.6 pluck E3", 13},
  };
  for (const auto& sound : sounds) {
    // Under the sanitizers a block takes seconds: the short ones alone.
    if (kUnderSanitizers && sound.blocks > 1)
      continue;
    const std::string sox = sound.sox;
    const size_t effects = sox.find(" synth");
    ASSERT_TRUE(runSoundTool(sandbox, "sox -n -b 16 " + sox.substr(0, effects) + " " +
                                          sound.name + sox.substr(effects)));
    args.push_back(sound.name);
    converted.push_back(sound.name);
  }
  ASSERT_TRUE(runSoundTool(sandbox, std::string("sox -n -r 22050 -c 2 game.ogg synth ") +
                                        (kUnderSanitizers ? "0.05" : "0.6") + " pluck C4"));
  args.push_back("game.ogg");
  converted.push_back("game.ogg");
  // Cut short, and a second door.cau: both told, neither written.
  const std::string whole = readFile(sandbox.work() / "s00.wav");
  writeFile(sandbox.work() / "cut.wav", whole.substr(0, 30));
  std::filesystem::create_directories(sandbox.work() / "x");
  std::filesystem::create_directories(sandbox.work() / "y");
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 22050 -c 1 -b 16 x/door.wav synth 0.09 sine 500"));
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 22050 -c 1 -b 16 y/door.wav synth 0.09 sine 900"));
  args.insert(args.begin() + 4, "cut.wav");
  args.insert(args.begin() + 6, "x/door.wav");
  converted.insert(converted.begin() + 4, "x/door.wav");
  args.push_back("y/door.wav");

  const RunResult batch = sandbox.run(args);
  EXPECT_EQ(batch.exitCode, 1);
  ASSERT_EQ(batch.dialogs.size(), 1u);
  const std::string listed = Dialog::unwrapped(batch.dialogs[0].text);
  EXPECT_NE(listed.find("cut.wav: "), std::string::npos) << listed;
  EXPECT_NE(listed.find("door.wav: Not converted, since an earlier file of this batch gives "
                        "the same name"),
            std::string::npos)
      << listed;
  std::map<std::string, std::string> made;
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> times;
  for (const std::string& input : converted) {
    const std::string output = std::filesystem::path(input).stem().string() + ".cau";
    const std::filesystem::path path = sandbox.programDir() / output;
    ASSERT_TRUE(std::filesystem::exists(path)) << output;
    made[input] = readFile(path);
    times.emplace_back(std::filesystem::last_write_time(path), input);
  }
  EXPECT_EQ(sandbox.programFolderEntries().size(), converted.size());
  // Committed in their turn: each no earlier than the one before it.
  for (size_t k = 1; k < times.size(); ++k)
    EXPECT_LE(times[k - 1].first, times[k].first) << times[k - 1].second << " " << times[k].second;

  for (const std::string& input : converted) {
    SCOPED_TRACE(input);
    const std::string output = std::filesystem::path(input).stem().string() + ".cau";
    std::filesystem::remove(sandbox.programDir() / output);
    expectSilentSuccess(sandbox.run({"--adpcm", input}));
    EXPECT_EQ(readFile(sandbox.programDir() / output), made[input]);
  }
}

TEST(Commands, AdpcmShowsHowFarItIsOnATerminalOnly) {
  if (underWine())
    GTEST_SKIP() << "the terminal here is a Linux one";
  Sandbox sandbox;
  // A rising tone, which the search takes long enough over, on one core and
  // on two, for the line to show it in its turn: a plucked string's quiet
  // tails take a fraction of a second.
  ASSERT_TRUE(runSoundTool(sandbox,
                           "sox -n -r 22050 -c 1 -b 16 long.wav synth 10 sine 300-3000"));
  // Into a pipe, as from a script: nothing but the messages.
  expectSilentSuccess(sandbox.run({"--adpcm", "long.wav"}));
  // On a terminal: one line, rewritten as it goes, and cleared at the end.
  const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
  // On one core, so that it takes long enough to tell the time left.
  ASSERT_TRUE(runSoundTool(sandbox, "(script -qec \"taskset -c 0 '" + program +
                                        "' --adpcm long.wav\" /dev/null > terminal.txt)"));
  const std::string shown = readFile(sandbox.work() / "terminal.txt");
  EXPECT_NE(shown.find("\rlong.wav "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" %"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left\033[K"), std::string::npos) << shown;
  EXPECT_GT(shown.rfind("\r\033[K"), shown.rfind("long.wav ")) << shown;
  // Then where it went, once.
  const std::string went = "1 converted into " + sandbox.programDirectoryAsShown();
  EXPECT_NE(shown.find(went), std::string::npos) << shown;
  EXPECT_GT(shown.find(went), shown.rfind("\r\033[K")) << shown;

  // A batch counts its files there, and into a pipe shows nothing.
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    writeFile(sandbox.work() / name, canonicalPcm(1, 8000, 16, sampleBytes(64)));
  expectSilentSuccess(sandbox.run({"--pcm16", "a.wav", "b.wav", "c.wav"}));
  ASSERT_TRUE(runSoundTool(sandbox, "(script -qec \"'" + program +
                                        "' --pcm16 a.wav b.wav c.wav\" /dev/null > batch.txt)"));
  const std::string counted = readFile(sandbox.work() / "batch.txt");
  EXPECT_NE(counted.find("\r1 of 3\033[K"), std::string::npos) << counted;
  EXPECT_NE(counted.find("\r3 of 3\033[K"), std::string::npos) << counted;
  EXPECT_GT(counted.rfind("\r\033[K"), counted.rfind("3 of 3")) << counted;
  EXPECT_NE(counted.find("3 converted into " + sandbox.programDirectoryAsShown()),
            std::string::npos)
      << counted;

  // An --adpcm batch counts its files and its share encoded, and a long
  // file in it shows its own figure after them. On two cores, so that the
  // long file is still in its turn when the line is next written (every
  // quarter of a second): on every core it can be done before.
  ASSERT_TRUE(runSoundTool(sandbox, "(script -qec \"taskset -c 0,1 '" + program +
                                        "' --adpcm a.wav long.wav\" /dev/null > both.txt)"));
  const std::string both = readFile(sandbox.work() / "both.txt");
  const size_t position = both.find("\r2 of 2, ");
  EXPECT_NE(position, std::string::npos) << both;
  EXPECT_NE(both.find(" % - long.wav ", position), std::string::npos) << both;
  EXPECT_NE(both.find("2 converted into "), std::string::npos) << both;
  // Refused files are counted too.
  ASSERT_TRUE(runSoundTool(sandbox, "(script -qec \"'" + program +
                                        "' --pcm16 a.wav notes.txt\" /dev/null > mixed.txt; true)"));
  EXPECT_NE(readFile(sandbox.work() / "mixed.txt").find("1 converted into " +
                                                        sandbox.programDirectoryAsShown() +
                                                        ", 1 refused"),
            std::string::npos);
}

TEST(Commands, CopiesRefuseBlockHeadersThatPlayersRefuse) {
  // The game decodes any step index, ffmpeg refuses the whole file for one
  // above 88 or a reserved byte that is not 0: the plain drop copies such
  // blocks, --adpcm and --wav say which block is at fault.
  const struct {
    const char* name;
    unsigned channels;
    size_t at;  // the byte spoiled
    char value;
  } cases[] = {
      {"step index 89 in block 2", 1, 1028 + 2, 89},
      {"the right channel's reserved byte in block 1", 2, 4 + 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t blockAlign = 1028 * c.channels;
    std::string blocks = imaBlockBytes(2 * blockAlign, c.channels, blockAlign);
    blocks[c.at] = c.value;
    const std::string wave = canonicalAdpcm(static_cast<uint16_t>(c.channels), 22050,
                                            static_cast<uint16_t>(blockAlign), 2 * 2049, blocks);
    const std::string reason = "Damaged: the header of ADPCM block " +
                               std::to_string(c.at / blockAlign + 1) +
                               " holds a step index above 88 or a reserved byte that is not 0, "
                               "which players refuse.";
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", wave);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    const std::string copied = readFile(sandbox.programDir() / "door.cau");
    EXPECT_EQ(copied.substr(36), blocks);

    Sandbox commands;
    writeFile(commands.work() / "door.wav", wave);
    writeFile(commands.work() / "door.cau", copied);
    RunResult adpcm = commands.run({"--adpcm", "door.wav"});
    EXPECT_EQ(adpcm.exitCode, 1);
    ASSERT_EQ(adpcm.dialogs.size(), 1u);
    EXPECT_EQ(adpcm.dialogs[0], errorDialog("door.wav: " + reason));
    RunResult toWave = commands.run({"--wav", "door.cau"});
    EXPECT_EQ(toWave.exitCode, 1);
    ASSERT_EQ(toWave.dialogs.size(), 1u);
    EXPECT_EQ(toWave.dialogs[0], errorDialog("door.cau: " + reason));
    EXPECT_TRUE(commands.programFolderEntries().empty());
  }
}

TEST(Commands, WavGivesBackWhatThePlainDropTurnsIntoTheSameCau) {
  // ADPCM whose sound fills its last block; see below for the others.
  for (const std::string& wave :
       {canonicalPcm(2, 44100, 16, sampleBytes(1000)), canonicalPcm(1, 8000, 8, sampleBytes(77)),
        canonicalAdpcm(1, 22050, 1028, 4098, imaBlockBytes(1028 * 2, 1, 1028)),
        canonicalAdpcm(2, 44100, 2056, 2049, imaBlockBytes(2056, 2, 2056))}) {
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", wave);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    const std::string cau = readFile(sandbox.programDir() / "door.cau");
    std::filesystem::rename(sandbox.programDir() / "door.cau", sandbox.work() / "door.cau");
    std::filesystem::remove(sandbox.work() / "door.wav");

    expectSilentSuccess(sandbox.run({"--wav", "door.cau"}));
    std::filesystem::rename(sandbox.programDir() / "door.wav", sandbox.work() / "door.wav");
    ASSERT_TRUE(runSoundTool(sandbox, "sox door.wav -n")) << "sox does not open it";
    expectSilentSuccess(sandbox.run({"door.wav"}));
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), cau);
  }
}

TEST(Commands, WhatThePlainDropWritesTheGameCannotPlayComesBackWithOneVerdict) {
  // The plain drop copies any PCM .wav; --wav turns the .cau back into the
  // same .wav, and --info says what the game cannot play, never "damaged".
  const struct {
    const char* what;
    std::string wave;
    const char* cannotPlay;
  } cases[] = {
      {"four channels", canonicalPcm(4, 22050, 16, sampleBytes(800)), "4 channels"},
      {"24-bit stereo", canonicalPcm(2, 44100, 24, sampleBytes(600)), "24-bit samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav", c.wave);
    expectSilentSuccess(sandbox.run({"door.wav"}));
    std::filesystem::rename(sandbox.programDir() / "door.cau", sandbox.work() / "door.cau");
    const RunResult info = sandbox.run({"--info", "door.cau"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.otherOutput.find(std::string("The game cannot play it: ") + c.cannotPlay),
              std::string::npos)
        << info.otherOutput;
    EXPECT_EQ(info.otherOutput.find("Damaged"), std::string::npos) << info.otherOutput;
    std::filesystem::remove(sandbox.work() / "door.wav");
    expectSilentSuccess(sandbox.run({"--wav", "door.cau"}));
    EXPECT_EQ(readFile(sandbox.programDir() / "door.wav"), c.wave);
  }
}

TEST(Commands, WavEndsAdpcmWhereTheSoundEndsForSoxAndFfmpeg) {
  // Players read no fact chunk: sox and ffmpeg decode every group of 8
  // samples the blocks hold, so the last block ends with the group of the
  // last sample. (libsndfile decodes whole blocks whatever the file holds.)
  const struct {
    unsigned channels;
    unsigned frames;
    unsigned decoded;  // the next whole group
  } cases[] = {
      {1, 3002, 3002},  // 2049 in the first block, 1 + 119 groups in the last
      {1, 2040, 2041},
      {2, 5000, 5003},
      {2, 2049, 2049},  // one whole block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames));
    Sandbox sandbox;
    writeFile(sandbox.work() / "door.wav",
              canonicalPcm(static_cast<uint16_t>(c.channels), 22050, 16,
                           sampleBytes(size_t{c.frames} * c.channels * 2)));
    expectSilentSuccess(sandbox.run({"--adpcm", "door.wav"}));
    const std::string cau = readFile(sandbox.programDir() / "door.cau");
    std::filesystem::rename(sandbox.programDir() / "door.cau", sandbox.work() / "door.cau");
    std::filesystem::remove(sandbox.work() / "door.wav");
    expectSilentSuccess(sandbox.run({"--wav", "door.cau"}));
    std::filesystem::rename(sandbox.programDir() / "door.wav", sandbox.work() / "door.wav");
    ASSERT_TRUE(runSoundTool(sandbox,
                             "(sox door.wav -b 16 by-sox.wav && "
                             "ffmpeg -nostdin -loglevel error -i door.wav -c:a pcm_s16le "
                             "by-ffmpeg.wav && "
                             "for d in sox ffmpeg; do soxi -s by-$d.wav; done > lengths.txt)"));
    const std::string decoded = std::to_string(c.decoded) + "\n";
    EXPECT_EQ(readFile(sandbox.work() / "lengths.txt"), decoded + decoded);
    // --adpcm fills the last block up again, to the .cau it came from.
    std::filesystem::remove(sandbox.work() / "door.cau");
    expectSilentSuccess(sandbox.run({"--adpcm", "door.wav"}));
    EXPECT_EQ(readFile(sandbox.programDir() / "door.cau"), cau);
  }
}

TEST(Commands, WavNeverReplacesAWaveFileThatIsThere) {
  Sandbox sandbox;
  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(64)));
  expectSilentSuccess(sandbox.run({"door.wav"}));
  writeFile(sandbox.programDir() / "door.wav", "the modder's own source sound");
  const std::string cauPath = sandbox.programDir().string() + "/door.cau";
  RunResult result = sandbox.run({"--wav", cauPath});
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.dialogs.size(), 1u);
  // The line names the file by the path it was given as, its folder above.
  EXPECT_EQ(result.dialogs[0],
            errorDialog("In " + sandbox.programDir().string() +
                        ":\n  door.cau: Not replaced, since a file of that name is there "
                        "already: " +
                        sandbox.programDirectoryAsShown() + "door.wav"));
  EXPECT_EQ(readFile(sandbox.programDir() / "door.wav"), "the modder's own source sound");
  EXPECT_EQ(sandbox.programFolderEntries(), (std::set<std::string>{"door.cau", "door.wav"}));
}

// A format chunk body from its fields, with extra bytes after the 16.
std::string formatBody(uint16_t tag, uint16_t channels, uint16_t blockAlign,
                       uint16_t bits, const std::string& extra = "") {
  return littleEndian16(tag) + littleEndian16(channels) + littleEndian32(22050) +
         littleEndian32(22050 * blockAlign) + littleEndian16(blockAlign) +
         littleEndian16(bits) + extra;
}

std::string waveWithFormat(const std::string& format) {
  return riffWave(waveChunk("fmt ", format) + waveChunk("data", sampleBytes(4112)));
}

TEST(Commands, ABatchConvertsWhatItCanAndListsEveryOtherFileWithItsReason) {
  const std::string extensible = littleEndian16(22) + littleEndian16(16) +
                                 littleEndian32(3) + littleEndian16(1) +
                                 fromHex("00 00 00 00 10 00 80 00 00 AA 00 38 9B 71");
  const std::string msAdpcm = littleEndian16(32) + littleEndian16(2036) + littleEndian16(7);
  const struct {
    const char* name;
    std::string contents;
    const char* reason;  // nullptr: converted
  } files[] = {
      {"good.wav", canonicalPcm(1, 22050, 8, sampleBytes(100)), nullptr},
      {"silence.wav", canonicalPcm(1, 22050, 24, ""), nullptr},
      {"none.wav", waveWithFormat(formatBody(1, 0, 2, 16)),
       "Only mono and stereo sounds can be converted."},
      {"surround.wav", waveWithFormat(formatBody(1, 6, 12, 16)),
       "Only mono and stereo sounds can be converted."},
      {"twelve.wav", waveWithFormat(formatBody(1, 1, 2, 12)),
       "Its bits per sample do not fit its encoding."},
      {"nobits.wav", waveWithFormat(formatBody(3, 1, 4, 0)),
       "Its bits per sample do not fit its encoding."},
      {"noalign.wav", waveWithFormat(formatBody(1, 2, 0, 16)),
       "Its block alignment or samples per block do not fit its encoding."},
      {"tiny-blocks.wav",
       waveWithFormat(formatBody(0x11, 2, 8, 4, littleEndian16(2) + littleEndian16(1))),
       "Its block alignment or samples per block do not fit its encoding."},
      {"wrong-count.wav",
       waveWithFormat(formatBody(0x11, 1, 1028, 4, littleEndian16(2) + littleEndian16(2041))),
       "Its block alignment or samples per block do not fit its encoding."},
      {"coefficients.wav", waveWithFormat(formatBody(2, 1, 1024, 4, msAdpcm)),
       "Damaged: the format chunk is shorter than the fields it announces."},
      {"extensible.wav",
       waveWithFormat(formatBody(0xFFFE, 1, 2, 16, littleEndian16(22) + littleEndian16(16))),
       "Damaged: the format chunk is shorter than the fields it announces."},
      {"ambisonic.wav", waveWithFormat(formatBody(0xFFFE, 1, 2, 16, extensible.substr(0, 8) +
                                                                        std::string(16, 'x'))),
       "Its encoding cannot be converted. Quorvel takes PCM, float, A-law, mu-law, IMA "
       "ADPCM and Microsoft ADPCM .wav files, and .ogg files of Vorbis."},
      {"mp3.wav", waveWithFormat(formatBody(0x55, 2, 1, 0)),
       "Its encoding cannot be converted. Quorvel takes PCM, float, A-law, mu-law, IMA "
       "ADPCM and Microsoft ADPCM .wav files, and .ogg files of Vorbis."},
      {"gsm.wav", waveWithFormat(formatBody(0x31, 1, 65, 0)),
       "Its encoding cannot be converted. Quorvel takes PCM, float, A-law, mu-law, IMA "
       "ADPCM and Microsoft ADPCM .wav files, and .ogg files of Vorbis."},
      {"forged.wav",
       riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 8, 1)) + forgedChunk("LIST", 0xFFFFFFF0, "ab")),
       "Damaged or incomplete: it ends early, or a chunk claims more bytes than the file "
       "holds."},
      {"data-first.wav",
       riffWave(waveChunk("data", "abcd") + waveChunk("fmt ", pcmFormat(1, 8000, 8, 1))),
       "Damaged: no format chunk before the sound data."},
      {"text.wav", "just some words, not a sound at all",
       "Not a wave file: it does not start with the RIFF and WAVE tags."},
      {"door.txt", canonicalPcm(1, 22050, 16, sampleBytes(10)),
       "Its name does not end in .wav or .ogg, the sounds that Quorvel reads."},
      {"missing.wav", "", "Could not be read."},
      {"LOUD.WAV", canonicalPcm(2, 22050, 32, sampleBytes(400)), nullptr},
      {"extended.wav", waveWithFormat(formatBody(0xFFFE, 1, 2, 16, extensible)), nullptr},
  };
  for (const char* command : {"--pcm16", "--adpcm"}) {
    SCOPED_TRACE(command);
    Sandbox sandbox;
    std::vector<std::string> args = {command};
    std::string expected;
    std::set<std::string> written;
    for (const auto& file : files) {
      if (!file.contents.empty())
        writeFile(sandbox.work() / file.name, file.contents);
      args.push_back(file.name);
      if (file.reason)
        expected += (expected.empty() ? "" : "\n") + std::string(file.name) + ": " + file.reason;
      else
        written.insert(std::filesystem::path(file.name).stem().string() + ".cau");
    }
    RunResult result = sandbox.run(args);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.dialogs.size(), 1u);
    EXPECT_EQ(result.dialogs[0], errorDialog(expected));
    EXPECT_EQ(result.otherOutput, "");
    EXPECT_EQ(sandbox.programFolderEntries(), written);

    // The same command on the good files alone is silent.
    RunResult good = sandbox.run({command, "good.wav", "LOUD.WAV", "extended.wav"});
    expectSilentSuccess(good);
  }
}

// Every check of a header is a table in parsers_test.cc; here, the reasons
// as a batch lists them.
TEST(Commands, WavRefusesCauFilesWhoseHeaderDoesNotAddUp) {
  const std::string pcmCau =
      fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 0A 00 00 00 "
              "0A 00 00 00 44 AC 00 00 10 02 00 00 00 00 00 00") +
      sampleBytes(10);
  std::string noChannel = pcmCau;
  noChannel[29] = 0;
  std::string wrongMagic = pcmCau;
  wrongMagic[0] = 'X';
  // A .cau's header, its fields given one by one.
  auto cau = [](uint32_t headerSize, uint32_t blockAlign, uint32_t dataBytes,
                uint32_t sampleLength, uint32_t rate, uint8_t channels, uint8_t encoding) {
    return std::string("WBORn\0\0\0", 8) + littleEndian32(headerSize) +
           littleEndian32(blockAlign) + littleEndian32(dataBytes) + littleEndian32(sampleLength) +
           littleEndian32(rate) + std::string{16, static_cast<char>(channels),
                                              static_cast<char>(encoding), 0} +
           littleEndian32(0) + sampleBytes(dataBytes);
  };
  const struct {
    const char* name;
    std::string contents;
    const char* reason;
  } files[] = {
      {"magic.cau", wrongMagic, "Not a .cau file: it does not start with the WBORn tag."},
      {"short.cau", pcmCau.substr(0, 45), "Damaged: it holds fewer sample bytes than its header says."},
      {"silent.cau", noChannel,
       "Damaged: its header gives channels, bits or an encoding that no .cau file has."},
      {"door.wav", pcmCau, "Its name does not end in .cau."},
      {"cut-header.cau", std::string("WBORn\0\0\0", 8) + std::string(27, '\0'),
       "Damaged: it is shorter than the 36 bytes of a .cau header."},
      {"length.cau", cau(36, 1028, 1028, 5000, 22050, 1, 1),
       "Damaged: its sample length is more than its ADPCM blocks hold."},
  };
  Sandbox sandbox;
  std::vector<std::string> args = {"--wav"};
  std::string expected;
  for (const auto& file : files) {
    writeFile(sandbox.work() / file.name, file.contents);
    args.push_back(file.name);
    expected += (expected.empty() ? "" : "\n") + std::string(file.name) + ": " + file.reason;
  }
  RunResult result = sandbox.run(args);
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.dialogs.size(), 1u);
  EXPECT_EQ(result.dialogs[0], errorDialog(expected));
  EXPECT_TRUE(sandbox.programFolderEntries().empty());
}

TEST(Commands, InfoShowsWhatEachCauHoldsAndWhatTheGameCannotPlay) {
  // Fields as the converters write them, and as no converter would.
  auto cau = [](uint32_t blockAlign, uint32_t dataBytes, uint32_t sampleLength, uint32_t rate,
                uint8_t bits, uint8_t channels, uint8_t encoding) {
    return std::string("WBORn\0\0\0", 8) + littleEndian32(36) + littleEndian32(blockAlign) +
           littleEndian32(dataBytes) + littleEndian32(sampleLength) + littleEndian32(rate) +
           std::string{static_cast<char>(bits), static_cast<char>(channels),
                       static_cast<char>(encoding), 0} +
           littleEndian32(0) + sampleBytes(dataBytes);
  };
  const std::string doorFields =
      "  sample rate      22050 Hz\n"
      "  channels         1 (mono)\n"
      "  bits             16\n"
      "  encoding         IMA ADPCM\n"
      "  block alignment  1028 bytes\n"
      "  sample length    4082 samples a channel, 0.185 s\n"
      "  data bytes       2056\n";
  const struct {
    const char* name;
    std::string contents;
    std::string shown;  // empty: listed in the dialog instead
  } files[] = {
      {"door.cau", cau(1028, 2056, 4082, 22050, 16, 1, 1), "door.cau\n" + doorFields},
      {"wind.cau", cau(0, 88200, 88200, 44100, 16, 2, 0),
       "wind.cau\n"
       "  sample rate      44100 Hz\n"
       "  channels         2 (stereo)\n"
       "  bits             16\n"
       "  encoding         PCM\n"
       "  block alignment  0 (PCM has no blocks)\n"
       "  sample length    88200 (the data bytes), 0.500 s\n"
       "  data bytes       88200\n"
       "  Stereo: made with --mono from its .wav, it takes half the bytes.\n"},
      {"deep.cau", cau(0, 6000, 6000, 8000, 24, 1, 0),
       "deep.cau\n"
       "  sample rate      8000 Hz\n"
       "  channels         1 (mono)\n"
       "  bits             24\n"
       "  encoding         PCM\n"
       "  block alignment  0 (PCM has no blocks)\n"
       "  sample length    6000 (the data bytes), 0.250 s\n"
       "  data bytes       6000\n"
       "  The game cannot play it: 24-bit samples (it plays 8 and 16 bits).\n"},
      {"surround.cau", cau(0, 24, 24, 8000, 16, 6, 0),
       "surround.cau\n"
       "  sample rate      8000 Hz\n"
       "  channels         6\n"
       "  bits             16\n"
       "  encoding         PCM\n"
       "  block alignment  0 (PCM has no blocks)\n"
       "  sample length    24 (the data bytes), 0.000 s\n"
       "  data bytes       24\n"
       "  The game cannot play it: 6 channels (it plays mono and stereo).\n"},
      {"cut.cau", cau(1028, 2056, 4082, 22050, 16, 1, 1).substr(0, 1000),
       "cut.cau\n" + doorFields +
           "  Damaged: it holds fewer sample bytes than its header says.\n"},
      {"door.wav", canonicalPcm(1, 8000, 16, sampleBytes(8)), ""},
  };
  Sandbox sandbox;
  std::vector<std::string> args = {"--info"};
  std::string expected;
  for (const auto& file : files) {
    writeFile(sandbox.work() / file.name, file.contents);
    args.push_back(file.name);
    if (!file.shown.empty())
      expected += (expected.empty() ? "" : "\n") + file.shown;
  }
  args.push_back("missing.cau");
  RunResult result = sandbox.run(args);
  std::string shown = result.otherOutput;
  // The Windows program's standard output is text, with CR LF lines.
  for (size_t at; (at = shown.find("\r\n")) != std::string::npos;)
    shown.erase(at, 1);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.dialogs.size(), 1u);
  EXPECT_EQ(result.dialogs[0],
            errorDialog("door.wav: Not a .cau file: it does not start with the WBORn tag.\n"
                        "missing.cau: Could not be read."));
  EXPECT_TRUE(sandbox.programFolderEntries().empty());

  // A damaged file alone makes the exit code 1; one the game cannot play,
  // though whole, does not.
  EXPECT_EQ(sandbox.run({"--info", "cut.cau"}).exitCode, 1);
  EXPECT_EQ(sandbox.run({"--info", "surround.cau"}).exitCode, 0);

  RunResult none = sandbox.run({"--info"});
  EXPECT_EQ(none.exitCode, 2);
  ASSERT_EQ(none.dialogs.size(), 1u);
  EXPECT_EQ(none.dialogs[0],
            errorDialog("--info needs .cau files after it: quorvel --info FILE.cau..."));
}

TEST(Commands, NoDialogPutsEveryMessageOnTheErrorOutputWithTheSameExitCode) {
  // For scripts: on Windows a message box would wait for a click.
  const struct {
    std::vector<std::string> args;
    const char* text;
    int exitCode;
  } cases[] = {
      {{"--no-dialog", "notes.wav"}, "No .cau file created. Dropped file was not a wave file!", 0},
      {{"--no-dialog", "--pcm16", "notes.wav"},
       "notes.wav: Not a wave file: it does not start with the RIFF and WAVE tags.", 1},
      {{"--pcm16", "--no-dialog", "--bogus"},
       "Unknown option --bogus: quorvel --help lists the options. Nothing was converted.", 2},
      {{"--bogus", "--no-dialog"},
       "Unknown option --bogus: quorvel --help lists the options. Nothing was converted.", 2},
  };
  Sandbox sandbox;
  writeFile(sandbox.work() / "notes.wav", "not a sound");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult result = sandbox.run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    const std::string line = std::string("Quorvel - Error: ") + c.text;
    const size_t at = result.errorOutput.find(line);
    ASSERT_NE(at, std::string::npos) << result.errorOutput.substr(0, 2000);
    // A line of its own, in the Windows program's CR LF too.
    EXPECT_EQ(result.errorOutput.substr(at + line.size(), 1) == "\n" ||
                  result.errorOutput.substr(at + line.size(), 2) == "\r\n",
              true);
    // Under Wine a message box would be a call in its trace.
    if (underWine()) {
      EXPECT_TRUE(result.dialogs.empty());
    }
  }
}

TEST(Commands, HelpAndVersion) {
  for (const char* option : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(option);
    Sandbox sandbox;
    RunResult result = sandbox.run({option});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.dialogs.empty());
    EXPECT_NE(result.otherOutput.find("Usage:"), std::string::npos) << result.otherOutput;
    EXPECT_NE(result.otherOutput.find("--adpcm"), std::string::npos);
  }
  Sandbox sandbox;
  RunResult version = sandbox.run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.otherOutput.substr(0, 8), "Quorvel ");
  // A mistyped option or one after the files: see command_line_test.cc.
}

TEST(Commands, StartedWithoutFilesTheySayWhatToDo) {
  const struct {
    const char* option;
    const char* droplet;
    const char* text;
  } cases[] = {
      {"--pcm16", "Quorvel PCM16",
       "No .cau file created. Drop .wav files onto this program to convert them."},
      {"--adpcm", "Quorvel ADPCM",
       "No .cau file created. Drop .wav files onto this program to convert them."},
      {"--wav", "Quorvel to WAV",
       "No .wav file created. Drop .cau files onto this program to turn them into .wav "
       "files."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    Sandbox sandbox;
    for (const RunResult& result : {sandbox.run({c.option}), sandbox.runDroplet(c.droplet, {})}) {
      EXPECT_EQ(result.exitCode, 1);
      ASSERT_EQ(result.dialogs.size(), 1u);
      EXPECT_EQ(result.dialogs[0], errorDialog(c.text));
    }
    EXPECT_TRUE(sandbox.programFolderEntries().empty());
  }
}

TEST(Commands, DropletsRunTheirCommandOnEveryDroppedFile) {
  Sandbox sandbox;
  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 24, sampleBytes(3000)));
  writeFile(sandbox.work() / "bell.wav", canonicalPcm(2, 22050, 8, sampleBytes(3000)));
  expectSilentSuccess(sandbox.runDroplet("Quorvel PCM16", {"door.wav", "bell.wav"}));
  EXPECT_EQ(readFile(sandbox.programDir() / "door.cau")[28], 16);
  EXPECT_EQ(readFile(sandbox.programDir() / "bell.cau").size(), 36u + 6000);

  expectSilentSuccess(sandbox.runDroplet("Quorvel ADPCM", {"door.wav", "bell.wav"}));
  EXPECT_EQ(littleEndian32At(readFile(sandbox.programDir() / "door.cau"), 12), 1028u);
  EXPECT_EQ(littleEndian32At(readFile(sandbox.programDir() / "bell.cau"), 12), 2056u);

  const std::string cauPath = sandbox.programDir().string() + "/";
  expectSilentSuccess(
      sandbox.runDroplet("Quorvel to WAV", {cauPath + "door.cau", cauPath + "bell.cau"}));
  EXPECT_EQ(sandbox.programFolderEntries(),
            (std::set<std::string>{"bell.cau", "bell.wav", "door.cau", "door.wav"}));

  // A script that runs a droplet gives it --no-dialog and --out as it
  // gives them to the program: never taken for files, never a box to wait
  // on.
  std::filesystem::create_directories(sandbox.work() / "out");
  writeFile(sandbox.work() / "notes.wav", "not a sound");
  const RunResult scripted = sandbox.runDroplet(
      "Quorvel ADPCM", {"--no-dialog", "--out", "out", "door.wav", "notes.wav"});
  EXPECT_EQ(scripted.exitCode, 1);
  EXPECT_NE(scripted.errorOutput.find("Quorvel - Error: notes.wav: Not a wave file"),
            std::string::npos)
      << scripted.errorOutput.substr(0, 2000);
  if (underWine()) {
    EXPECT_TRUE(scripted.dialogs.empty());
  }
  EXPECT_EQ(listDirectory(sandbox.work() / "out"), std::set<std::string>{"door.cau"});
}

TEST(Commands, OggVorbisConvertsAsSoxDecodesIt) {
  // Game packages ship .ogg: a stereo tone and a mono sweep, made by two
  // encoders.
  const struct {
    const char* made;
    const char* command;
  } cases[] = {
      {"stereo", "sox -n -r 44100 -c 2 game.ogg synth 1.5 sine 300-2000 vol 0.7"},
      {"mono", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=22050:d=0.8 "
               "-c:a libvorbis game.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.made);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, c.command));
    ASSERT_TRUE(runSoundTool(sandbox, "sox game.ogg -b 16 reference.wav"));
    const std::vector<int16_t> reference =
        samplesOf(chunkOf(readFile(sandbox.work() / "reference.wav"), "data"));
    expectSilentSuccess(sandbox.run({"--pcm16", "game.ogg"}));
    const std::string cau = readFile(sandbox.programDir() / "game.cau");
    const std::vector<int16_t> decoded = cauSamples(cau);
    EXPECT_EQ(cau[29], std::string(c.made) == "stereo" ? 2 : 1);
    EXPECT_EQ(decoded.size(), reference.size());
    EXPECT_GE(signalToNoise(reference, decoded), 60.0);
    // The Windows program decodes to the Linux program's samples.
    if (const char* native = getenv("QUORVEL_NATIVE_PROGRAM")) {
      std::filesystem::create_directory(sandbox.work() / "native");
      ASSERT_TRUE(runSoundTool(sandbox, std::string("'") + native +
                                            "' --no-dialog --out native --pcm16 game.ogg"));
      EXPECT_TRUE(readFile(sandbox.work() / "native" / "game.cau") == cau);
    }
    // Any letter case, as the names of .wav files.
    std::filesystem::copy_file(sandbox.work() / "game.ogg", sandbox.work() / "GAME.OGG");
    std::filesystem::remove(sandbox.programDir() / "game.cau");
    expectSilentSuccess(sandbox.run({"--adpcm", "GAME.OGG"}));
    EXPECT_EQ(sandbox.programFolderEntries(), std::set<std::string>{"GAME.cau"});
    EXPECT_EQ(littleEndian32At(readFile(sandbox.programDir() / "GAME.cau"), 12),
              1028u * static_cast<unsigned char>(cau[29]));
  }
  // Another kind is named as what it is not.
  Sandbox sandbox;
  writeFile(sandbox.work() / "fake.ogg", "OggS, but no Vorbis behind it");
  writeFile(sandbox.work() / "song.mp3", "ID3");
  expectOneDialog(sandbox.run({"--pcm16", "fake.ogg", "song.mp3"}),
                  "fake.ogg: Not an Ogg Vorbis sound, or a damaged one: Quorvel reads .ogg files "
                  "of Vorbis.\nsong.mp3: Its name does not end in .wav or .ogg, the sounds that "
                  "Quorvel reads.",
                  1);
}

TEST(Commands, ForgedAndDamagedOggAreRefusedAndTheBatchGoesOn) {
  // A real stream, then forgeries of it: headers that lie about their
  // counts or ask the decoder for gigabytes, and the damage of downloads
  // and copies. Each is named with its reason, and the good files around
  // them convert.
  Sandbox sandbox;
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 44100 -c 2 good.ogg synth 2 sine 300-2000 vol 0.7"));
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 22050 -c 1 other.ogg synth 1 sine 500"));
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.5 sine 500"));
  const std::string good = readFile(sandbox.work() / "good.ogg");
  const std::vector<OggFixturePage> pages = oggPagesOf(good);
  const std::vector<OggFixturePage> otherPages = oggPagesOf(readFile(sandbox.work() / "other.ogg"));
  ASSERT_EQ(pages.size(), 4u);
  const std::vector<std::string> headers = vorbisHeadersOf(pages);
  ASSERT_EQ(headers.size(), 3u);
  auto withComments = [&](const std::string& comments) {
    return oggFileOf(withVorbisHeaders(pages, {headers[0], comments, headers[2]}));
  };
  // Codebooks of 65535 dimensions and 2^24 - 1 entries, 256 of them.
  std::string setupBomb = std::string("\x05vorbis\xff" "BCV\xff\xff\xff\xff\xff", 14);
  setupBomb += std::string(64, '\0');
  std::vector<OggFixturePage> dropped = pages, interleaved = pages;
  dropped.erase(dropped.begin() + 2);
  // 20 bytes of the third page's body, its checksum as it was.
  std::string flipped = good;
  for (size_t i = good.size() - 3000; i < good.size() - 2980; ++i)
    flipped[i] = static_cast<char>(~flipped[i]);
  OggFixturePage opus = pages[0];
  opus.body = std::string("OpusHead\x01\x02\x38\x01\x80\xbb\0\0\0\0\0", 19);
  opus.lacing = {19};
  OggFixturePage otherFirst = otherPages[0];
  otherFirst.serial = pages[0].serial + 1;
  interleaved.insert(interleaved.begin() + 1, otherFirst);

  const std::string kNotVorbis =
      "Not an Ogg Vorbis sound, or a damaged one: Quorvel reads .ogg files of Vorbis.";
  const std::string kCut =
      "Damaged or incomplete: it ends early, or a chunk claims more bytes than the file holds.";
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"comment-count-wraps.ogg",
       withComments(vorbisCommentHeader(0x20000001, std::vector<std::string>(40, "a=b"))),
       kNotVorbis},
      {"comments-missing.ogg", withComments(vorbisCommentHeader(3, {"title=x"})), kNotVorbis},
      {"comment-too-long.ogg",
       withComments(vorbisCommentHeader(1, {"title=x"}).replace(21, 4, "\xff\xff\xff\x7f")),
       kNotVorbis},
      {"setup-bomb.ogg", oggFileOf(withVorbisHeaders(pages, {headers[0], headers[1], setupBomb})),
       kNotVorbis},
      {"first-half.ogg", good.substr(0, good.size() / 2), kCut},
      {"page-flipped.ogg", flipped, kCut},
      {"page-left-out.ogg", oggFileOf(dropped), kCut},
      {"opus.ogg", oggFileOf({opus}),
       "An Ogg Opus sound: Quorvel reads .ogg files of Vorbis; the page converts Opus."},
      {"chained.ogg", good + readFile(sandbox.work() / "other.ogg"),
       "An Ogg file of several sounds one after another: Quorvel reads .ogg files of one "
       "Vorbis sound."},
      {"interleaved.ogg", oggFileOf(interleaved),
       "An Ogg file of more than one stream, as a video's: Quorvel reads .ogg files of one "
       "Vorbis sound."},
      // Known by its first bytes whatever its name.
      {"forged.wav", withComments(vorbisCommentHeader(0x20000001, {})), kNotVorbis},
  };
  for (const char* command : {"--pcm16", "--adpcm"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {"--out", "out", command, "tone.wav"};
    std::string expected;
    for (const auto& c : cases) {
      writeFile(sandbox.work() / c.name, c.bytes);
      args.push_back(c.name);
      expected += std::string(c.name) + ": " + c.reason + "\n";
    }
    args.push_back("good.ogg");
    std::filesystem::remove_all(sandbox.work() / "out");
    std::filesystem::create_directory(sandbox.work() / "out");
    expected.pop_back();
    expectOneDialog(sandbox.run(args), expected, 1);
    EXPECT_EQ(listDirectory(sandbox.work() / "out"),
              (std::set<std::string>{"tone.cau", "good.cau"}));
  }
}

// Every file a tree holds, as paths below root.
std::set<std::string> filesBelow(const std::filesystem::path& root) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      found.insert(entry.path().lexically_relative(root).generic_string());
  return found;
}

TEST(Commands, AFolderGivenConvertsItsTreeIntoATreeOfTheSameShape) {
  // As a game keeps its sounds: one folder a player model, the same names
  // in each.
  Sandbox sandbox;
  const std::filesystem::path sound = sandbox.work() / "sound";
  for (const char* model : {"a", "b"}) {
    std::filesystem::create_directories(sound / "player" / model);
    writeFile(sound / "player" / model / "jump1.wav",
              canonicalPcm(1, model[0] == 'a' ? 22050 : 11025, 16, sampleBytes(400)));
  }
  std::filesystem::create_directories(sound / "misc");
  writeFile(sound / "misc" / "UP.WAV", canonicalPcm(2, 22050, 16, sampleBytes(400)));
  writeFile(sound / "misc" / "notes.txt", "not a sound, and not a .wav: left alone");
  // Links that lead out of the tree, and round, are not followed (Wine
  // shows links as what they lead to).
  const bool links = !underWine();
  if (links) {
    std::filesystem::create_directories(sandbox.work() / "elsewhere");
    writeFile(sandbox.work() / "elsewhere" / "far.wav", canonicalPcm(1, 8000, 16, sampleBytes(40)));
    std::filesystem::create_directory_symlink("../../elsewhere", sound / "player" / "c");
    std::filesystem::create_directory_symlink("..", sound / "player" / "a" / "again");
  }
  std::filesystem::create_directories(sandbox.work() / "out");
  const RunResult result = sandbox.run({"--out", "out", "--adpcm", "sound"});
  EXPECT_EQ(filesBelow(sandbox.work() / "out"),
            (std::set<std::string>{"sound/misc/UP.cau", "sound/player/a/jump1.cau",
                                   "sound/player/b/jump1.cau"}));
  EXPECT_EQ(littleEndian32At(readFile(sandbox.work() / "out/sound/player/b/jump1.cau"), 24),
            11025u);
  if (links) {
    const std::string notFollowed =
        "Not followed: a link that leads out of the folder given, or round in a loop.";
    expectOneDialog(result,
                    "In sound/player/a:\n  again: " + notFollowed + "\nIn sound/player:\n  c: " +
                        notFollowed,
                    1);
  } else {
    expectSilentSuccess(result);
  }

  // A folder dropped onto a droplet goes the same way, beside the droplet.
  std::filesystem::remove_all(sound / "player" / "c");
  std::filesystem::remove(sound / "player" / "a" / "again");
  expectSilentSuccess(sandbox.runDroplet("Quorvel PCM16", {"sound"}));
  EXPECT_EQ(filesBelow(sandbox.programDir() / "sound"),
            (std::set<std::string>{"misc/UP.cau", "player/a/jump1.cau", "player/b/jump1.cau"}));
}

TEST(Commands, FolderWalksVisitEachFolderOnceAndStayInsideTheOutputFolder) {
  if (underWine())
    GTEST_SKIP() << "Linux's links and names";
  const std::string tooLong = "Could not list this folder: the path is too long for the system.";
  const struct {
    const char* name;
    std::string makeTree;        // run in work/, makes tree/ or the folder given
    const char* given;
    std::set<std::string> written;  // below out/
    std::string failure;         // in the error output; empty for none
    int deeper = 0;              // folders of 250 letters below tree/, one.wav in the last
  } cases[] = {
      // Each folder links twice to the next: 2^16 paths to one sound, written
  // once, by the first of them in the order of names.
      {"a tree of links 16 deep",
       "mkdir tree && cd tree && for i in $(seq 0 16); do mkdir d$i; done && "
       "for i in $(seq 0 15); do ln -s ../d$((i + 1)) d$i/a && ln -s ../d$((i + 1)) d$i/b; done && "
       "cp ../one.wav d16/",
       "tree", {"tree/d0/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/one.cau"}, ""},
      {"a folder named x\\.. on Linux", "mkdir 'x\\..' && cp one.wav 'x\\..'/", "x\\..",
       {"x\\../one.cau"}, ""},
      {"a link to a file that is no sound",
       "mkdir tree && cp one.wav tree/ && ln -s /etc/hostname tree/notes.txt", "tree",
       {"tree/one.cau"}, ""},
      // Twenty folders of 250 letters: past the 4096 bytes of a path.
      {"a path past the system's limit",
       "mkdir tree && cp one.wav tree/", "tree", {"tree/one.cau"}, tooLong, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    writeFile(sandbox.work() / "one.wav", canonicalPcm(1, 22050, 16, sampleBytes(400)));
    ASSERT_TRUE(runSoundTool(sandbox, c.makeTree));
    if (c.deeper > 0) {
      // Made a step at a time from where the last one ended, as no path
      // names the folder.
      const int start = open(".", O_RDONLY);
      ASSERT_EQ(chdir((sandbox.work() / "tree").c_str()), 0);
      for (int i = 0; i < c.deeper; ++i)
        ASSERT_TRUE(mkdir(std::string(250, 'n').c_str(), 0755) == 0 &&
                    chdir(std::string(250, 'n').c_str()) == 0);
      writeFile("one.wav", canonicalPcm(1, 22050, 16, sampleBytes(400)));
      ASSERT_EQ(fchdir(start), 0);
      close(start);
    }
    std::filesystem::create_directories(sandbox.work() / "out");
    const RunResult result =
        sandbox.run({"--no-dialog", "--out", "out", "--pcm16", c.given});
    EXPECT_EQ(filesBelow(sandbox.work() / "out"), c.written);
    EXPECT_EQ(listDirectory(sandbox.work()).count("one.cau"), 0u);
    if (c.failure.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.errorOutput.find(c.failure), std::string::npos) << result.errorOutput;
    }
  }
}

TEST(Commands, WithoutProcNothingIsWrittenOutsideTheProgramsFolder) {
  // In a container or a chroot without /proc the system does not say
  // where the program is: every command and the plain drop refuse, and
  // --out still works.
  // The sanitizers' run-time reads /proc itself, at the program's exit.
  if (underWine() || kUnderSanitizers || geteuid() != 0 ||
      std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root, unshare and Linux's /proc, without the sanitizers";
  Sandbox sandbox;
  writeFile(sandbox.work() / "door.wav", canonicalPcm(1, 22050, 16, sampleBytes(400)));
  std::filesystem::create_directory(sandbox.work() / "out");
  const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
  const std::string script = "cd '" + sandbox.work().string() +
                             "' && umount -l /proc && for words in '--no-dialog --pcm16' "
                             "'--no-dialog --adpcm' '--no-dialog'; do '" + program +
                             "' \\$words door.wav 2>>errors; echo \\$? >>codes; done; '" +
                             program +
                             "' --no-dialog --out out --pcm16 door.wav";
  ASSERT_EQ(std::system(("unshare -m sh -c \"" + script + "\"").c_str()), 0);
  EXPECT_EQ(readFile(sandbox.work() / "codes"), "1\n1\n0\n");
  EXPECT_NE(readFile(sandbox.work() / "errors").find("the system does not say which folder"),
            std::string::npos);
  EXPECT_TRUE(sandbox.programFolderEntries().empty());
  EXPECT_EQ(listDirectory(sandbox.work() / "out"), std::set<std::string>{"door.cau"});
  EXPECT_FALSE(std::filesystem::exists("/door.cau"));
}

TEST(Commands, MonoMixesEveryChannelIntoOneAsSoxDoes) {
  // --mono against sox's channels 1 (sox without dither): a stereo chord,
  // a dual-mono sound, whose one channel comes out exactly, and 5.1, which
  // only --mono takes; through --pcm16, and --adpcm in the game's mono
  // blocks.
  const struct {
    const char* name;
    std::string make;
    double leastSignalToNoise;  // against sox's mix, which rounds otherwise; 0: exactly
  } cases[] = {
      {"stereo", "sox -n -r 44100 -c 2 -b 16 in.wav synth 1 sine 440 sine 660 vol 0.5", 70},
      {"dual mono", "sox -n -r 22050 -c 1 -b 16 one.wav synth 1 sine 300 && "
                    "sox one.wav -c 2 in.wav", 0},
      {"5.1", "sox -n -r 48000 -c 6 -b 16 in.wav synth 0.5 sine 200 sine 300 sine 400 "
              "sine 500 sine 600 sine 700 vol 0.3", 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, c.make));
    ASSERT_TRUE(runSoundTool(sandbox, "sox -D in.wav -b 16 -e signed-integer mixed.wav channels 1"));
    const std::vector<int16_t> mixed =
        samplesOf(chunkOf(readFile(sandbox.work() / "mixed.wav"), "data"));
    expectSilentSuccess(sandbox.run({"--pcm16", "--mono", "in.wav"}));
    const std::string cau = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GE(cau.size(), 36u);
    EXPECT_EQ(cau[29], 1);
    const std::vector<int16_t> decoded = cauSamples(cau);
    ASSERT_EQ(decoded.size(), mixed.size());
    if (c.leastSignalToNoise == 0) {
      EXPECT_TRUE(decoded == mixed);
    } else {
      EXPECT_GE(signalToNoise(mixed, decoded), c.leastSignalToNoise);
    }
    std::filesystem::remove(sandbox.programDir() / "in.cau");
    expectSilentSuccess(sandbox.run({"--adpcm", "--mono", "in.wav"}));
    const std::string blocks = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GE(blocks.size(), 36u);
    EXPECT_EQ(blocks[29], 1);
    EXPECT_EQ(littleEndian32At(blocks, 12), 1028u);
    EXPECT_EQ(littleEndian32At(blocks, 20), mixed.size());
  }
  // Without --mono, surround is refused as before; --mono with --wav is a
  // wrong command line.
  Sandbox sandbox;
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 8000 -c 6 -b 16 in.wav synth 0.1 sine 200"));
  expectOneDialog(sandbox.run({"--pcm16", "in.wav"}),
                  "in.wav: Only mono and stereo sounds can be converted.", 1);
  EXPECT_EQ(sandbox.run({"--wav", "--mono", "in.cau"}).exitCode, 2);
}

TEST(Commands, RateResamplesAsSoxsVeryHighQualityDoes) {
  // --rate 22050 against sox's channels 1 rate -v 22050, without dither:
  // tones up from 11025 Hz and down from 44100 and 48000, mono and
  // stereo, and 5.1, which --mono takes.
  const struct {
    const char* name;
    std::string make;
  } cases[] = {
      {"44100 stereo", "sox -n -r 44100 -c 2 -b 16 in.wav synth 1 sine 440 sine 3000 vol 0.5"},
      {"48000 stereo", "sox -n -r 48000 -c 2 -b 16 in.wav synth 1 sine 1000 sine 9000 vol 0.5"},
      {"48000 mono", "sox -n -r 48000 -c 1 -b 16 in.wav synth 1 sine 250 vol 0.7"},
      {"11025 mono", "sox -n -r 11025 -c 1 -b 16 in.wav synth 1 sine 2000 vol 0.7"},
      {"11025 stereo", "sox -n -r 11025 -c 2 -b 16 in.wav synth 1 sine 700 sine 4000 vol 0.5"},
      {"5.1", "sox -n -r 48000 -c 6 -b 16 in.wav synth 0.5 sine 200 sine 300 sine 400 "
              "sine 500 sine 600 sine 700 vol 0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    ASSERT_TRUE(runSoundTool(sandbox, c.make));
    ASSERT_TRUE(runSoundTool(
        sandbox, "sox -D in.wav -b 16 -e signed-integer sox.wav channels 1 rate -v 22050"));
    const std::vector<int16_t> reference =
        samplesOf(chunkOf(readFile(sandbox.work() / "sox.wav"), "data"));
    expectSilentSuccess(sandbox.run({"--pcm16", "--mono", "--rate", "22050", "in.wav"}));
    const std::string cau = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GE(cau.size(), 36u);
    EXPECT_EQ(littleEndian32At(cau, 24), 22050u);
    const std::vector<int16_t> ours = cauSamples(cau);
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_GE(signalToNoise(reference, ours), 60.0);
    // --adpcm writes the game's blocks of the sound at the new rate.
    std::filesystem::remove(sandbox.programDir() / "in.cau");
    expectSilentSuccess(sandbox.run({"--adpcm", "--mono", "--rate=22050", "in.wav"}));
    const std::string blocks = readFile(sandbox.programDir() / "in.cau");
    ASSERT_GE(blocks.size(), 36u);
    EXPECT_EQ(littleEndian32At(blocks, 24), 22050u);
    EXPECT_EQ(littleEndian32At(blocks, 12), 1028u);
    EXPECT_EQ(littleEndian32At(blocks, 20), reference.size());
    // The Windows program resamples to the Linux program's samples.
    if (const char* native = getenv("QUORVEL_NATIVE_PROGRAM")) {
      std::filesystem::create_directory(sandbox.work() / "native");
      ASSERT_TRUE(runSoundTool(sandbox, std::string("'") + native +
                                            "' --no-dialog --out native --pcm16 --mono "
                                            "--rate 22050 in.wav"));
      EXPECT_TRUE(readFile(sandbox.work() / "native" / "in.cau") == cau);
    }
  }

  // Nothing of a full-scale 15 kHz tone is left at 22050 Hz, no alias at
  // 7050 Hz: 90 dB down at the least, past the clicks where it starts and
  // stops.
  Sandbox sandbox;
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 44100 -c 1 -b 16 high.wav synth 1 sine 15000"));
  expectSilentSuccess(sandbox.run({"--pcm16", "--rate", "22050", "high.wav"}));
  const std::vector<int16_t> high = cauSamples(readFile(sandbox.programDir() / "high.cau"));
  ASSERT_EQ(high.size(), 22050u);
  double energy = 0;
  for (size_t i = 2000; i + 2000 < high.size(); ++i)
    energy += double(high[i]) * high[i];
  EXPECT_LE(energy, (high.size() - 4000) * (32767.0 * 32767.0 / 2) * 1e-9);

  // A dual-mono file gives its one channel, resampled.
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 44100 -c 1 -b 16 one.wav synth 1 sine 300 && "
                                    "sox one.wav -c 2 dual.wav"));
  expectSilentSuccess(sandbox.run({"--pcm16", "--rate", "32000", "one.wav"}));
  expectSilentSuccess(sandbox.run({"--pcm16", "--mono", "--rate", "32000", "dual.wav"}));
  EXPECT_TRUE(cauSamples(readFile(sandbox.programDir() / "dual.cau")) ==
              cauSamples(readFile(sandbox.programDir() / "one.cau")));

  // A sound at the rate already has its samples copied.
  expectSilentSuccess(sandbox.run({"--pcm16", "--rate", "44100", "one.wav"}));
  EXPECT_TRUE(cauSamples(readFile(sandbox.programDir() / "one.cau")) ==
              samplesOf(chunkOf(readFile(sandbox.work() / "one.wav"), "data")));

  // What rings past full scale is clipped, and the summary line says how
  // much: a full-scale square wave (on a Linux terminal).
  if (underWine())
    return;
  ASSERT_TRUE(runSoundTool(sandbox, "sox -n -r 44100 -c 1 -b 16 square.wav synth 1 square 441 gain -n"));
  const std::string program = (sandbox.programDir() / programUnderTest().filename()).string();
  ASSERT_TRUE(runSoundTool(sandbox, "(script -qec \"'" + program +
                                        "' --pcm16 --rate 22050 square.wav one.wav\" /dev/null "
                                        "> terminal.txt)"));
  const std::string shown = readFile(sandbox.work() / "terminal.txt");
  const size_t said = shown.find("2 converted into " + sandbox.programDirectoryAsShown() +
                                 "; --rate clipped ");
  EXPECT_NE(said, std::string::npos) << shown;
  EXPECT_NE(shown.find(" samples at full scale, in 1 file", said), std::string::npos) << shown;
}

TEST(Commands, WildcardsReachTheCommandsOnWindows) {
  if (!underWine())
    GTEST_SKIP() << "the shell expands wildcards here, not the program";
  Sandbox sandbox;
  writeFile(sandbox.work() / "Door.wav", canonicalPcm(1, 22050, 16, sampleBytes(3000)));
  writeFile(sandbox.work() / "Bell.wav", canonicalPcm(1, 22050, 16, sampleBytes(3000)));
  expectSilentSuccess(sandbox.run({"--adpcm", "*.wav"}));
  EXPECT_EQ(sandbox.programFolderEntries(), (std::set<std::string>{"Bell.cau", "Door.cau"}));
}

}  // namespace
