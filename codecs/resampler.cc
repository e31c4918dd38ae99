#include "codecs/resampler.h"

#include <algorithm>

namespace {

// Frames taken from a step before at a time.
const size_t kStepFramesAtATime = 4096;

// The low-pass's history and block, in samples of the first stage...
size_t historyLength(const Resampler& r) { return r.design.sharpTaps - 1; }
size_t blockLength(const Resampler& r) { return r.transform.size - historyLength(r); }
// ... and in the input's, of which the stage has upFactor times as many.
size_t inputHistory(const Resampler& r) { return historyLength(r) / r.design.upFactor; }
size_t inputBlock(const Resampler& r) { return blockLength(r) / r.design.upFactor; }

// Filters one transform's worth: two lanes of history and a block, as the
// real and imaginary parts of one transform, since the filter is real.
// Appends each lane's block of output to its own.
void filterLanes(Resampler* r, const double* laneA, const double* laneB,
                 std::vector<double>* outA, std::vector<double>* outB) {
  const size_t size = r->transform.size;
  const size_t inputSize = r->transformIn.size;
  double* re = r->real.data();
  double* im = r->imaginary.data();
  std::copy_n(laneA, inputSize, re);
  if (laneB)
    std::copy_n(laneB, inputSize, im);
  else
    std::fill_n(im, inputSize, 0.0);
  transformToScrambled(r->transformIn, re, im);
  // The input with a zero after each sample has the spectrum of the input
  // alone twice over: in bit-reversed order, each bin twice in a row.
  if (r->design.upFactor == 2) {
    for (size_t k = inputSize; k-- > 0;) {
      re[2 * k] = re[2 * k + 1] = re[k];
      im[2 * k] = im[2 * k + 1] = im[k];
    }
  }
  const double* hr = r->filterReal.data();
  const double* hi = r->filterImaginary.data();
  for (size_t k = 0; k < size; ++k) {
    const double xr = re[k], xi = im[k];
    re[k] = xr * hr[k] - xi * hi[k];
    im[k] = xr * hi[k] + xi * hr[k];
  }
  // Every decimation-th sample of the transform back is that of the
  // spectrum folded as many times, shorter by as much: in bit-reversed
  // order, the bins that fold together stand side by side.
  const size_t decimation = r->design.decimation;
  const size_t kept = size / decimation;
  if (decimation > 1) {
    for (size_t k = 0; k < kept; ++k) {
      double sumR = 0, sumI = 0;
      for (size_t m = 0; m < decimation; ++m) {
        sumR += re[k * decimation + m];
        sumI += im[k * decimation + m];
      }
      re[k] = sumR;
      im[k] = sumI;
    }
  }
  transformFromScrambled(r->transformBack, im, re);
  // Past the history, the circular convolution is the true one.
  const size_t history = historyLength(*r) / decimation;
  outA->insert(outA->end(), re + history, re + kept);
  if (laneB)
    outB->insert(outB->end(), im + history, im + kept);
}

// Runs the low-pass over every whole block that the input holds: two
// channels' blocks side by side, or one channel's two blocks in a row.
void filterWholeBlocks(Resampler* r) {
  const size_t history = inputHistory(*r), block = inputBlock(*r);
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
  return sample + static_cast<int64_t>(historyLength(r) / 2 / r.design.decimation) -
         static_cast<int64_t>(r.design.interpolationTaps / 2) + 1;
}

// The sum of taps times samples, width a multiple of 4, in four running
// sums side by side, added in a fixed order.
double weighedSum(const double* __restrict taps, const double* __restrict samples,
                  size_t width) {
  double sums[4] = {0, 0, 0, 0};
  for (size_t k = 0; k < width; k += 4)
    for (size_t lane = 0; lane < 4; ++lane)
      sums[lane] += taps[k + lane] * samples[k + lane];
  return (sums[0] + sums[2]) + (sums[1] + sums[3]);
}

// The taps at phase, by the cubic through the four rows of the row table
// around it.
void tapsBetweenRows(const Resampler& r, uint64_t phase, double* taps) {
  const size_t width = r.design.interpolationTaps;
  const double along = double(phase) / double(r.design.phases) * kInterpolatedRows;
  const size_t row = static_cast<size_t>(along);
  const double t = along - double(row);
  const double weights[4] = {-t * (t - 1) * (t - 2) / 6, (t + 1) * (t - 1) * (t - 2) / 2,
                             -(t + 1) * t * (t - 2) / 2, (t + 1) * t * (t - 1) / 6};
  // Row i of the table is at (i - 1) / kInterpolatedRows.
  const double* rows = r.rowTable.data() + row * width;
  for (size_t k = 0; k < width; ++k)
    taps[k] = ((weights[0] * rows[k] + weights[1] * rows[width + k]) +
               weights[2] * rows[2 * width + k]) + weights[3] * rows[3 * width + k];
}

// The nearest sample, halves up; without branches, since the sign of a
// sound's samples is no pattern to predict. *clipped is 1 where it was
// past full scale, else 0.
int16_t clippedSample(double value, uint8_t* clipped) {
  const double up = value + 0.5;
  *clipped = up >= 32768.0 || up < -32768.0;
  const double limited = std::min(std::max(up, -32768.0), 32767.0);
  const int truncated = static_cast<int>(limited);
  return static_cast<int16_t>(truncated - (static_cast<double>(truncated) > limited));
}

// Works out every output frame whose filtered samples are all there, and
// lets go of the filtered samples that no later frame weighs.
void interpolateReadyFrames(Resampler* r) {
  const size_t width = r->design.interpolationTaps;
  const unsigned channels = r->channels;
  const uint64_t phases = r->design.phases;
  const int64_t filteredEnd =
      r->filteredStart + static_cast<int64_t>(r->filtered[0].size());
  if (r->readyAt == r->ready.size()) {
    r->ready.clear();
    r->readyClipped.clear();
    r->readyAt = 0;
  }
  const uint64_t wholeStep = r->design.step / phases;
  const uint64_t phaseStep = r->design.step % phases;
  int64_t sample = r->nextSample;
  uint64_t phase = r->nextPhase;
  // Room for every frame that the filtered samples can make.
  const int64_t firstSpare = filteredEnd - firstWeighed(*r, sample) - static_cast<int64_t>(width);
  if (firstSpare < 0)
    return;
  const uint64_t most = std::min<uint64_t>(
      r->framesOut - r->framesMade,
      (static_cast<uint64_t>(firstSpare) + 1) * phases / r->design.step + 1);
  const size_t readyBefore = r->ready.size();
  r->ready.resize(readyBefore + most * channels);
  r->readyClipped.resize(r->ready.size());
  int16_t* out = r->ready.data() + readyBefore;
  uint8_t* clipped = r->readyClipped.data() + readyBefore;
  const double* filtered[2] = {r->filtered[0].data(), r->filtered[1].data()};
  uint64_t made = 0;
  while (made < most) {
    const int64_t first = firstWeighed(*r, sample);
    if (first + static_cast<int64_t>(width) > filteredEnd)
      break;
    const size_t offset = static_cast<size_t>(first - r->filteredStart);
    if (phases == 1) {
      // Every output instant is one of the low-pass's own samples.
      for (unsigned c = 0; c < channels; ++c)
        *out++ = clippedSample(filtered[c][offset + width / 2 - 1], clipped++);
    } else {
      const double* taps = nullptr;
      if (!r->phaseTable.empty()) {
        taps = r->phaseTable.data() + phase * width;
      } else {
        tapsBetweenRows(*r, phase, r->taps.data());
        taps = r->taps.data();
      }
      for (unsigned c = 0; c < channels; ++c)
        *out++ = clippedSample(weighedSum(taps, filtered[c] + offset, width), clipped++);
    }
    ++made;
    sample += static_cast<int64_t>(wholeStep);
    phase += phaseStep;
    if (phase >= phases) {
      phase -= phases;
      ++sample;
    }
  }
  r->ready.resize(readyBefore + made * channels);
  r->readyClipped.resize(r->ready.size());
  r->nextSample = sample;
  r->nextPhase = phase;
  r->framesMade += made;
  const int64_t keepFrom = std::min(firstWeighed(*r, sample), filteredEnd);
  if (keepFrom > r->filteredStart) {
    for (unsigned c = 0; c < channels; ++c)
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
  planFourierTransform(size / r->design.upFactor, &r->transformIn);
  planFourierTransform(size / r->design.decimation, &r->transformBack);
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
  const size_t width = r->design.interpolationTaps;
  if (r->design.phases <= kMostTabledPhases) {
    r->phaseTable.assign(r->design.phases * width, 0.0);
    for (uint64_t phase = 0; phase < r->design.phases; ++phase)
      interpolationTapsAt(r->design, phase, r->phaseTable.data() + phase * width);
  } else {
    r->rowTable.assign((kInterpolatedRows + 3) * width, 0.0);
    for (unsigned row = 0; row < kInterpolatedRows + 3; ++row)
      interpolationTapsPast(r->design, (double(row) - 1) / kInterpolatedRows,
                            r->rowTable.data() + row * width);
  }
  // Before the sound, silence: the history of the low-pass, and of the
  // interpolation.
  for (unsigned c = 0; c < channels; ++c) {
    r->unfiltered[c].assign(inputHistory(*r), 0.0);
    r->filtered[c].assign(r->design.interpolationTaps, 0.0);
  }
  r->filteredStart = -static_cast<int64_t>(r->design.interpolationTaps);
}

namespace {

// The input at this step's rate, into its stages.
void feedStages(Resampler* r, const int16_t* frames, size_t count) {
  for (unsigned c = 0; c < r->channels; ++c) {
    std::vector<double>& input = r->unfiltered[c];
    const size_t at = input.size();
    input.resize(at + count);
    for (size_t i = 0; i < count; ++i)
      input[at + i] = frames[i * r->channels + c];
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
      r->unfiltered[c].resize(inputHistory(*r) + lanes * inputBlock(*r), 0.0);
    filterWholeBlocks(r);
    interpolateReadyFrames(r);
  }
  const size_t count =
      std::min(maxFrames, (r->ready.size() - r->readyAt) / r->channels);
  std::copy_n(r->ready.data() + r->readyAt, count * r->channels, frames);
  for (size_t i = 0; i < count * r->channels; ++i)
    r->clippedSamples += r->readyClipped[r->readyAt + i];
  r->readyAt += count * r->channels;
  return count;
}

uint64_t clippedSamplesTaken(const Resampler& r) {
  return r.clippedSamples + (r.before ? clippedSamplesTaken(*r.before) : 0);
}
