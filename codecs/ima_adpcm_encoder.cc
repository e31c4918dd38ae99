#include "codecs/ima_adpcm_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_lookahead.h"

namespace {

// The weights (in sixteenths, see imaSampleError) that a block is searched
// with, in turn, until ffmpeg's decoder hears little enough more than the
// reference; each costs the game's sound a little, so they climb slowly
// (measured: docs/adpcm-encoder.md).
constexpr unsigned kMultiplyingWeights[] = {8,  12, 16, 24, 32,
                                            48, 64, 96, kImaLargestMultiplyingWeight};

constexpr bool climbsToTheLargestWeight() {
  unsigned last = 0;
  for (unsigned weight : kMultiplyingWeights) {
    if (weight <= last || weight > kImaLargestMultiplyingWeight)
      return false;
    last = weight;
  }
  return last == kImaLargestMultiplyingWeight;
}
static_assert(climbsToTheLargestWeight(),
              "the weights ascend, and the last is the largest that the errors' bits hold");

static_assert(imaDeeperLookahead().depth <= kImaLookaheadDepth &&
                  imaDeeperLookahead().branchingDepth <= imaDeeperLookahead().depth,
              "the second look-ahead fits the paths' memory");
static_assert(imaWiderLookahead().depth <= kImaLookaheadDepth &&
                  imaWiderLookahead().branchingDepth <= imaWiderLookahead().depth,
              "the third look-ahead fits the paths' memory");

// True when the count samples after the first all equal it: nibble 0 at
// step index 0 then decodes every one exactly, under both decoders, with
// no search at all (digital silence, a held value).
bool holdsOneValue(const ImaChannelSamples& channel) {
  for (size_t t = 0; t < channel.count; ++t)
    if (imaTargetOf(channel, t) != channel.frames[0])
      return false;
  return true;
}

int largestSwing(const ImaChannelSamples& channel) {
  int swing = 0, last = channel.frames[0];
  for (size_t t = 0; t < channel.count; ++t) {
    const int sample = imaTargetOf(channel, t);
    swing = std::max(swing, std::abs(sample - last));
    last = sample;
  }
  return swing;
}

size_t samplesAtRails(const ImaChannelSamples& channel) {
  size_t atRails = 0;
  for (size_t t = 0; t < channel.count; ++t)
    if (std::abs(imaTargetOf(channel, t)) >= kImaRailLevel)
      ++atRails;
  return atRails;
}

// True when the changes from one sample to the next carry more than
// tenths tenths of the samples' energy (see ImaSearchSettings).
bool soundsLikeNoise(const ImaChannelSamples& channel, unsigned tenths) {
  uint64_t energy = 0, changes = 0;
  int last = channel.frames[0];
  for (size_t t = 0; t < channel.count; ++t) {
    const int64_t sample = imaTargetOf(channel, t), change = sample - last;
    energy += static_cast<uint64_t>(sample * sample);
    changes += static_cast<uint64_t>(change * change);
    last = static_cast<int>(sample);
  }
  return changes * 10 > energy * tenths;
}

bool withinMultiplyingLoss(const ImaPathErrors& errors) {
  return errors.multiplying * 100 <= errors.reference * kImaMostMultiplyingLoss;
}

// True when a path with errors is to be chosen over a path with other:
// within the loss first, then the least miss that counts, the reference's
// where both are within it, otherwise the multiplying decoder's.
bool isBetter(const ImaPathErrors& errors, const ImaPathErrors& other) {
  const bool within = withinMultiplyingLoss(errors);
  if (within != withinMultiplyingLoss(other))
    return within;
  return within ? errors.reference < other.reference : errors.multiplying < other.multiplying;
}

// The path chosen so far for one channel.
struct ChosenPath {
  bool any = false;
  int startIndex = 0;
  ImaPathErrors errors;
};

void consider(const ImaChannelSamples& channel, int startIndex, const std::vector<uint8_t>& nibbles,
              ImaEncoderWorkspace* workspace, ChosenPath* chosen) {
  const ImaPathErrors errors = imaPathErrors(channel, startIndex, nibbles.data());
  if (chosen->any && !isBetter(errors, chosen->errors))
    return;
  chosen->any = true;
  chosen->startIndex = startIndex;
  chosen->errors = errors;
  std::copy(nibbles.begin(), nibbles.end(), workspace->chosenNibbles.begin());
}

// Puts one channel's nibbles into workspace->chosenNibbles and returns the
// step index to start from.
int encodeChannel(const ImaChannelSamples& channel, ImaEncoderWorkspace* workspace) {
  workspace->chosenNibbles.assign(channel.count, 0);
  if (holdsOneValue(channel))
    return 0;
  workspace->guideNibbles.resize(channel.count);
  workspace->searchNibbles.resize(channel.count);
  const ImaSearchSettings& settings = workspace->settings;
  const int swing = largestSwing(channel);
  const bool swings =
      swing >= settings.lookaheadSwing &&
      samplesAtRails(channel) * std::max<size_t>(1, settings.lookaheadRailsShare) <= channel.count;
  const bool noise = soundsLikeNoise(channel, settings.noiseChangeTenths);
  const bool quiet = swing <= settings.quietSwing;
  size_t width = settings.trellisWidth;
  if (noise)
    width = std::min(width, settings.noiseTrellisWidth);
  if (swing < settings.lookaheadSwing)
    width = std::min(width, settings.steadyTrellisWidth);
  if (quiet)
    width = std::min(width, settings.quietTrellisWidth);
  ChosenPath chosen;
  // The look-aheads run once, at the first weight, and their paths guide
  // the trellis at every weight: a block that climbs the weights would
  // otherwise spend its budget of tries again at each (docs/adpcm-encoder.md).
  ImaTrellisGuide guides[kImaTrellisMostGuides];
  size_t guideCount = 0;
  // The third look-ahead's start, where it ran.
  int thirdStart = -1;
  if (swings) {
    uint64_t unspent = 0;
    guides[0].startIndex = searchImaLookahead(channel, kMultiplyingWeights[0], settings.lookahead,
                                              workspace->guideNibbles.data(), &unspent);
    guides[0].nibbles = workspace->guideNibbles.data();
    guideCount = 1;
    // The second spends what the first left, and runs only where that is
    // much: a block where every path misses by much (spikes) spends the
    // first's budget, and a second search there would double its time.
    const uint64_t budget = settings.lookahead.triesPerSample * channel.count;
    if (!noise && swing >= settings.secondLookaheadSwing &&
        unspent * 100 >= budget * settings.secondLookaheadUnspentPercent) {
      ImaLookaheadSettings second = settings.secondLookahead;
      second.triesPerSample = unspent / channel.count;
      workspace->secondGuideNibbles.resize(channel.count);
      guides[1].startIndex = searchImaLookahead(channel, kMultiplyingWeights[0], second,
                                                workspace->secondGuideNibbles.data());
      guides[1].nibbles = workspace->secondGuideNibbles.data();
      guideCount = 2;
      if (settings.thirdLookaheadRuns) {
        ImaLookaheadSettings third = settings.thirdLookahead;
        third.triesPerSample = unspent / channel.count;
        workspace->thirdNibbles.resize(channel.count);
        thirdStart = searchImaLookahead(channel, kMultiplyingWeights[0], third,
                                        workspace->thirdNibbles.data());
      }
    }
  }
  const size_t weights = sizeof kMultiplyingWeights / sizeof kMultiplyingWeights[0];
  int previousStart = -1;
  for (size_t k = 0; k < weights; ++k) {
    if (quiet && k == 1)
      while (k + 1 < weights && kMultiplyingWeights[k] < settings.quietSecondWeight)
        ++k;
    const unsigned weight = kMultiplyingWeights[k];
    const int otherSideReach =
        quiet && k == 0 ? settings.quietFirstOtherSideReach : kImaTrellisOtherSideReach;
    const int startIndex =
        searchImaTrellis(channel, weight, width, guides, guideCount, &workspace->trellis,
                         workspace->searchNibbles.data(), otherSideReach);
    // A weight that finds the very path of the weight before has not
    // moved the search, and the next weight finds it once more (on the
    // quiet tails of a plucked chord, every time): that one is skipped,
    // but never the last.
    if (startIndex == previousStart && workspace->searchNibbles == workspace->previousNibbles &&
        k + 2 < weights)
      ++k;
    previousStart = startIndex;
    workspace->previousNibbles = workspace->searchNibbles;
    consider(channel, startIndex, workspace->searchNibbles, workspace, &chosen);
    // The trellis has no more error than its guides where both count
    // alike; the game's decoder alone may still prefer a guide's path, and
    // the third look-ahead's, which the trellis does not keep, may be the
    // closer.
    if (k == 0) {
      if (guideCount > 0)
        consider(channel, guides[0].startIndex, workspace->guideNibbles, workspace, &chosen);
      if (guideCount > 1)
        consider(channel, guides[1].startIndex, workspace->secondGuideNibbles, workspace,
                 &chosen);
      if (thirdStart >= 0)
        consider(channel, thirdStart, workspace->thirdNibbles, workspace, &chosen);
    }
    if (withinMultiplyingLoss(chosen.errors))
      break;
  }
  return chosen.startIndex;
}

}  // namespace

void encodeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace,
                    unsigned char* block) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  const size_t header = kImaBlockHeaderBytes * channels;
  // The header's sample is exact; the search counts the rest.
  const size_t soundSamples = soundFrames > 0 ? std::min(soundFrames, samples) - 1 : 0;
  for (unsigned channel = 0; channel < channels; ++channel) {
    ImaChannelSamples samplesOfChannel;
    samplesOfChannel.frames = frames + channel;
    samplesOfChannel.stride = channels;
    samplesOfChannel.count = samples - 1;
    samplesOfChannel.soundSamples = soundSamples;
    const int startIndex = encodeChannel(samplesOfChannel, workspace);
    unsigned char* head = block + kImaBlockHeaderBytes * channel;
    writeLittleEndian16(head, static_cast<uint16_t>(frames[channel]));
    head[2] = static_cast<unsigned char>(startIndex);
    head[3] = 0;
    const std::vector<uint8_t>& nibbles = workspace->chosenNibbles;
    for (size_t group = 0; group * 8 < samples - 1; ++group) {
      unsigned char* bytes = block + header + (group * channels + channel) * 4;
      // Groups past the sound hold zeros: a short last block that leaves
      // them out (as --wav writes it) is filled up with zeros again to the
      // same bytes.
      const bool pastSound = group * 8 >= soundSamples;
      for (int i = 0; i < 4; ++i)
        bytes[i] = pastSound ? 0
                             : static_cast<unsigned char>(nibbles[group * 8 + 2 * i] |
                                                          (nibbles[group * 8 + 2 * i + 1] << 4));
    }
  }
}
