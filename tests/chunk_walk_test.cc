// The one walk over RIFF chunks, and the verdict that follows from it: the
// plain drop and a command that copies the same file must agree.
#include "formats/riff_chunks.h"

#include <gtest/gtest.h>

#include "commands/command.h"
#include "converter/driver.h"
#include "tests/test_files.h"
#include "tests/wave_fixtures.h"

namespace {

// The chunks that a walk from firstChunk finds, one "id size" or
// "id size incomplete" each.
std::vector<std::string> walkChunks(const std::string& bytes, uint64_t firstChunk) {
  // The walk keeps its position between calls, so each nextChunk goes on where the last one
  // stopped, until it returns false.
  ChunkWalk walk;
  startChunkWalk(memoryBytes(bytes.data(), bytes.size()), firstChunk, &walk);
  std::vector<std::string> found;
  RiffChunk chunk;
  while (nextChunk(&walk, &chunk))
    found.push_back(std::string(chunk.id, 4) + " " + std::to_string(chunk.size) +
                    (chunk.complete ? "" : " incomplete"));
  return found;
}

// A chunk whose body is cut short is still reported, marked incomplete, and ends the walk, while a
// tail too short for an 8-byte chunk header is not reported at all.
TEST(ChunkWalk, FindsEveryChunkAndStopsWhereTheFileDoes) {
  using Chunks = std::vector<std::string>;
  // In 32 bits, 8 + 4294967295 would wrap to 7, inside the 10 bytes there, and the JUNK chunk
  // would pass as complete. Without its pad byte, a chunk of 3 bytes ends at 11 and the next would
  // start at 12, past the end, yet its own body is whole and so it counts as complete.
  const struct {
    const char* name;
    std::string bytes;
    Chunks expected;
  } cases[] = {
      {"an odd body is followed by its pad byte",
       waveChunk("LIST", "abc") + waveChunk("data", "xy"), Chunks{"LIST 3", "data 2"}},
      {"a body that runs past the end", forgedChunk("data", 100, "xy"),
       Chunks{"data 100 incomplete"}},
      {"a size that would wrap 32 bits", forgedChunk("JUNK", 0xFFFFFFFFu, "xy"),
       Chunks{"JUNK 4294967295 incomplete"}},
      {"fewer than 8 bytes after the last chunk", waveChunk("fact", "1234") + "data",
       Chunks{"fact 4"}},
      {"a missing pad byte at the very end", forgedChunk("data", 3, "abc"),
       Chunks{"data 3"}},
      {"nothing at all", "", Chunks{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(walkChunks(c.bytes, 0), c.expected) << c.name;

  // A file of many tiny chunks is walked to its end.
  std::string tiny;
  // Each empty chunk is just its 8-byte header, so the data chunk starts at 160000, and a walk
  // that gave up after some number of chunks would miss it.
  for (int i = 0; i < 20000; ++i)
    tiny += waveChunk("JUNK", "");
  EXPECT_EQ(walkChunks(tiny + waveChunk("data", "ab"), 0).back(), "data 2");
}

struct Verdicts {
  ConversionOutcome plainDrop;
  std::string plainDropBytes;
  ConversionOutcome command;
  std::string commandBytes;
};

// The file through the plain drop and through --adpcm (adpcm) or --pcm16.
Verdicts bothWays(const std::string& wave, bool adpcm) {
  TemporaryDirectory dir;
  writeFile(dir.path() / "in.wav", wave);
  // Both ways produce a file called in.cau, so each needs a folder of its own.
  std::filesystem::create_directory(dir.path() / "drop");
  std::filesystem::create_directory(dir.path() / "command");
  Verdicts verdicts;
  const std::string input = (dir.path() / "in.wav").string();
  // The drop gets a folder, ending in its separator, and chooses the name in.cau itself; the
  // command is told the whole output path.
  verdicts.plainDrop = convertDroppedFile(input, (dir.path() / "drop").string() + "/").code;
  verdicts.plainDropBytes = readFile(dir.path() / "drop" / "in.cau");
  const std::string commandOutput = (dir.path() / "command" / "in.cau").string();
  verdicts.command =
      runCommandOnFile(adpcm ? Command::Adpcm : Command::Pcm16, input, commandOutput).code;
  verdicts.commandBytes = readFile(commandOutput);
  return verdicts;
}

TEST(OneVerdict, ThePlainDropAndTheCopyingCommandAgree) {
  const std::string format = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  const std::string blocks = imaBlockBytes(2 * 1028, 1, 1028);
  // 4000 lies within the 4098 samples that the two mono blocks hold, 2049 in each.
  const std::string fact = waveChunk("fact", littleEndian32(4000));
  // No value stands for a file that the plain drop alone converts: whatever it takes, the command
  // must take too.
  enum Verdict { BothConvert, BothRefuse, OnlyTheCommandConverts };
  // The first fact chunk decides: where it is too short, a whole one after it does not rescue the
  // file.
  const struct {
    const char* name;
    std::string wave;
    bool adpcm;
    Verdict verdict;
  } cases[] = {
      {"canonical ADPCM", riffWave(format + fact + waveChunk("data", blocks)), true,
       BothConvert},
      {"ADPCM with a chunk of odd size before the fact chunk",
       riffWave(format + waveChunk("LIST", "odd") + fact + waveChunk("data", blocks)),
       true, BothConvert},
      {"ADPCM whose fact chunk holds 2 bytes",
       riffWave(format + waveChunk("fact", "\x10\x00") + waveChunk("data", blocks)), true,
       BothRefuse},
      {"ADPCM whose short fact chunk is followed by a whole one",
       riffWave(format + waveChunk("fact", "\x10\x00") + fact + waveChunk("data", blocks)),
       true, BothRefuse},
      {"ADPCM with its fact chunk after the data",
       riffWave(format + waveChunk("data", blocks) + fact), true, BothRefuse},
      {"ADPCM with no fact chunk", riffWave(format + waveChunk("data", blocks)), true,
       BothRefuse},
      {"ADPCM behind a chunk that runs past the end",
       riffWave(format + forgedChunk("LIST", 1 << 20, "") + fact + waveChunk("data", blocks)),
       true, BothRefuse},
      // The size of a file written to a pipe: the plain drop copies sizes as
      // they stand, so it cannot; the command takes the data to the end.
      {"ADPCM whose data runs past the end",
       riffWave(format + fact + forgedChunk("data", 0xFFFFFFFFu, blocks)), true,
       OnlyTheCommandConverts},
      {"16-bit PCM behind a LIST chunk",
       riffWave(waveChunk("fmt ", pcmFormat(2, 44100, 16, 4)) + waveChunk("LIST", "abc") +
                waveChunk("data", sampleBytes(400))),
       false, BothConvert},
  };
  for (const auto& c : cases) {
    const Verdicts verdicts = bothWays(c.wave, c.adpcm);
    EXPECT_EQ(verdicts.plainDrop == ConversionOutcome::Converted, c.verdict == BothConvert)
        << c.name;
    EXPECT_EQ(verdicts.command == ConversionOutcome::Converted, c.verdict != BothRefuse)
        << c.name;
    if (c.verdict == BothConvert) {
      // Had both ways failed, both strings would be "<missing>" and equal; the two outcome checks
      // above rule that out.
      EXPECT_EQ(verdicts.commandBytes, verdicts.plainDropBytes) << c.name;
    }
    if (c.verdict != BothConvert) {
      // The plain drop must give this very reason, while of the command the test asks only whether
      // it converted.
      EXPECT_EQ(verdicts.plainDrop, ConversionOutcome::InputDamaged) << c.name;
      EXPECT_EQ(verdicts.plainDropBytes, "<missing>") << c.name;
    }
    if (c.verdict == BothRefuse) {
      EXPECT_EQ(verdicts.commandBytes, "<missing>") << c.name;
    }
  }
}

}  // namespace
