// What each file of an --adpcm batch will take to encode, reckoned before
// its turn, so that the time left is told from the work that is left, not
// from the blocks alone: on game sounds the search's time a block differs
// twenty-fold from one sound to the next, and follows how far the sound
// moves from one sample to the next. A thread of its own reads each file
// once, in order, at the batch's start.
#ifndef QUORVEL_APP_BATCH_FORECAST_H_
#define QUORVEL_APP_BATCH_FORECAST_H_

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "transcode/sample_reader.h"

/// A file's work: 0 until it is reckoned.
struct FileForecast {
  std::atomic<double> work{0};
  std::atomic<bool> known{false};
};

/// The thread that reckons each file's work, and what it found; it stops
/// and ends with the object.
struct BatchForecast {
  std::vector<std::unique_ptr<FileForecast>> files;
  std::atomic<bool> stopping{false};
  std::thread reckoner;

  BatchForecast() = default;
  ~BatchForecast();
  BatchForecast(const BatchForecast&) = delete;
  BatchForecast& operator=(const BatchForecast&) = delete;
};

/// The work of encoding the game's blocks of the sound in wave, read with
/// changes: its blocks, each weighed by how far the sound moves between
/// samples (the first 2^20 frames of it). 0 where there is no sound.
double forecastWork(const ByteSource& in, const WaveFile& wave, const SoundChanges& changes);

/// Starts reckoning the files at paths whose wanted flag is true.
void startBatchForecast(BatchForecast* forecast, const std::vector<std::string>& paths,
                        const std::vector<bool>& wanted, const SoundChanges& changes);

#endif  // QUORVEL_APP_BATCH_FORECAST_H_
