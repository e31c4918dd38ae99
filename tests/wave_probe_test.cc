#include "converter/wave_probe.h"

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/wave_fixtures.h"

namespace {

// The format tag is the one that belongs to the chunk's size unless given.
WaveProbe probeOf(uint32_t fmtChunkSize, uint16_t blockAlign, int formatTag = -1) {
  WaveProbe probe;
  probe.opened = probe.complete = true;
  probe.fmtChunkSize = fmtChunkSize;
  probe.formatTag = static_cast<uint16_t>(
      formatTag >= 0 ? formatTag : fmtChunkSize == 20 ? 0x11 : 1);
  probe.blockAlign = blockAlign;
  return probe;
}

TEST(ClassifySource, HeaderFieldsAndExtensionGiveTheVerdict) {
  const struct {
    uint32_t fmtChunkSize;
    uint16_t blockAlign;
    const char* path;
    SourceKind expected;
    int formatTag = -1;
  } cases[] = {
      {16, 4, "door.wav", SourceKind::Pcm},
      {16, 1028, "door.wav", SourceKind::Pcm},  // PCM ignores the alignment
      {20, 1028, "door.wav", SourceKind::Adpcm},
      {20, 2056, "door.wav", SourceKind::Adpcm},
      {20, 1024, "door.wav", SourceKind::BadBlockAlignment},
      {20, 2048, "door.wav", SourceKind::BadBlockAlignment},
      {20, 512, "door.wav", SourceKind::BadBlockAlignment},
      {20, 256, "door.wav", SourceKind::BadBlockAlignment},
      {18, 4, "door.wav", SourceKind::BadAdpcmType},
      {40, 1028, "door.wav", SourceKind::BadAdpcmType},
      {50, 4, "door.wav", SourceKind::BadAdpcmType},
      {0, 0, "door.wav", SourceKind::BadAdpcmType},
      // All 32 bits count: bytes 10 00 01 00 are not 16.
      {0x00010010, 4, "door.wav", SourceKind::BadAdpcmType},
      {0x00010014, 1028, "door.wav", SourceKind::BadAdpcmType},
      // The extension has the last word, and it is case-sensitive.
      {16, 4, "DOOR.WAV", SourceKind::NotWave},
      {20, 1028, "door.Wav", SourceKind::NotWave},
      {16, 4, "door.wave", SourceKind::NotWave},
      {16, 4, "door.wav.bak", SourceKind::NotWave},
      {16, 4, "C:\\Snd.old\\door", SourceKind::NotWave},
      {16, 4, "wav", SourceKind::NotWave},
      {16, 4, "door.", SourceKind::NotWave},
      {18, 4, "door.txt", SourceKind::NotWave},
      // The format tag must agree with the size: float (3), A-law (6) and
      // mu-law (7) in a 16-byte chunk are not PCM, and a 20-byte chunk of
      // anything but IMA ADPCM is neither ADPCM nor badly aligned.
      {16, 4, "door.wav", SourceKind::BadAdpcmType, 3},
      {16, 8, "door.wav", SourceKind::BadAdpcmType, 3},
      {16, 2, "door.wav", SourceKind::BadAdpcmType, 6},
      {16, 2, "door.wav", SourceKind::BadAdpcmType, 7},
      {16, 4, "door.wav", SourceKind::BadAdpcmType, 0},
      {20, 1028, "door.wav", SourceKind::BadAdpcmType, 1},
      {20, 1024, "door.wav", SourceKind::BadAdpcmType, 2},
      {20, 2056, "door.wav", SourceKind::BadAdpcmType, 0x55},
      {16, 4, "door.WAV", SourceKind::NotWave, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifySource(probeOf(c.fmtChunkSize, c.blockAlign, c.formatTag),
                             pathExtension(c.path)),
              c.expected)
        << c.path << " fmtChunkSize " << c.fmtChunkSize << " blockAlign "
        << c.blockAlign << " formatTag " << c.formatTag;
  }
}

TEST(PathExtension, IsTheTextAfterTheLastDotAnywhereInThePath) {
  EXPECT_EQ(pathExtension("C:\\In\\door.slam.wav"), std::string("wav"));
  EXPECT_EQ(pathExtension("C:\\Snd.old\\door"), std::string("old\\door"));
  EXPECT_EQ(pathExtension("door."), std::string(""));
  EXPECT_EQ(pathExtension(".wav"), std::string("wav"));
  EXPECT_EQ(pathExtension("wav"), std::nullopt);
  EXPECT_FALSE(isWaveExtension(pathExtension("wav")));
  EXPECT_FALSE(isWaveExtension(pathExtension("door.wa")));
}

TEST(ReadWaveProbe, ReadsBothFieldsAtTheirOffsetsOrMarksTheFileIncomplete) {
  TemporaryDirectory dir;
  // Bytes 32 and 33 alone decide the alignment, whatever 34 and 35 hold.
  std::string wave = canonicalAdpcm(1, 22050, 2056, 1, "abcd");
  wave[34] = '\x04';
  wave[35] = '\x04';
  writeFile(dir.path() / "a.wav", wave);
  WaveProbe probe = readWaveProbe((dir.path() / "a.wav").string());
  EXPECT_TRUE(probe.opened && probe.complete);
  EXPECT_EQ(probe.fmtChunkSize, 20u);
  EXPECT_EQ(probe.formatTag, 0x11u);
  EXPECT_EQ(probe.blockAlign, 2056u);

  // 33 bytes lack the high byte of the block alignment.
  writeFile(dir.path() / "short.wav", wave.substr(0, 33));
  probe = readWaveProbe((dir.path() / "short.wav").string());
  EXPECT_TRUE(probe.opened);
  EXPECT_FALSE(probe.complete);
  EXPECT_EQ(classifySource(probe, std::string("wav")), SourceKind::NotWave);

  probe = readWaveProbe((dir.path() / "absent.wav").string());
  EXPECT_FALSE(probe.opened);
  EXPECT_EQ(classifySource(probe, std::string("wav")), SourceKind::NotWave);
}

}  // namespace
