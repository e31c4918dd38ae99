// The resampler in-process: its transform against the plain sum, its
// filters' bands, and its frames the same however the sound is fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/fourier_passes.h"
#include "codecs/fourier_transform.h"
#include "codecs/resampler.h"
#include "codecs/resampler_design.h"

namespace {

size_t bitReversed(size_t index, size_t size) {
  size_t reversed = 0;
  for (size_t bit = 1; bit < size; bit *= 2) {
    reversed = reversed * 2 + (index & 1);
    index /= 2;
  }
  return reversed;
}

TEST(FourierTransform, IsTheDiscreteTransformInBitReversedOrderAndBack) {
  // Even and odd powers of two: all passes of radix 4, or one of radix 2.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1, 1);
  for (size_t size : {4, 8, 16, 32, 64, 512, 2048}) {
    SCOPED_TRACE(size);
    std::vector<double> re(size), im(size);
    for (size_t i = 0; i < size; ++i) {
      re[i] = value(random);
      im[i] = value(random);
    }
    FourierTransform transform;
    planFourierTransform(size, &transform);
    std::vector<double> tr = re, ti = im;
    transformToScrambled(transform, tr.data(), ti.data());
    for (size_t k = 0; k < size; ++k) {
      double sumR = 0, sumI = 0;
      for (size_t n = 0; n < size; ++n) {
        const double angle = -2 * M_PI * double(k * n % size) / double(size);
        sumR += re[n] * std::cos(angle) - im[n] * std::sin(angle);
        sumI += re[n] * std::sin(angle) + im[n] * std::cos(angle);
      }
      ASSERT_NEAR(tr[bitReversed(k, size)], sumR, 1e-9 * size);
      ASSERT_NEAR(ti[bitReversed(k, size)], sumI, 1e-9 * size);
    }
    // Back, with the parts the other way round: size times the input.
    transformFromScrambled(transform, ti.data(), tr.data());
    for (size_t n = 0; n < size; ++n) {
      ASSERT_NEAR(tr[n] / size, re[n], 1e-12);
      ASSERT_NEAR(ti[n] / size, im[n], 1e-12);
    }
    // The AVX2 passes, where the processor has them, give the same bits.
    std::vector<double> vr = re, vi = im, br = re, bi = im;
    if (passesToScrambledAvx2(transform, vr.data(), vi.data())) {
      passesToScrambled(transform, br.data(), bi.data());
      EXPECT_TRUE(vr == br && vi == bi);
      ASSERT_TRUE(passesFromScrambledAvx2(transform, vi.data(), vr.data()));
      passesFromScrambled(transform, bi.data(), br.data());
      EXPECT_TRUE(vr == br && vi == bi);
    }
  }
}

// The gain of taps, spaced spacing samples apart from start, at f cycles a
// sample.
double gainOf(const std::vector<double>& taps, const std::vector<double>& at, double f) {
  double re = 0, im = 0;
  for (size_t k = 0; k < taps.size(); ++k) {
    re += taps[k] * std::cos(2 * M_PI * f * at[k]);
    im -= taps[k] * std::sin(2 * M_PI * f * at[k]);
  }
  return std::sqrt(re * re + im * im);
}

double decibels(double gain) { return 20 * std::log10(std::max(gain, 1e-30)); }

TEST(ResamplerDesign, BothStagesAreFlatTo95PercentAnd180DbDownPastTheEdge) {
  // Down and up, by whole and odd ratios, near and far apart.
  const struct {
    uint32_t from, to;
  } pairs[] = {{48000, 22050}, {44100, 22050}, {11025, 22050}, {48000, 44100},
               {22050, 48000}, {192000, 22050}, {16000, 1000},  {8000, 44100}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair.from) + " to " + std::to_string(pair.to));
    const ResamplerDesign design = designResampler(pair.from, pair.to);
    const double stageRate = double(pair.from) * design.upFactor;
    const double edge = std::min(pair.from, pair.to) / 2.0 / stageRate;
    const double pass = kResamplerPassband * edge;

    std::vector<double> sharp;
    sharpFilterTaps(design, &sharp);
    std::vector<double> at(sharp.size());
    for (size_t k = 0; k < sharp.size(); ++k)
      at[k] = double(k);
    double worstPass = 0, worstStop = -400;
    for (int i = 0; i <= 40; ++i)
      worstPass = std::max(worstPass,
                           std::fabs(decibels(gainOf(sharp, at, pass * i / 40) / design.upFactor)));
    // The stopband's highest lobes lie just past the edge.
    for (int i = 0; i <= 400; ++i) {
      const double f = edge + (0.5 - edge) * (i < 200 ? i / 4000.0 : (i - 200) / 200.0);
      worstStop = std::max(worstStop, decibels(gainOf(sharp, at, f) / design.upFactor));
    }
    EXPECT_LT(worstPass, 1e-6);
    EXPECT_LT(worstStop, -kResamplerStopbandDecibels);

    // The interpolation at 64 instants a sample: one filter, sampled
    // finely, whose images begin at the stage's rate less the edge.
    ResamplerDesign fine = design;
    fine.phases = 64;
    std::vector<double> taps(design.interpolationTaps), all, when;
    for (uint64_t phase = 0; phase < fine.phases; ++phase) {
      interpolationTapsAt(fine, phase, taps.data());
      for (unsigned k = 0; k < design.interpolationTaps; ++k) {
        all.push_back(taps[k] / double(fine.phases));
        when.push_back(double(phase) / double(fine.phases) + design.interpolationTaps / 2.0 - 1 - k);
      }
    }
    worstPass = 0;
    worstStop = -400;
    for (int i = 0; i <= 20; ++i)
      worstPass = std::max(worstPass, std::fabs(decibels(gainOf(all, when, pass * i / 20))));
    for (int i = 0; i <= 300; ++i)
      worstStop = std::max(worstStop, decibels(gainOf(all, when, 1 - edge + 2.0 * i / 300)));
    EXPECT_LT(worstPass, 1e-6);
    EXPECT_LT(worstStop, -kResamplerStopbandDecibels);
  }
}

TEST(ResamplerDesign, CountsTheFramesAsSoxDoes) {
  // sox rate -v gives the nearest whole number of frames.
  EXPECT_EQ(resampledFrameCount(1000, 48000, 22050), 459u);
  EXPECT_EQ(resampledFrameCount(1001, 48000, 22050), 460u);
  EXPECT_EQ(resampledFrameCount(1000, 48000, 44100), 919u);
  EXPECT_EQ(resampledFrameCount(999, 48000, 44100), 918u);
  EXPECT_EQ(resampledFrameCount(44100, 48000, 22050), 20258u);
  EXPECT_EQ(resampledFrameCount(999, 48000, 96000), 1998u);
}

std::vector<int16_t> resampled(const std::vector<int16_t>& frames, unsigned channels,
                               uint32_t from, uint32_t to, size_t fedAtATime,
                               uint64_t* clipped = nullptr) {
  Resampler resampler;
  startResampler(from, to, channels, frames.size() / channels, &resampler);
  std::vector<int16_t> out, taken(1000 * channels);
  const auto takeAll = [&] {
    while (size_t count = takeResampledFrames(&resampler, taken.data(), 1000))
      out.insert(out.end(), taken.begin(), taken.begin() + count * channels);
  };
  for (size_t at = 0; at < frames.size() / channels; at += fedAtATime) {
    const size_t count = std::min(fedAtATime, frames.size() / channels - at);
    feedResampler(&resampler, frames.data() + at * channels, count);
    takeAll();
  }
  endResamplerInput(&resampler);
  takeAll();
  if (clipped)
    *clipped = resampler.clippedSamples;
  return out;
}

TEST(Resampler, GivesTheSameFramesHoweverTheSoundIsFed) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(-20000, 20000);
  const struct {
    unsigned channels;
    uint32_t from, to;
  } cases[] = {{1, 48000, 22050}, {2, 44100, 22050}, {2, 11025, 22050}, {1, 96000, 2000},
               {2, 44100, 22051}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    std::vector<int16_t> frames(30000 * c.channels);
    for (int16_t& sample : frames)
      sample = static_cast<int16_t>(value(random));
    const std::vector<int16_t> whole = resampled(frames, c.channels, c.from, c.to, 30000);
    EXPECT_EQ(whole.size(), resampledFrameCount(30000, c.from, c.to) * c.channels);
    EXPECT_TRUE(resampled(frames, c.channels, c.from, c.to, 1) == whole);
    EXPECT_TRUE(resampled(frames, c.channels, c.from, c.to, 4093) == whole);
  }
}

TEST(Resampler, ClipsWhatRingsPastFullScaleAndCountsIt) {
  // A full-scale square wave rings past full scale at each edge: clipped,
  // never wrapped round to the other sign.
  std::vector<int16_t> square(22050);
  for (size_t i = 0; i < square.size(); ++i)
    square[i] = (i / 50) % 2 ? -32768 : 32767;
  uint64_t clipped = 0;
  const std::vector<int16_t> out = resampled(square, 1, 44100, 22050, 4096, &clipped);
  EXPECT_GT(clipped, 100u);
  for (size_t i = 100; i + 100 < out.size(); ++i) {
    // Within a plateau, far from its edges, the sound stays at its sign.
    const size_t at = 2 * i;
    if (at % 50 > 10 && at % 50 < 40) {
      ASSERT_EQ(out[i] > 0, square[at] > 0) << i;
    }
  }
  // A quiet sound clips nothing.
  std::vector<int16_t> quiet(square.size());
  for (size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = square[i] / 4;
  resampled(quiet, 1, 44100, 22050, 4096, &clipped);
  EXPECT_EQ(clipped, 0u);
}

}  // namespace
