#include "app/batch_forecast.h"

#include <algorithm>
#include <cmath>

#include "formats/wave_file.h"
#include "transcode/adpcm_blocks.h"

namespace {

// The frames a file's reckoning reads at most: a long sound's first half
// minute tells as much as the rest.
const uint64_t kFramesReckoned = uint64_t{1} << 20;

// The search's time a block, on 52 game sounds of a second or more of
// three packages (one core, 2027-01-03), went as the logarithm of the
// mean step between samples, less this, within 0.66 to 1.41 of it on
// nine in ten of them (each left out of the fit in turn); a sound that
// hardly moves takes the least there is.
const double kStepOfNoWork = 0.89;
const double kLeastWorkABlock = 0.1;
// What a file takes besides its blocks' search, in the same measure:
// opening it, choosing its groups' paths, handing it on. As much as ten
// blocks of a game sound: with none, the time left of a batch of short
// sounds was 0.6 of the truth at the worst; with 2, 6 and 15, 0.60, 0.69
// and 0.78 (three batches of game sounds on two cores).
const double kWorkAFile = 15.0;

void reckonFiles(BatchForecast* forecast, std::vector<std::string> paths,
                 std::vector<bool> wanted, SoundChanges changes) {
  for (size_t k = 0; k < paths.size() && !forecast->stopping; ++k) {
    if (!wanted[k])
      continue;
    OpenedWave opened;
    double work = 0;
    if (!openWave(paths[k], &opened, changes.mono))
      work = forecastWork(waveBytes(opened), opened.wave, changes);
    forecast->files[k]->work = work;
    forecast->files[k]->known = true;
  }
}

}  // namespace

double forecastWork(const ByteSource& in, const WaveFile& wave, const SoundChanges& changes) {
  const AdpcmLayout layout = adpcmLayoutOf(wave, changes);
  if (layout.blockCount == 0)
    return 0;
  SampleReader reader;
  startSampleReader(in, wave, &reader, changes);
  const unsigned channels = layout.channels;
  std::vector<int16_t> frames(kReaderFramesAtATime * channels);
  std::vector<int> last(channels, 0);
  double steps = 0;
  uint64_t read = 0;
  while (read < kFramesReckoned) {
    const size_t count = readFrames(&reader, frames.data(), kReaderFramesAtATime);
    if (count == 0)
      break;
    for (size_t i = 0; i < count; ++i)
      for (unsigned c = 0; c < channels; ++c) {
        const int sample = frames[i * channels + c];
        if (read + i > 0)
          steps += std::abs(sample - last[c]);
        last[c] = sample;
      }
    read += count;
  }
  const double meanStep = read > 1 ? steps / double((read - 1) * channels) : 0;
  const double perBlock = std::max(kLeastWorkABlock, std::log10(meanStep + 1) - kStepOfNoWork);
  return kWorkAFile + perBlock * double(layout.blockCount) * channels;
}

BatchForecast::~BatchForecast() {
  stopping = true;
  if (reckoner.joinable())
    reckoner.join();
}

void startBatchForecast(BatchForecast* forecast, const std::vector<std::string>& paths,
                        const std::vector<bool>& wanted, const SoundChanges& changes) {
  for (size_t k = 0; k < paths.size(); ++k)
    forecast->files.push_back(std::make_unique<FileForecast>());
  forecast->reckoner = std::thread(reckonFiles, forecast, paths, wanted, changes);
}
