// The resampler's filters, all designed here: what they pass, what they
// stop, and how long they are.
//
// A sound goes from one rate to another in two stages. The first is a
// sharp low-pass at the input's rate (twice it where the input is less
// than twice the output's rate, or where the output is higher), run as a
// convolution by Fourier transforms: flat to 95 % of the lower rate's
// Nyquist frequency, 180 dB down from that frequency on. What it leaves
// sits far below the stage's own Nyquist frequency, so the second stage, a
// polyphase interpolation at the exact output instants, needs a wide
// transition band alone and some twenty taps an output sample (none where
// the output's instants are all the first stage's own samples, as from
// 44100 to 22050 Hz, or from 11025 to 22050). Both are
// Kaiser-windowed sinc filters of linear phase; their delays are taken
// out, so that each output sample falls at its own instant of the input.
#ifndef QUORVEL_CODECS_RESAMPLER_DESIGN_H_
#define QUORVEL_CODECS_RESAMPLER_DESIGN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// The part of the lower rate's Nyquist frequency that is passed flat.
const double kResamplerPassband = 0.95;
/// How far down each stage's stopband lies, in decibels.
const double kResamplerStopbandDecibels = 180.0;
/// The rates that --rate takes, in hertz.
const uint32_t kLowestResampledRate = 1000;
const uint32_t kHighestResampledRate = 192000;
/// A sound at more than this many times the output's rate is taken down
/// in steps (to eight times the output's rate, and so on), so that the
/// sharp low-pass, as long as the rates are apart, stays short.
const uint32_t kLargestResampledStep = 16;
/// Up to this many phases, the interpolation's taps are held in a table, a
/// row a phase: every pair of the usual rates has a few hundred at most.
/// Past it, each output sample's taps are interpolated (cubically) between
/// rows kInterpolatedRows to a sample apart, which is within 1e-12 of them.
const uint64_t kMostTabledPhases = 4096;
const unsigned kInterpolatedRows = 1024;

/// The two stages' filters, for one pair of rates.
struct ResamplerDesign {
  uint32_t fromRate = 0, toRate = 0;
  /// The first stage runs at fromRate times this: 1 or 2.
  unsigned upFactor = 1;
  /// The sharp low-pass: its length (odd), cutoff in cycles a sample of the
  /// first stage, and the transform length it is run at.
  size_t sharpTaps = 0;
  double sharpCutoff = 0;
  size_t transformSize = 0;
  /// Where every output instant is a sample of the low-pass, step apart,
  /// and step a power of two: step, and the low-pass works out those
  /// samples alone (its transform back is the shorter by as much). Else 1.
  unsigned decimation = 1;
  /// The interpolation: taps an output sample (a multiple of 4, for the
  /// sums side by side), its cutoff in cycles
  /// a sample of the first stage, and the output instants as multiples of
  /// 1 / phases of the first stage's samples kept (every decimation-th),
  /// step apart.
  unsigned interpolationTaps = 0;
  double interpolationCutoff = 0;
  uint64_t phases = 0, step = 0;
};

/// The filters for fromRate to toRate, two different rates, fromRate at
/// most kLargestResampledStep times toRate.
ResamplerDesign designResampler(uint32_t fromRate, uint32_t toRate);

/// The sharp low-pass's taps, with the gain that the first stage's zeros
/// between samples take away where upFactor is 2.
void sharpFilterTaps(const ResamplerDesign& design, std::vector<double>* taps);

/// The interpolation's interpolationTaps taps for an output instant that
/// lies past (phase / phases, for the table) of a sample past a sample of
/// the first stage: tap k weighs the sample interpolationTaps / 2 - 1 - k
/// before that one.
void interpolationTapsPast(const ResamplerDesign& design, double past, double* taps);
void interpolationTapsAt(const ResamplerDesign& design, uint64_t phase, double* taps);

/// The frames that frames at fromRate become at toRate: the nearest whole
/// number, as sox gives.
uint64_t resampledFrameCount(uint64_t frames, uint32_t fromRate, uint32_t toRate);

#endif  // QUORVEL_CODECS_RESAMPLER_DESIGN_H_
