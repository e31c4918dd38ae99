// Tries the ADPCM encoder's search with other settings on sounds, without
// changing the program: each sound's blocks encoded on one thread, the
// program's own way (a pool of no threads), decoded
// by the reference (shift-and-add) decoder that the game uses, and its
// signal-to-noise ratio and the seconds it took printed, then their mean.
//   quorvel-try-search [--width N] [--noise-width N] [--noise-tenths N]
//                      [--steady-width N] [--quiet-width N] [--quiet-swing N]
//                      [--quiet-second-weight N] [--quiet-first-other-side N]
//                      [--depth N] [--branching N] [--tries N]
//                      [--choice-tries N] [--opening N] [--attack-steps N]
//                      [--attack-tries N] [--attack-block-tries N]
//                      [--later-attack-tries N] [--fruitless-choices N]
//                      [--fruitless-choice-tries N] [--second-depth N]
//                      [--second-branching N] [--second-choice-tries N]
//                      [--second-attack-tries N] [--second-swing N]
//                      [--second-unspent PERCENT] [--third 0|1]
//                      [--third-depth N] [--third-branching N]
//                      [--third-choice-tries N] [--third-attack-tries N]
//                      [--swing N] [--rails-share N] FILE...
// Options left out keep the program's own settings; the fruitless ones
// set all three look-aheads.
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
  std::vector<int16_t> source(samples), decoded(samples);
  double signal = 0, noise = 0;
  for (uint64_t b = 0; b < sink.blocks; ++b) {
    size_t have = 0;
    while (have < layout.samplesPerBlock) {
      const size_t got = readFrames(&again, source.data() + have * layout.channels,
                                    layout.samplesPerBlock - have);
      if (got == 0)
        break;
      have += got;
    }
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
    else if (word == "--noise-width" && hasValue)
      settings.noiseTrellisWidth = value;
    else if (word == "--steady-width" && hasValue)
      settings.steadyTrellisWidth = value;
    else if (word == "--quiet-width" && hasValue)
      settings.quietTrellisWidth = value;
    else if (word == "--quiet-swing" && hasValue)
      settings.quietSwing = static_cast<int>(value);
    else if (word == "--quiet-second-weight" && hasValue)
      settings.quietSecondWeight = static_cast<unsigned>(value);
    else if (word == "--quiet-first-other-side" && hasValue)
      settings.quietFirstOtherSideReach = static_cast<int>(value);
    else if (word == "--noise-tenths" && hasValue)
      settings.noiseChangeTenths = static_cast<unsigned>(value);
    else if (word == "--depth" && hasValue)
      settings.lookahead.depth = static_cast<unsigned>(value);
    else if (word == "--branching" && hasValue)
      settings.lookahead.branchingDepth = static_cast<unsigned>(value);
    else if (word == "--tries" && hasValue)
      settings.lookahead.triesPerSample = value;
    else if (word == "--choice-tries" && hasValue)
      settings.lookahead.triesPerChoice = value;
    else if (word == "--opening" && hasValue)
      settings.lookahead.openingChoices = value;
    else if (word == "--attack-tries" && hasValue)
      settings.lookahead.triesPerAttack = value;
    else if (word == "--attack-block-tries" && hasValue)
      settings.lookahead.attackTriesPerBlock = value;
    else if (word == "--later-attack-tries" && hasValue)
      settings.lookahead.triesPerLaterAttack = value;
    else if (word == "--fruitless-choices" && hasValue)
      settings.lookahead.fruitlessChoices = settings.secondLookahead.fruitlessChoices =
          settings.thirdLookahead.fruitlessChoices = value;
    else if (word == "--fruitless-choice-tries" && hasValue)
      settings.lookahead.triesPerFruitlessChoice =
          settings.secondLookahead.triesPerFruitlessChoice =
              settings.thirdLookahead.triesPerFruitlessChoice = value;
    else if (word == "--attack-steps" && hasValue)
      settings.lookahead.attackSteps = static_cast<int>(value);
    else if (word == "--second-depth" && hasValue)
      settings.secondLookahead.depth = static_cast<unsigned>(value);
    else if (word == "--second-branching" && hasValue)
      settings.secondLookahead.branchingDepth = static_cast<unsigned>(value);
    else if (word == "--second-choice-tries" && hasValue)
      settings.secondLookahead.triesPerChoice = value;
    else if (word == "--second-attack-tries" && hasValue)
      settings.secondLookahead.triesPerAttack = value;
    else if (word == "--second-swing" && hasValue)
      settings.secondLookaheadSwing = static_cast<int>(value);
    else if (word == "--second-unspent" && hasValue)
      settings.secondLookaheadUnspentPercent = static_cast<unsigned>(value);
    else if (word == "--third-depth" && hasValue)
      settings.thirdLookahead.depth = static_cast<unsigned>(value);
    else if (word == "--third-branching" && hasValue)
      settings.thirdLookahead.branchingDepth = static_cast<unsigned>(value);
    else if (word == "--third-choice-tries" && hasValue)
      settings.thirdLookahead.triesPerChoice = value;
    else if (word == "--third-attack-tries" && hasValue)
      settings.thirdLookahead.triesPerAttack = value;
    else if (word == "--third" && hasValue)
      settings.thirdLookaheadRuns = value != 0;
    else if (word == "--swing" && hasValue)
      settings.lookaheadSwing = static_cast<int>(value);
    else if (word == "--rails-share" && hasValue)
      settings.lookaheadRailsShare = value;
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
    std::printf("%s\t%.2f dB\t%.3f s\n", file.c_str(), measured.snr, measured.seconds);
    snrs += measured.snr;
    seconds += measured.seconds;
    ++measuredFiles;
  }
  if (measuredFiles > 0)
    std::printf("mean of %zu\t%.3f dB\t%.3f s in all\n", measuredFiles, snrs / measuredFiles,
                seconds);
  return 0;
}
