#include "converter/cau_writer.h"

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/wave_fixtures.h"

namespace {

// Converts wave in a fresh folder and returns the outcome; output receives
// the CAU file's bytes, or "<missing>".
struct Conversion {
  ConversionOutcome outcome;
  std::string output;
  std::set<std::string> folder;  // what the output folder holds afterwards
};

// An empty existingOutput means that no earlier output is there, so a case cannot ask for an old
// file of zero bytes.
Conversion convert(const std::string& wave, SourceKind kind,
                   const std::string& existingOutput = "") {
  TemporaryDirectory dir;
  // The input lies outside out, so that the listing of out shows nothing but the output and
  // whatever a conversion failed to clear away.
  writeFile(dir.path() / "in.wav", wave);
  std::filesystem::create_directory(dir.path() / "out");
  if (!existingOutput.empty())
    writeFile(dir.path() / "out" / "in.cau", existingOutput);
  Conversion result;
  result.outcome = writeCauFile((dir.path() / "in.wav").string(),
                                (dir.path() / "out" / "in.cau").string(), kind);
  result.output = readFile(dir.path() / "out" / "in.cau");
  result.folder = listDirectory(dir.path() / "out");
  return result;
}

const char kPcmExampleHeader[] =
    "57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 0A 00 00 00 0A 00 00 00 "
    "44 AC 00 00 10 02 00 00 00 00 00 00";
const char kAdpcmExampleHeader[] =
    "57 42 4F 52 6E 00 00 00 24 00 00 00 04 04 00 00 10 10 00 00 40 1F 00 00 "
    "22 56 00 00 10 01 01 00 00 00 00 00";

TEST(WriteCauFile, CanonicalFilesGiveTheHeaderAndTheSamplesUnchanged) {
  const std::string ten = sampleBytes(10);
  // 0x1010 is 4112 bytes, four whole blocks of the 1028 that the mono case gives as its alignment;
  // the stereo case holds a single block of 2056.
  const std::string adpcm = sampleBytes(0x1010);
  // The case without samples expects the bare header, 36 bytes: an empty data chunk is valid input
  // and not damage.
  const struct {
    const char* name;
    SourceKind kind;
    std::string wave;
    std::string expected;
  } cases[] = {
      {"stereo 16-bit PCM", SourceKind::Pcm, canonicalPcm(2, 44100, 16, ten),
       fromHex(kPcmExampleHeader) + ten},
      {"mono IMA ADPCM, alignment 1028", SourceKind::Adpcm,
       canonicalAdpcm(1, 22050, 1028, 8000, adpcm),
       fromHex(kAdpcmExampleHeader) + adpcm},
      {"stereo IMA ADPCM, alignment 2056", SourceKind::Adpcm,
       canonicalAdpcm(2, 22050, 2056, 8000, sampleBytes(2056)),
       fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 08 08 00 00 08 08 00 00 "
               "40 1F 00 00 22 56 00 00 10 02 01 00 00 00 00 00") +
           sampleBytes(2056)},
      {"8-bit PCM keeps its width", SourceKind::Pcm,
       canonicalPcm(1, 11025, 8, sampleBytes(5)),
       fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 05 00 00 00 "
               "05 00 00 00 11 2B 00 00 08 01 00 00 00 00 00 00") +
           sampleBytes(5)},
      {"no samples", SourceKind::Pcm, canonicalPcm(2, 44100, 16, ""),
       fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 00 00 00 00 "
               "00 00 00 00 44 AC 00 00 10 02 00 00 00 00 00 00")},
      {"one sample byte", SourceKind::Pcm, canonicalPcm(1, 44100, 8, "\x7F"),
       fromHex("57 42 4F 52 6E 00 00 00 24 00 00 00 00 00 00 00 01 00 00 00 "
               "01 00 00 00 44 AC 00 00 08 01 00 00 00 00 00 00 7F")},
  };
  for (const auto& c : cases) {
    Conversion result = convert(c.wave, c.kind);
    EXPECT_EQ(result.outcome, ConversionOutcome::Converted) << c.name;
    EXPECT_EQ(result.output, c.expected) << c.name;
    // A temporary file that outlived the conversion would show up here as a second name.
    EXPECT_EQ(result.folder, std::set<std::string>{"in.cau"}) << c.name;
  }
}

TEST(WriteCauFile, TakesHeaderFieldsAsStoredWhateverTheRestSays) {
  // A PCM file that claims alignment 1028 still gets 0 there; the ADPCM
  // variant ignores the stored 4 bits per sample and writes 16.
  std::string pcm = canonicalPcm(2, 44100, 16, sampleBytes(8));
  // Offsets 32 and 33 of a canonical WAVE file hold the block alignment, low byte first: 0x0404 is
  // 1028.
  pcm[32] = '\x04';
  pcm[33] = '\x04';
  Conversion result = convert(pcm, SourceKind::Pcm);
  // This has to stop the test: without an output file the string is "<missing>", nine characters,
  // and substr from 12 would throw.
  ASSERT_EQ(result.outcome, ConversionOutcome::Converted);
  EXPECT_EQ(result.output.substr(12, 4), std::string(4, '\0'));
  // For PCM both fields hold the size of the data in bytes: the ten bytes of the stereo example
  // above give 10 twice, not a number of frames. For ADPCM the second one comes from the fact
  // chunk.
  EXPECT_EQ(result.output.substr(16, 4), result.output.substr(20, 4));

  // Four bytes are far less than one block of 1028 and must convert all the same: the data need
  // not fill whole blocks.
  result = convert(canonicalAdpcm(1, 22050, 1028, 1, sampleBytes(4)),
                   SourceKind::Adpcm);
  ASSERT_EQ(result.outcome, ConversionOutcome::Converted);
  EXPECT_EQ(result.output[28], 16);
  // Byte 30 is 1 in the ADPCM headers expected above and 0 in the PCM ones.
  EXPECT_EQ(result.output[30], 1);
}

TEST(WriteCauFile, FindsTheDataChunkBehindOtherChunks) {
  // An odd count, so a pad byte follows the samples in the data chunk. It must not reach the
  // output, which is 36 + 9 = 45 bytes long.
  const std::string samples = sampleBytes(9);
  const std::string list = waveChunk("LIST", "INFOISFT\x0e\0\0\0Lavf59.27.100\0");
  const std::string pcmFmt = waveChunk("fmt ", pcmFormat(1, 22050, 8, 1));
  const std::string adpcmFmt = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  // 0x1234 differs from the data size of 9, so a header field filled from the wrong chunk is
  // noticed. In the case with two fact chunks the second holds 9, which would show if it replaced
  // the first.
  const std::string fact = waveChunk("fact", littleEndian32(0x1234));
  const struct {
    const char* name;
    SourceKind kind;
    std::string wave;
  } cases[] = {
      {"LIST between fmt and data", SourceKind::Pcm,
       riffWave(pcmFmt + list + waveChunk("data", samples))},
      {"odd-sized chunk with its pad byte", SourceKind::Pcm,
       riffWave(pcmFmt + waveChunk("junk", "abc") + waveChunk("data", samples))},
      {"empty chunk", SourceKind::Pcm,
       riffWave(pcmFmt + waveChunk("JUNK", "") + waveChunk("data", samples))},
      {"fact in a PCM file is skipped", SourceKind::Pcm,
       riffWave(pcmFmt + fact + waveChunk("data", samples))},
      {"chunks after data are left out", SourceKind::Pcm,
       riffWave(pcmFmt + waveChunk("data", samples) + list)},
      {"ADPCM with LIST after fact", SourceKind::Adpcm,
       riffWave(adpcmFmt + fact + list + waveChunk("data", samples))},
      {"ADPCM with LIST before fact", SourceKind::Adpcm,
       riffWave(adpcmFmt + list + fact + waveChunk("data", samples))},
      {"ADPCM, only the first fact counts", SourceKind::Adpcm,
       riffWave(adpcmFmt + fact + waveChunk("fact", littleEndian32(9)) +
                waveChunk("data", samples))},
  };
  for (const auto& c : cases) {
    Conversion result = convert(c.wave, c.kind);
    ASSERT_EQ(result.outcome, ConversionOutcome::Converted) << c.name;
    // The size is asserted first because substr(36) throws on a shorter string; it also catches
    // chunks after data that were copied along.
    ASSERT_EQ(result.output.size(), 36 + samples.size()) << c.name;
    EXPECT_EQ(result.output.substr(36), samples) << c.name;
    EXPECT_EQ(result.output.substr(16, 4), littleEndian32(9)) << c.name;
    // A PCM file repeats its data size here even when it has a fact chunk, whose count is then
    // ignored.
    EXPECT_EQ(result.output.substr(20, 4),
              littleEndian32(c.kind == SourceKind::Adpcm ? 0x1234 : 9))
        << c.name;
  }
}

// Cut to one byte, 256 channels would read as 0, and 272 bits, 0x110, as 16. The limit is 255,
// which must still convert. PCM input gets BadAdpcmType here too, so that outcome is not tied to
// ADPCM files.
TEST(WriteCauFile, RefusesCountsThatTheHeaderCannotHold) {
  // The header keeps one byte of each: 257 channels would read as mono.
  const struct {
    const char* name;
    SourceKind kind;
    std::string wave;
    ConversionOutcome expected;
  } cases[] = {
      {"257 channels", SourceKind::Pcm, canonicalPcm(257, 8000, 8, sampleBytes(257)),
       ConversionOutcome::BadAdpcmType},
      {"256 channels", SourceKind::Pcm, canonicalPcm(256, 8000, 8, sampleBytes(256)),
       ConversionOutcome::BadAdpcmType},
      {"272 bits", SourceKind::Pcm, canonicalPcm(1, 8000, 272, sampleBytes(34)),
       ConversionOutcome::BadAdpcmType},
      {"255 channels still fit", SourceKind::Pcm, canonicalPcm(255, 8000, 8, sampleBytes(255)),
       ConversionOutcome::Converted},
      {"ADPCM's bits are not kept", SourceKind::Adpcm,
       [] {
         // 2049 is what one mono IMA block of 1028 bytes holds: one sample in its 4-byte header
         // and two in each of the other 1024 bytes.
         std::string wave = canonicalAdpcm(1, 8000, 1028, 2049, sampleBytes(1028));
         // Offsets 34 and 35 hold the bits per sample, here 0x0110 = 272, the same number that is
         // refused for PCM. It does no harm in ADPCM, where 16 is written whatever is stored.
         wave[34] = '\x10';
         wave[35] = '\x01';
         return wave;
       }(),
       ConversionOutcome::Converted},
  };
  for (const auto& c : cases) {
    // The older output lets a refusal prove that it left the file alone; a missing file could not
    // show that.
    Conversion result = convert(c.wave, c.kind, "previous");
    EXPECT_EQ(result.outcome, c.expected) << c.name;
    if (c.expected != ConversionOutcome::Converted) {
      EXPECT_EQ(result.output, "previous") << c.name;
    }
  }
}

TEST(WriteCauFile, RefusesDamagedFilesAndLeavesTheOldOutputAlone) {
  const std::string pcmFmt = waveChunk("fmt ", pcmFormat(1, 22050, 8, 1));
  const std::string adpcmFmt = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  const std::string fact = waveChunk("fact", littleEndian32(7));
  // 60 bytes: the format chunk ends at 36, the header of the data chunk at 44, and 16 samples
  // follow. The cuts at 35, 36 and 40 fall around those borders, and dropping the last byte leaves
  // 15 of the 16 claimed.
  const std::string canonical = canonicalPcm(1, 22050, 8, sampleBytes(16));
  // The forged size 0xFFFFFFF8 plus the 8 bytes of a chunk header is exactly 2^32, which is 0 in
  // 32 bits: a walk that added so would stay on the same chunk for ever.
  const struct {
    const char* name;
    SourceKind kind;
    std::string wave;
  } cases[] = {
      {"ends inside the format chunk", SourceKind::Pcm, canonical.substr(0, 35)},
      {"ends after the format chunk", SourceKind::Pcm, canonical.substr(0, 36)},
      {"ends inside a chunk header", SourceKind::Pcm, canonical.substr(0, 40)},
      {"ADPCM ends before its chunks", SourceKind::Adpcm,
       riffWave(adpcmFmt).substr(0, 38)},
      {"data claims more than the file holds", SourceKind::Pcm,
       canonical.substr(0, canonical.size() - 1)},
      {"data claims 4 GiB", SourceKind::Pcm,
       riffWave(pcmFmt + forgedChunk("data", 0xFFFFFFFF, "abcd"))},
      {"no data chunk", SourceKind::Pcm,
       riffWave(pcmFmt + waveChunk("LIST", "INFO"))},
      {"forged size would wrap in 32 bits", SourceKind::Pcm,
       riffWave(pcmFmt + forgedChunk("LIST", 0xFFFFFFF8, "") +
                waveChunk("data", "abcd"))},
      {"odd chunk without its pad byte at the end", SourceKind::Pcm,
       riffWave(pcmFmt + forgedChunk("LIST", 3, "abc"))},
      {"ADPCM without fact", SourceKind::Adpcm,
       riffWave(adpcmFmt + waveChunk("data", "abcd"))},
      {"ADPCM with fact only after data", SourceKind::Adpcm,
       riffWave(adpcmFmt + waveChunk("data", "abcd") + fact)},
      {"ADPCM with a fact chunk too small for its count", SourceKind::Adpcm,
       riffWave(adpcmFmt + waveChunk("fact", "ab") + waveChunk("data", "abcd"))},
  };
  for (const auto& c : cases) {
    Conversion result = convert(c.wave, c.kind, "previous");
    EXPECT_EQ(result.outcome, ConversionOutcome::InputDamaged) << c.name;
    EXPECT_EQ(result.output, "previous") << c.name;
    EXPECT_EQ(result.folder, std::set<std::string>{"in.cau"}) << c.name;
  }
}

TEST(WriteCauFile, ReplacesAnExistingOutputWhole) {
  // The old file is 500 bytes and the new one 36 + 2 = 38, so writing over the start of the old
  // one would leave its tail and fail the size check.
  Conversion result = convert(canonicalPcm(1, 8000, 8, "ab"), SourceKind::Pcm,
                              std::string(500, 'x'));
  EXPECT_EQ(result.outcome, ConversionOutcome::Converted);
  EXPECT_EQ(result.output.size(), 38u);
  EXPECT_EQ(result.output.substr(36), "ab");
}

TEST(WriteCauFile, ReportsAnOutputThatCannotBeCreatedOrPutInPlace) {
  TemporaryDirectory dir;
  writeFile(dir.path() / "in.wav", canonicalPcm(1, 8000, 8, "ab"));
  const std::string input = (dir.path() / "in.wav").string();

  EXPECT_EQ(writeCauFile(input, (dir.path() / "absent" / "in.cau").string(),
                         SourceKind::Pcm),
            ConversionOutcome::OutputFolderGone);

  // A folder holds the output's name: nothing may be left beside it.
  std::filesystem::create_directories(dir.path() / "out" / "in.cau");
  EXPECT_EQ(writeCauFile(input, (dir.path() / "out" / "in.cau").string(),
                         SourceKind::Pcm),
            ConversionOutcome::OutputUnwritable);
  EXPECT_EQ(listDirectory(dir.path() / "out"), std::set<std::string>{"in.cau"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out" / "in.cau"));

  EXPECT_EQ(writeCauFile((dir.path() / "gone.wav").string(),
                         (dir.path() / "out" / "gone.cau").string(),
                         SourceKind::Pcm),
            ConversionOutcome::InputUnreadable);
}

}  // namespace
