#include "codecs/resampler.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames taken from a step before at a time.
const size_t kStepFramesAtATime = 4096;

size_t historyLength(const Resampler& r) { return r.design.sharpTaps - 1; }
size_t blockLength(const Resampler& r) { return r.transform.size - historyLength(r); }

// Filters one transform's worth: two lanes of history and a block, as the
// real and imaginary parts of one transform, since the filter is real.
// Appends each lane's block of output to its own.
void filterLanes(Resampler* r, const double* laneA, const double* laneB,
                 std::vector<double>* outA, std::vector<double>* outB) {
  const size_t size = r->transform.size;
  double* re = r->real.data();
  double* im = r->imaginary.data();
  std::copy_n(laneA, size, re);
  if (laneB)
    std::copy_n(laneB, size, im);
  else
    std::fill_n(im, size, 0.0);
  transformToScrambled(r->transform, re, im);
  const double* hr = r->filterReal.data();
  const double* hi = r->filterImaginary.data();
  for (size_t k = 0; k < size; ++k) {
    const double xr = re[k], xi = im[k];
    re[k] = xr * hr[k] - xi * hi[k];
    im[k] = xr * hi[k] + xi * hr[k];
  }
  transformFromScrambled(r->transform, im, re);
  // Past the history, the circular convolution is the true one.
  const size_t history = historyLength(*r);
  outA->insert(outA->end(), re + history, re + size);
  if (laneB)
    outB->insert(outB->end(), im + history, im + size);
}

// Runs the low-pass over every whole block that the input holds: two
// channels' blocks side by side, or one channel's two blocks in a row.
void filterWholeBlocks(Resampler* r) {
  const size_t history = historyLength(*r), block = blockLength(*r);
  if (r->channels == 2) {
    while (r->unfiltered[0].size() >= history + block) {
      filterLanes(r, r->unfiltered[0].data(), r->unfiltered[1].data(), &r->filtered[0],
                  &r->filtered[1]);
      for (unsigned c = 0; c < 2; ++c)
        r->unfiltered[c].erase(r->unfiltered[c].begin(), r->unfiltered[c].begin() + block);
    }
    return;
  }
  std::vector<double>& input = r->unfiltered[0];
  while (input.size() >= history + 2 * block) {
    filterLanes(r, input.data(), input.data() + block, &r->filtered[0], &r->filtered[0]);
    input.erase(input.begin(), input.begin() + 2 * block);
  }
}

// The filtered samples that the frame at sample (and a phase past it)
// weighs begin here, the low-pass's delay taken out.
int64_t firstWeighed(const Resampler& r, int64_t sample) {
  return sample + static_cast<int64_t>(historyLength(r) / 2) -
         static_cast<int64_t>(r.design.interpolationTaps / 2) + 1;
}

// The sum of taps times samples, width a multiple of 4, in four running
// sums side by side, added in a fixed order.
double weighedSum(const double* __restrict taps, const double* __restrict samples,
                  unsigned width) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (unsigned k = 0; k < width; k += 4) {
    s0 += taps[k] * samples[k];
    s1 += taps[k + 1] * samples[k + 1];
    s2 += taps[k + 2] * samples[k + 2];
    s3 += taps[k + 3] * samples[k + 3];
  }
  return (s0 + s2) + (s1 + s3);
}

// The nearest sample, halves away from zero.
int16_t clippedSample(double value, uint64_t* clipped) {
  if (value >= 32767.5) {
    ++*clipped;
    return 32767;
  }
  if (value <= -32768.5) {
    ++*clipped;
    return -32768;
  }
  return static_cast<int16_t>(value >= 0 ? int(value + 0.5) : -int(0.5 - value));
}

// Works out every output frame whose filtered samples are all there, and
// lets go of the filtered samples that no later frame weighs.
void interpolateReadyFrames(Resampler* r) {
  const unsigned width = r->design.interpolationTaps;
  const int64_t filteredEnd =
      r->filteredStart + static_cast<int64_t>(r->filtered[0].size());
  if (r->readyAt == r->ready.size()) {
    r->ready.clear();
    r->readyAt = 0;
  }
  const uint64_t wholeStep = r->design.step / r->design.phases;
  const uint64_t phaseStep = r->design.step % r->design.phases;
  while (r->framesMade < r->framesOut) {
    const int64_t first = firstWeighed(*r, r->nextSample);
    if (first + width > filteredEnd)
      break;
    const double* taps = nullptr;
    if (!r->phaseTable.empty()) {
      taps = r->phaseTable.data() + r->nextPhase * width;
    } else {
      interpolationTapsAt(r->design, r->nextPhase, r->taps.data());
      taps = r->taps.data();
    }
    for (unsigned c = 0; c < r->channels; ++c) {
      const double* samples = r->filtered[c].data() + (first - r->filteredStart);
      r->ready.push_back(clippedSample(weighedSum(taps, samples, width), &r->clippedSamples));
    }
    ++r->framesMade;
    r->nextSample += static_cast<int64_t>(wholeStep);
    r->nextPhase += phaseStep;
    if (r->nextPhase >= r->design.phases) {
      r->nextPhase -= r->design.phases;
      ++r->nextSample;
    }
  }
  const int64_t keepFrom = std::min(firstWeighed(*r, r->nextSample), filteredEnd);
  if (keepFrom > r->filteredStart) {
    for (unsigned c = 0; c < r->channels; ++c)
      r->filtered[c].erase(r->filtered[c].begin(),
                           r->filtered[c].begin() + (keepFrom - r->filteredStart));
    r->filteredStart = keepFrom;
  }
}

}  // namespace

void startResampler(uint32_t fromRate, uint32_t toRate, unsigned channels, uint64_t framesIn,
                    Resampler* r) {
  *r = Resampler();
  r->channels = channels;
  r->framesOut = resampledFrameCount(framesIn, fromRate, toRate);
  if (fromRate > uint64_t{kLargestResampledStep} * toRate) {
    const uint32_t between = 8 * toRate;
    r->before = std::make_unique<Resampler>();
    startResampler(fromRate, between, channels, framesIn, r->before.get());
    fromRate = between;
  }
  r->design = designResampler(fromRate, toRate);
  const size_t size = r->design.transformSize;
  planFourierTransform(size, &r->transform);
  std::vector<double> taps;
  sharpFilterTaps(r->design, &taps);
  r->filterReal.assign(size, 0.0);
  r->filterImaginary.assign(size, 0.0);
  for (size_t k = 0; k < taps.size(); ++k)
    r->filterReal[k] = taps[k] / double(size);
  transformToScrambled(r->transform, r->filterReal.data(), r->filterImaginary.data());
  r->real.resize(size);
  r->imaginary.resize(size);

  r->taps.assign(r->design.interpolationTaps, 0.0);
  if (r->design.phases <= kMostTabledPhases) {
    r->phaseTable.assign(r->design.phases * r->design.interpolationTaps, 0.0);
    for (uint64_t phase = 0; phase < r->design.phases; ++phase)
      interpolationTapsAt(r->design, phase,
                          r->phaseTable.data() + phase * r->design.interpolationTaps);
  }
  // Before the sound, silence: the history of the low-pass, and of the
  // interpolation.
  for (unsigned c = 0; c < channels; ++c) {
    r->unfiltered[c].assign(historyLength(*r), 0.0);
    r->filtered[c].assign(r->design.interpolationTaps, 0.0);
  }
  r->filteredStart = -static_cast<int64_t>(r->design.interpolationTaps);
}

namespace {

// The input at this step's rate, into its stages.
void feedStages(Resampler* r, const int16_t* frames, size_t count) {
  const unsigned up = r->design.upFactor;
  for (unsigned c = 0; c < r->channels; ++c) {
    std::vector<double>& input = r->unfiltered[c];
    const size_t at = input.size();
    input.resize(at + count * up, 0.0);
    for (size_t i = 0; i < count; ++i)
      input[at + i * up] = frames[i * r->channels + c];
  }
  filterWholeBlocks(r);
  interpolateReadyFrames(r);
}

// What the step before has ready, into this one's stages.
void feedFromStepBefore(Resampler* r) {
  std::vector<int16_t> frames(kStepFramesAtATime * r->channels);
  while (size_t count = takeResampledFrames(r->before.get(), frames.data(), kStepFramesAtATime))
    feedStages(r, frames.data(), count);
}

}  // namespace

void feedResampler(Resampler* r, const int16_t* frames, size_t count) {
  if (!r->before) {
    feedStages(r, frames, count);
    return;
  }
  feedResampler(r->before.get(), frames, count);
  feedFromStepBefore(r);
}

void endResamplerInput(Resampler* r) {
  if (r->before) {
    endResamplerInput(r->before.get());
    feedFromStepBefore(r);
  }
  r->inputEnded = true;
}

size_t takeResampledFrames(Resampler* r, int16_t* frames, size_t maxFrames) {
  // At the end, silence after the sound until the last frame is out.
  while (r->readyAt == r->ready.size() && r->inputEnded && r->framesMade < r->framesOut) {
    const size_t lanes = r->channels == 2 ? 1 : 2;
    for (unsigned c = 0; c < r->channels; ++c)
      r->unfiltered[c].resize(historyLength(*r) + lanes * blockLength(*r), 0.0);
    filterWholeBlocks(r);
    interpolateReadyFrames(r);
  }
  const size_t count =
      std::min(maxFrames, (r->ready.size() - r->readyAt) / r->channels);
  std::copy_n(r->ready.data() + r->readyAt, count * r->channels, frames);
  r->readyAt += count * r->channels;
  return count;
}
