#include "codecs/resampler_design.h"

#include <algorithm>
#include <cmath>

#include "codecs/portable_math.h"

namespace {

uint64_t greatestCommonDivisor(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Kaiser's estimates: the window's shape for a stopband so far down, and
// the length for a transition band so wide (a fraction of the rate). So
// deep, they fall up to 8 dB short (measured on long filters): the shape
// is aimed 5 dB past the stopband, and the length 10 dB past it.
double kaiserBeta() { return 0.1102 * (kResamplerStopbandDecibels + 5 - 8.7); }

double kaiserLength(double transition) {
  return (kResamplerStopbandDecibels + 10 - 7.95) / (14.357 * transition) + 1;
}

// The modified Bessel function I0, by its series.
double besselI0(double x) {
  const double quarterSquare = x * x / 4;
  double sum = 1, term = 1;
  for (int k = 1; k < 500 && term > sum * 1e-18; ++k) {
    term *= quarterSquare / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

// A low-pass of cutoff cycles a sample, Kaiser-windowed over
// (-halfWidth, halfWidth), at t samples from its middle.
double windowedSinc(double t, double cutoff, double halfWidth, double beta) {
  const double along = t / halfWidth;
  if (!(along > -1 && along < 1))
    return 0;
  const double window = besselI0(beta * std::sqrt(1 - along * along)) / besselI0(beta);
  const double u = 2 * cutoff * t;
  const double sinc = u == 0 ? 1 : portableSin(kPortablePi * u) / (kPortablePi * u);
  return 2 * cutoff * sinc * window;
}

}  // namespace

ResamplerDesign designResampler(uint32_t fromRate, uint32_t toRate) {
  ResamplerDesign design;
  design.fromRate = fromRate;
  design.toRate = toRate;
  const double edge = std::min(fromRate, toRate) / 2.0;
  const double passband = kResamplerPassband * edge;
  // The interpolation is short where the first stage's rate is at least
  // four times the edge.
  design.upFactor = fromRate >= 4 * edge ? 1 : 2;
  const double stageRate = double(fromRate) * design.upFactor;

  const uint64_t stageHertz = uint64_t{fromRate} * design.upFactor;
  const uint64_t common = greatestCommonDivisor(stageHertz, toRate);
  design.phases = toRate / common;
  design.step = stageHertz / common;
  if (design.phases == 1 && design.step >= 2 && (design.step & (design.step - 1)) == 0)
    design.decimation = static_cast<unsigned>(design.step);

  const double sharpTransition = (edge - passband) / stageRate;
  design.sharpTaps = static_cast<size_t>(std::ceil(kaiserLength(sharpTransition)));
  // Of a length 1 more than a multiple of twice the decimation, the delay
  // and each block's start fall on samples that are kept.
  const size_t multiple = 2 * design.decimation;
  design.sharpTaps = (design.sharpTaps + multiple - 2) / multiple * multiple + 1;
  design.sharpCutoff = (passband + edge) / 2 / stageRate;
  // The transform length that costs least a sample: each transform gives
  // its length less the filter's. Past 32768 points the gain is nothing,
  // and the memory a file's reading holds grows.
  double leastCost = 0;
  unsigned bits = 8;
  for (size_t size = 256; design.transformSize == 0 || size <= (size_t{1} << 15);
       size *= 2, ++bits) {
    if (size < 2 * design.sharpTaps || size < 4 * design.decimation)
      continue;
    const double cost = double(size) * bits / double(size - design.sharpTaps + 1);
    if (design.transformSize == 0 || cost < leastCost) {
      design.transformSize = size;
      leastCost = cost;
    }
  }

  // What the first stage leaves lies below edge; its images begin at
  // stageRate - edge.
  const double imageEdge = stageRate - edge;
  const double interpolationTransition = (imageEdge - passband) / stageRate;
  design.interpolationTaps =
      static_cast<unsigned>(std::ceil(kaiserLength(interpolationTransition) / 4)) * 4;
  design.interpolationCutoff = (passband + imageEdge) / 2 / stageRate;
  design.step /= design.decimation;
  return design;
}

void sharpFilterTaps(const ResamplerDesign& design, std::vector<double>* taps) {
  taps->resize(design.sharpTaps);
  const double middle = double(design.sharpTaps - 1) / 2;
  const double beta = kaiserBeta();
  for (size_t k = 0; k < design.sharpTaps; ++k)
    (*taps)[k] = design.upFactor *
                 windowedSinc(double(k) - middle, design.sharpCutoff, middle + 1, beta);
}

void interpolationTapsAt(const ResamplerDesign& design, uint64_t phase, double* taps) {
  interpolationTapsPast(design, double(phase) / double(design.phases), taps);
}

void interpolationTapsPast(const ResamplerDesign& design, double past, double* taps) {
  const double halfWidth = design.interpolationTaps / 2.0;
  const double beta = kaiserBeta();
  for (unsigned k = 0; k < design.interpolationTaps; ++k)
    taps[k] = windowedSinc(past + (halfWidth - 1 - k), design.interpolationCutoff, halfWidth,
                           beta);
}

uint64_t resampledFrameCount(uint64_t frames, uint32_t fromRate, uint32_t toRate) {
  return (2 * frames * toRate + fromRate) / (2 * uint64_t{fromRate});
}
