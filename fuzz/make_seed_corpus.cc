// Writes the fuzzer's seed corpus: small wave files of every layout the
// converter meets, good and broken. Run it from the fuzz/ folder's parent
// with the corpus folder as its argument.
#include <cstdio>
#include <string>

#include "tests/test_files.h"
#include "tests/wave_fixtures.h"

// Builds every seed in memory from a few shared chunks, then writes one file for each. Without
// exactly one argument it returns 2 before touching the disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seed_corpus FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string pcmFmt = waveChunk("fmt ", pcmFormat(2, 22050, 16, 4));
  const std::string adpcmFmt = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  const std::string fact = waveChunk("fact", littleEndian32(2041));
  const std::string list = waveChunk("LIST", "INFOISFT\x0e\0\0\0Lavf59.27.100\0");
  // Each row is a file name and its whole content, so names must differ. The odd lengths, 7 sample
  // bytes and the 3 of "junk", exercise the pad byte. The forged sizes lie near 4 GiB: 0xFFFFFFF0
  // stands over just 8 bytes, and 0xFFFFFFF8 plus an 8-byte chunk header wraps to 0 in 32 bits,
  // which would leave a careless walk standing still.
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"pcm-canonical.wav", canonicalPcm(2, 44100, 16, sampleBytes(16))},
      {"pcm-8bit-odd.wav", canonicalPcm(1, 11025, 8, sampleBytes(7))},
      {"pcm-empty.wav", canonicalPcm(1, 8000, 8, "")},
      {"pcm-list.wav", riffWave(pcmFmt + list + waveChunk("data", sampleBytes(12)))},
      {"pcm-odd-chunk.wav",
       riffWave(pcmFmt + waveChunk("junk", "abc") + waveChunk("data", sampleBytes(8)))},
      {"pcm-forged-data.wav",
       riffWave(pcmFmt + forgedChunk("data", 0xFFFFFFF0, sampleBytes(8)))},
      {"pcm-forged-list.wav",
       riffWave(pcmFmt + forgedChunk("LIST", 0xFFFFFFF8, "") + waveChunk("data", "ab"))},
      {"pcm-no-data.wav", riffWave(pcmFmt + list)},
      {"adpcm-canonical.wav", canonicalAdpcm(1, 22050, 1028, 2041, sampleBytes(64))},
      {"adpcm-2056.wav", canonicalAdpcm(2, 22050, 2056, 2041, sampleBytes(64))},
      {"adpcm-list.wav",
       riffWave(adpcmFmt + list + fact + waveChunk("data", sampleBytes(32)))},
      {"adpcm-no-fact.wav", riffWave(adpcmFmt + waveChunk("data", sampleBytes(32)))},
      {"adpcm-bad-alignment.wav", canonicalAdpcm(1, 22050, 1024, 2041, sampleBytes(8))},
      {"extensible.wav",
       riffWave(waveChunk("fmt ", pcmFormat(2, 48000, 24, 6) + std::string(24, '\0')) +
                waveChunk("data", sampleBytes(12)))},
  };
  // The loop takes its range from the array, so a new seed needs only a new row.
  for (const auto& seed : seeds)
    writeFile(folder / seed.name, seed.bytes);
  return 0;
}
