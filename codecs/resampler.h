// Changes the sample rate of a sound of one or two channels, a stretch at
// a time, with the filters of resampler_design.h: samples go in as they
// are read and come out as they are ready, and nothing holds the whole
// sound. The same arithmetic in every build, in doubles, rounded to the
// nearest 16-bit sample at the end; what the filters' ringing pushes past
// full scale is clipped there, and counted.
#ifndef QUORVEL_CODECS_RESAMPLER_H_
#define QUORVEL_CODECS_RESAMPLER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/fourier_transform.h"
#include "codecs/resampler_design.h"

/// Where a resampling stands.
struct Resampler {
  /// Of a rate more than kLargestResampledStep times the output's: the
  /// resampling to an intermediate rate that this one takes its input from.
  std::unique_ptr<Resampler> before;
  ResamplerDesign design;
  unsigned channels = 1;
  FourierTransform transform;
  FourierTransform transformIn;    ///< Of the input: shorter by the upFactor.
  FourierTransform transformBack;  ///< Shorter by the decimation.
  /// The sharp low-pass's transform, divided by its length, in
  /// bit-reversed order as the blocks' transforms come.
  std::vector<double> filterReal, filterImaginary;
  /// The interpolation's taps, a row a phase; where there are too many
  /// phases to hold, rows kInterpolatedRows to a sample apart (and one
  /// more on each side), between which each output's are worked out in
  /// taps.
  std::vector<double> phaseTable, rowTable, taps;
  /// Of each channel: the input not yet filtered, its share of the
  /// filter's length less one of history first (without the zeros that
  /// the first stage puts between its samples)...
  std::vector<double> unfiltered[2];
  /// ... and what the low-pass gave, at the first stage's rate (every
  /// decimation-th), from the sample numbered filteredStart on.
  std::vector<double> filtered[2];
  int64_t filteredStart = 0;
  std::vector<double> real, imaginary;
  uint64_t framesOut = 0;   ///< The frames the whole sound becomes.
  uint64_t framesMade = 0;  ///< The frames worked out so far.
  /// The next frame's instant: just past this first-stage sample, by
  /// nextPhase / phases of a sample.
  int64_t nextSample = 0;
  uint64_t nextPhase = 0;
  bool inputEnded = false;
  std::vector<int16_t> ready;  ///< Frames worked out, not yet taken,
  std::vector<uint8_t> readyClipped;  ///< ... and 1 for each sample clipped.
  size_t readyAt = 0;
  /// Of the samples taken so far, those clipped at full scale here.
  uint64_t clippedSamples = 0;
};

/// Starts resampling a sound of framesIn frames of channels (1 or 2) from
/// fromRate to toRate, two different rates that designResampler takes.
void startResampler(uint32_t fromRate, uint32_t toRate, unsigned channels, uint64_t framesIn,
                    Resampler* resampler);

/// Takes count more interleaved frames of the input.
void feedResampler(Resampler* resampler, const int16_t* frames, size_t count);

/// Says that the input is all in: the rest of the output follows.
void endResamplerInput(Resampler* resampler);

/// Puts up to maxFrames frames of output into frames; returns how many, 0
/// when none is ready (more input is needed, or the output is all out).
size_t takeResampledFrames(Resampler* resampler, int16_t* frames, size_t maxFrames);

/// The samples clipped at full scale, in the steps before too, of what was
/// taken so far: a stretch of the output counts its own alone.
uint64_t clippedSamplesTaken(const Resampler& resampler);

#endif  // QUORVEL_CODECS_RESAMPLER_H_
