// Tries the ADPCM encoder's search with other settings on sounds, without
// changing the program: each sound's blocks encoded on one thread, the
// program's own way (a pool of no threads), decoded
// by the reference (shift-and-add) decoder that the game uses, and its
// signal-to-noise ratio and the seconds it took printed, then their mean.
//   quorvel-try-search [--width N] [--depth N] [--branching N] [--tries N]
//                      [--choice-tries N] [--second 0|1] [--third 0|1] FILE...
// Options left out keep the program's own settings; the second and third
// look-aheads are made from the first's.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "transcode/adpcm_blocks.h"
#include "transcode/sample_reader.h"

namespace {

struct Measured {
  bool read = false;
  double snr = 0;
  double seconds = 0;
};

// Encodes the sound at path on this thread as the program does, with
// settings, and decodes it again against a second reading of the sound.
Measured measure(const std::string& path, const ImaSearchSettings& settings) {
  Measured measured;
  OpenedWave opened;
  if (openWave(path, &opened))
    return measured;
  const AdpcmLayout layout = adpcmLayoutOf(opened.wave);
  // A pool of no threads runs on this one, with these settings.
  AdpcmEncoderPool pool;
  pool.callerWorkspace = std::make_unique<ImaEncoderWorkspace>();
  pool.callerWorkspace->settings = settings;
  std::vector<unsigned char> blocks;
  BlockSink sink;
  sink.memory = &blocks;
  SampleReader reader;
  startSampleReader(waveBytes(opened), opened.wave, &reader);
  const auto started = std::chrono::steady_clock::now();
  encodeAdpcmBlocks(&reader, layout, layout.blockCount, &sink, &pool);
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  measured.read = !reader.failure;
  SampleReader again;
  startSampleReader(waveBytes(opened), opened.wave, &again);
  const size_t samples = layout.samplesPerBlock * layout.channels;
  std::vector<int16_t> source, decoded(samples);
  double signal = 0, noise = 0;
  for (uint64_t b = 0; b < sink.blocks; ++b) {
    const size_t have = readBlockFrames(&again, layout, &source);
    decodeImaBlock(&blocks[b * layout.blockAlign], layout.blockAlign, layout.channels,
                   decoded.data());
    for (size_t i = 0; i < have * layout.channels; ++i) {
      const double want = source[i], miss = want - decoded[i];
      signal += want * want;
      noise += miss * miss;
    }
  }
  measured.snr = noise == 0 ? 99 : 10 * std::log10(signal / noise);
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  ImaSearchSettings settings;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    const unsigned long long value = hasValue ? std::strtoull(argv[i + 1], nullptr, 10) : 0;
    if (word == "--width" && hasValue)
      settings.trellisWidth = value;
    else if (word == "--depth" && hasValue)
      settings.lookahead.depth = static_cast<unsigned>(value);
    else if (word == "--branching" && hasValue)
      settings.lookahead.branchingDepth = static_cast<unsigned>(value);
    else if (word == "--tries" && hasValue)
      settings.lookahead.triesPerSample = value;
    else if (word == "--choice-tries" && hasValue)
      settings.lookahead.triesPerChoice = value;
    else if (word == "--second" && hasValue)
      settings.secondLookahead = value != 0;
    else if (word == "--third" && hasValue)
      settings.thirdLookahead = value != 0;
    else if (word.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", word.c_str());
      return 2;
    } else {
      files.push_back(word);
      continue;
    }
    ++i;
  }
  double snrs = 0, seconds = 0;
  size_t measuredFiles = 0;
  for (const std::string& file : files) {
    const Measured measured = measure(file, settings);
    if (!measured.read) {
      std::printf("%s: not read\n", file.c_str());
      continue;
    }
    std::printf("%s\t%.3f dB\t%.3f s\n", file.c_str(), measured.snr, measured.seconds);
    snrs += measured.snr;
    seconds += measured.seconds;
    ++measuredFiles;
  }
  if (measuredFiles > 0)
    std::printf("mean of %zu\t%.3f dB\t%.3f s in all\n", measuredFiles, snrs / measuredFiles,
                seconds);
  return 0;
}
