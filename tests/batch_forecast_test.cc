// The work a batch reckons for each file before its turn, in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "app/batch_forecast.h"
#include "base/byte_source.h"
#include "formats/wave_file.h"
#include "tests/wave_fixtures.h"

namespace {

// Ten seconds of 16-bit mono at 22050 Hz, each sample made by sample(i).
template <typename Sample>
double workOfSound(Sample sample, const SoundChanges& changes = SoundChanges()) {
  std::string bytes;
  for (int i = 0; i < 220500; ++i) {
    const int16_t value = static_cast<int16_t>(sample(i));
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  }
  const std::string file = canonicalPcm(1, 22050, 16, bytes);
  const ByteSource in = memoryBytes(file.data(), file.size());
  WaveFile wave;
  EXPECT_FALSE(readWaveFile(in, &wave));
  return forecastWork(in, wave, changes);
}

TEST(BatchForecast, WeighsASoundByHowFarItMovesFromOneSampleToTheNext) {
  // The search takes longest over noise, less over a tone, least where
  // the sound hardly moves: the work goes the same way.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> noise(-20000, 20000);
  const double noisy = workOfSound([&](int) { return noise(random); });
  const double tone = workOfSound([](int i) { return 12000 * std::sin(i * 0.05); });
  const double still = workOfSound([](int) { return 100; });
  EXPECT_GT(noisy, 1.5 * tone);
  EXPECT_GT(tone, 1.5 * still);
  EXPECT_GT(still, 0);
  // At half the rate, half the blocks.
  SoundChanges half;
  half.rate = 11025;
  const double halfTone =
      workOfSound([](int i) { return 12000 * std::sin(i * 0.05); }, half);
  EXPECT_LT(halfTone, 0.75 * tone);
}

}  // namespace
