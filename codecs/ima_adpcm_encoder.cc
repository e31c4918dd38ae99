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

// The weights that a quiet block climbs, from the one its start calls for
// (quietStartOf): at the smallest steps the two decoders round apart by
// as much as the sound itself, and few quiet blocks that miss too much at
// the second hold within the loss at the weights between it and the
// third. A quiet block whose start holds the loss at the second weight
// starts lower, at the first: a ringing tone at -40 dBFS came 0.3 dB
// closer (docs/adpcm-encoder-log.md).
constexpr unsigned kQuietWeights[] = {5, 8, 24, 32, 48, 64, 96, kImaLargestMultiplyingWeight};

template <size_t count>
constexpr bool climbsToTheLargestWeight(const unsigned (&weights)[count]) {
  unsigned last = 0;
  for (unsigned weight : weights) {
    if (weight <= last || weight > kImaLargestMultiplyingWeight)
      return false;
    last = weight;
  }
  return last == kImaLargestMultiplyingWeight;
}
static_assert(climbsToTheLargestWeight(kMultiplyingWeights) &&
                  climbsToTheLargestWeight(kQuietWeights),
              "the weights ascend, and the last is the largest that the errors' bits hold");
static_assert(kQuietWeights[1] == kMultiplyingWeights[0],
              "a quiet block's start is probed at the first weight of the others");

static_assert(imaDeeperLookahead(ImaLookaheadSettings()).depth <= kImaLookaheadDepth &&
                  imaWiderLookahead(ImaLookaheadSettings()).depth <= kImaLookaheadDepth,
              "the second and third look-aheads fit the paths' memory");

// What tells the kinds of block apart: how far the sound moves from one
// sample to the next at most (its swing), how many of its samples sit at
// a rail, and how much of its energy lies in the changes between samples.
const int kFaintSwing = 4;        // dither and the last of a sound's tail
const int kQuietSwing = 64;       // hum, quiet tones and the tails of sounds
const int kLookaheadSwing = 2048; // what the look-ahead gains almost all it gains on
const int kLoudSwing = 4096;      // speech seldom moves that much
const size_t kRailsShare = 4;     // more than one sample in this many at a rail
const int kRailLevel = 32000;     // a sample this loud either way is at a rail
const unsigned kNoiseChangeTenths = 15;  // white noise carries 20, speech and tones a few

// The kinds of block; a block is of the first kind whose test it meets,
// in this order (kindOf).
enum class BlockKind { kHeld, kFaint, kQuiet, kSteady, kAtTheRails, kNoise, kSwinging, kLoud };

// How each kind is searched: the trellis's width, in twelfths of the loud
// block's; how many look-aheads may run (the second and third only where
// the first left at least kSecondLookaheadUnspentPercent of the block's
// budget and cut no choice short); whether it climbs the quiet weights,
// and from which of them at the least (see quietStartOf); and whether the
// trellis keeps states apart by their step and drift (searchImaTrellis),
// where no look-ahead's path holds the step a swing needs. Measured:
// docs/adpcm-encoder-log.md.
struct KindSearch {
  BlockKind kind;
  unsigned widthTwelfths;
  unsigned lookaheads;
  bool quietWeights;
  size_t lowestQuietStart;
  bool keepStatesApart;
};

const KindSearch kSearchOfKind[] = {
    // Every sample the first: nibble 0 at step index 0 decodes each one
    // exactly, under both decoders, with no search at all.
    {BlockKind::kHeld, 0, 0, false, 0, false},
    // Only the smallest steps serve, and few states are left once paths
    // merge. Kept apart, or from the lowest weight, they come closer, but
    // ±1 dither and a chord's tails take several times as long, or lose
    // half a dB.
    {BlockKind::kFaint, 3, 0, true, 1, false},
    // Only small steps serve. A quiet tone's best paths reach a sample
    // with other steps and drifts than the first path there; but only a
    // block whose start holds the loss (a tone, not a decaying sound's
    // tail, see quietStartOf) keeps its states apart: elsewhere they
    // bought nothing, for a tenth more time on a plucked chord.
    {BlockKind::kQuiet, 3, 0, true, 0, true},
    // Speech, tones and music: the last states kept by their error seldom
    // lead to the best path, and nothing swings enough for a look-ahead;
    // kept apart by step and drift, a third of the states serve.
    {BlockKind::kSteady, 4, 0, false, 0, true},
    // The trellis's states at the rails keep the large steps; the
    // look-ahead gained at most 0.06 dB there, for most of the time.
    {BlockKind::kAtTheRails, 6, 0, false, 0, true},
    // On noise a wider search, or a deeper look-ahead, gains next to nothing.
    {BlockKind::kNoise, 6, 1, false, 0, false},
    // Swings that the look-ahead's path, kept among the states, mostly
    // serves: half the states lose next to nothing (speech).
    {BlockKind::kSwinging, 6, 1, false, 0, false},
    // Clicks, drums and loud starts: where the deeper look-aheads pay.
    {BlockKind::kLoud, 12, 3, false, 0, false},
};

const KindSearch& searchOfKind(BlockKind kind) {
  for (const KindSearch& search : kSearchOfKind)
    if (search.kind == kind)
      return search;
  return kSearchOfKind[0];
}

// The second and third look-aheads spend what the first left, and run
// only where that is much: a block where every path misses by much
// (spikes) spends the first's budget, and a second search there would
// double its time. Nor where the first cut its fruitless choices short: it
// left much, but a deeper search finds as little there (drum hits).
const unsigned kSecondLookaheadUnspentPercent = 50;

// Below this weight a quiet block tries no small magnitudes on the other
// side of the sample: at the smallest steps their paths decode to the same
// few samples as the nearest nibbles' and take their place for less error
// so far, and ±1 dither comes closer without them; from it on it tries
// them all, since there they steer ffmpeg's decoder back to the sound of
// quiet tones.
const unsigned kQuietOtherSideWeight = 24;

// Most quiet blocks of a decaying sound (a plucked chord's tails) miss 2
// to 3 dB more under ffmpeg's decoder at the second quiet weight, and
// their group sends nearly all of them on to the third, so that each is
// searched twice. So the first kQuietProbeSamples samples are searched
// alone at the second weight, and where ffmpeg's decoder would hear more
// than kQuietProbeLoss hundredths of their miss, the block starts at the
// third; where it hears no more than kImaMostMultiplyingLoss, at the
// first (docs/adpcm-encoder-log.md).
const size_t kQuietProbeSamples = 256;
const uint64_t kQuietProbeLoss = 200;

// True when the count samples after the first all equal it.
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
    if (std::abs(imaTargetOf(channel, t)) >= kRailLevel)
      ++atRails;
  return atRails;
}

// True when the changes from one sample to the next carry more than
// kNoiseChangeTenths tenths of the samples' energy.
bool soundsLikeNoise(const ImaChannelSamples& channel) {
  uint64_t energy = 0, changes = 0;
  int last = channel.frames[0];
  for (size_t t = 0; t < channel.count; ++t) {
    const int64_t sample = imaTargetOf(channel, t), change = sample - last;
    energy += static_cast<uint64_t>(sample * sample);
    changes += static_cast<uint64_t>(change * change);
    last = static_cast<int>(sample);
  }
  return changes * 10 > energy * kNoiseChangeTenths;
}

BlockKind kindOf(const ImaChannelSamples& channel) {
  if (holdsOneValue(channel))
    return BlockKind::kHeld;
  const int swing = largestSwing(channel);
  if (swing <= kFaintSwing)
    return BlockKind::kFaint;
  if (swing <= kQuietSwing)
    return BlockKind::kQuiet;
  if (swing < kLookaheadSwing)
    return BlockKind::kSteady;
  if (samplesAtRails(channel) * kRailsShare > channel.count)
    return BlockKind::kAtTheRails;
  if (soundsLikeNoise(channel))
    return BlockKind::kNoise;
  return swing < kLoudSwing ? BlockKind::kSwinging : BlockKind::kLoud;
}

bool withinLoss(const ImaPathErrors& errors, uint64_t loss) {
  return errors.multiplying * 100 <= errors.reference * loss;
}

// True when a path with errors is to be chosen over a path with other:
// within loss first, then the least miss that counts, the reference's
// where both are within it, otherwise the multiplying decoder's.
bool isBetter(const ImaPathErrors& errors, const ImaPathErrors& other, uint64_t loss) {
  const bool within = withinLoss(errors, loss);
  if (within != withinLoss(other, loss))
    return within;
  return within ? errors.reference < other.reference : errors.multiplying < other.multiplying;
}

void keepIfBetter(const std::vector<uint8_t>& nibbles, int startIndex, const ImaPathErrors& errors,
                  uint64_t loss, ImaChannelPath* path) {
  if (path->any && !isBetter(errors, path->errors, loss))
    return;
  path->any = true;
  path->startIndex = startIndex;
  path->errors = errors;
  path->nibbles.assign(nibbles.begin(), nibbles.end());
}

// Weighs a path found against both of the channel's: the one that holds
// the block's own loss and the one that holds the looser one.
void consider(const ImaChannelSamples& channel, int startIndex, const std::vector<uint8_t>& nibbles,
              ImaChannelSearch* search) {
  const ImaPathErrors errors = imaPathErrors(channel, startIndex, nibbles.data());
  keepIfBetter(nibbles, startIndex, errors, kImaMostMultiplyingLoss, &search->kept);
  keepIfBetter(nibbles, startIndex, errors, kImaMostBlockMultiplyingLoss, &search->loose);
}

// Sets up one channel's search: its trellis's width, and the look-aheads'
// paths, which run once, at the first weight, and guide the trellis at
// every weight: a block that climbs the weights would otherwise spend
// its budget of tries again at each (docs/adpcm-encoder.md).
void startChannel(const ImaChannelSamples& channel, ImaEncoderWorkspace* workspace,
                  ImaChannelSearch* search) {
  *search = ImaChannelSearch();
  search->kept.nibbles.assign(channel.count, 0);
  search->loose.nibbles.assign(channel.count, 0);
  workspace->thirdStart = -1;
  const KindSearch& kind = searchOfKind(kindOf(channel));
  if (kind.kind == BlockKind::kHeld) {
    search->kept.any = search->loose.any = true;
    search->finished = true;
    return;
  }
  const ImaSearchSettings& settings = workspace->settings;
  search->quiet = kind.quietWeights;
  search->lowestQuietStart = kind.lowestQuietStart;
  search->keepStatesApart = kind.keepStatesApart;
  search->width = std::max<size_t>(1, settings.trellisWidth * kind.widthTwelfths / 12);
  if (kind.lookaheads == 0)
    return;
  ImaLookaheadSpending spending;
  search->guideNibbles[0].resize(channel.count);
  search->guideStarts[0] = searchImaLookahead(channel, kMultiplyingWeights[0], settings.lookahead,
                                              search->guideNibbles[0].data(), &spending);
  search->guideCount = 1;
  const uint64_t budget = settings.lookahead.triesPerSample * channel.count;
  if (kind.lookaheads < 2 || !settings.secondLookahead || spending.cutShort ||
      spending.unspent * 100 < budget * kSecondLookaheadUnspentPercent)
    return;
  ImaLookaheadSettings second = imaDeeperLookahead(settings.lookahead);
  second.triesPerSample = spending.unspent / channel.count;
  search->guideNibbles[1].resize(channel.count);
  search->guideStarts[1] = searchImaLookahead(channel, kMultiplyingWeights[0], second,
                                              search->guideNibbles[1].data());
  search->guideCount = 2;
  if (kind.lookaheads < 3 || !settings.thirdLookahead)
    return;
  ImaLookaheadSettings third = imaWiderLookahead(settings.lookahead);
  third.triesPerSample = spending.unspent / channel.count;
  workspace->thirdNibbles.resize(channel.count);
  workspace->thirdStart = searchImaLookahead(channel, kMultiplyingWeights[0], third,
                                             workspace->thirdNibbles.data());
}

// Where in kQuietWeights a quiet block starts: where its first
// kQuietProbeSamples, searched alone at the second weight, hold the loss
// under ffmpeg's decoder, at the first; where they miss more than
// kQuietProbeLoss, at the third; otherwise at the second.
size_t quietStartOf(const ImaChannelSamples& channel, const ImaChannelSearch& search,
                    ImaEncoderWorkspace* workspace) {
  ImaChannelSamples start = channel;
  start.count = std::min(channel.count, kQuietProbeSamples);
  start.soundSamples = std::min(channel.soundSamples, start.count);
  workspace->searchNibbles.resize(channel.count);
  const int startIndex =
      searchImaTrellis(start, kQuietWeights[1], search.width, nullptr, 0, &workspace->trellis,
                       workspace->searchNibbles.data(), 0);
  const ImaPathErrors errors = imaPathErrors(start, startIndex, workspace->searchNibbles.data());
  if (withinLoss(errors, kImaMostMultiplyingLoss))
    return 0;
  return errors.multiplying * 100 > errors.reference * kQuietProbeLoss ? 2 : 1;
}

// Searches the channel at the next weights, until its path within loss
// (kImaMostMultiplyingLoss for kept, kImaMostBlockMultiplyingLoss for
// loose) is found or the weights run out; where kept is found so, the
// channel is finished.
void climbWeights(const ImaChannelSamples& channel, uint64_t loss, ImaEncoderWorkspace* workspace,
                  ImaChannelSearch* search) {
  const ImaChannelPath& aim = loss == kImaMostMultiplyingLoss ? search->kept : search->loose;
  const unsigned* ladder = search->quiet ? kQuietWeights : kMultiplyingWeights;
  const size_t weights = search->quiet ? sizeof kQuietWeights / sizeof kQuietWeights[0]
                                       : sizeof kMultiplyingWeights / sizeof kMultiplyingWeights[0];
  // The search may go on on another thread than it started on.
  workspace->searchNibbles.resize(channel.count);
  ImaTrellisGuide guides[kImaTrellisMostGuides];
  for (size_t g = 0; g < search->guideCount; ++g) {
    guides[g].nibbles = search->guideNibbles[g].data();
    guides[g].startIndex = search->guideStarts[g];
  }
  while (!search->finished && !(aim.any && withinLoss(aim.errors, loss))) {
    size_t k = search->nextWeight;
    if (search->quiet && k == 0) {
      k = std::max(search->lowestQuietStart, quietStartOf(channel, *search, workspace));
      search->keepStatesApart = search->keepStatesApart && k == 0;
    }
    const unsigned weight = ladder[k];
    const int otherSideReach =
        search->quiet && weight < kQuietOtherSideWeight ? 0 : kImaTrellisOtherSideReach;
    const int startIndex = searchImaTrellis(channel, weight, search->width, guides,
                                            search->guideCount, &workspace->trellis,
                                            workspace->searchNibbles.data(), otherSideReach,
                                            search->keepStatesApart);
    // A weight that finds the very path of the weight before has not
    // moved the search, and the next weight finds it once more (on the
    // quiet tails of a plucked chord, every time): that one is skipped,
    // but never the last.
    if (startIndex == search->previousStart &&
        workspace->searchNibbles == search->previousNibbles && k + 2 < weights)
      ++k;
    search->previousStart = startIndex;
    search->previousNibbles = workspace->searchNibbles;
    consider(channel, startIndex, workspace->searchNibbles, search);
    // The trellis has no more error than its guides where both count
    // alike; the game's decoder alone may still prefer a guide's path, and
    // the third look-ahead's, which the trellis does not keep, may be the
    // closer.
    if (k == 0) {
      for (size_t g = 0; g < search->guideCount; ++g)
        consider(channel, search->guideStarts[g], search->guideNibbles[g], search);
      if (workspace->thirdStart >= 0)
        consider(channel, workspace->thirdStart, workspace->thirdNibbles, search);
    }
    search->nextWeight = k + 1;
    if (withinLoss(search->kept.errors, kImaMostMultiplyingLoss) || search->nextWeight >= weights)
      search->finished = true;
  }
}

ImaChannelSamples channelOf(const int16_t* frames, unsigned channels, size_t blockAlign,
                            size_t soundFrames, unsigned channel) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  ImaChannelSamples samplesOfChannel;
  samplesOfChannel.frames = frames + channel;
  samplesOfChannel.stride = channels;
  samplesOfChannel.count = samples - 1;
  // The header's sample is exact; the search counts the rest.
  samplesOfChannel.soundSamples = soundFrames > 0 ? std::min(soundFrames, samples) - 1 : 0;
  return samplesOfChannel;
}

// The first channel, up to channel itself, whose samples in the block
// are the same as channel's.
unsigned firstChannelAlike(const int16_t* frames, unsigned channels, size_t blockAlign,
                           unsigned channel) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  for (unsigned earlier = 0; earlier < channel; ++earlier) {
    size_t t = 0;
    while (t < samples && frames[t * channels + earlier] == frames[t * channels + channel])
      ++t;
    if (t == samples)
      return earlier;
  }
  return channel;
}

// What a channel's path adds to its group's loss: what ffmpeg's decoder
// misses beyond kImaMostMultiplyingLoss of the reference's miss, in
// hundredths, below 0 where it holds the loss.
int64_t excessOf(const ImaPathErrors& errors) {
  return static_cast<int64_t>(errors.multiplying * 100) -
         static_cast<int64_t>(errors.reference * kImaMostMultiplyingLoss);
}

const ImaChannelPath& pathInBlock(const ImaChannelSearch& search) {
  return search.usesKept ? search.kept : search.loose;
}

}  // namespace

void searchImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace, ImaBlockSearch* search) {
  search->channels.resize(channels);
  search->sameAs.resize(channels);
  for (unsigned channel = 0; channel < channels; ++channel) {
    // A search depends on the channel's samples alone, so a stereo file of
    // one channel twice, as many game sounds are, is searched once.
    const unsigned alike = firstChannelAlike(frames, channels, blockAlign, channel);
    search->sameAs[channel] = alike;
    if (alike < channel) {
      search->channels[channel] = search->channels[alike];
      continue;
    }
    const ImaChannelSamples samples = channelOf(frames, channels, blockAlign, soundFrames, channel);
    startChannel(samples, workspace, &search->channels[channel]);
    climbWeights(samples, kImaMostBlockMultiplyingLoss, workspace, &search->channels[channel]);
  }
}

void finishImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace, ImaBlockSearch* search) {
  for (unsigned channel = 0; channel < channels; ++channel) {
    ImaChannelSearch& channelSearch = search->channels[channel];
    if (!channelSearch.usesKept)
      continue;
    const unsigned alike = search->sameAs[channel];
    if (alike < channel && search->channels[alike].usesKept) {
      channelSearch = search->channels[alike];
      continue;
    }
    climbWeights(channelOf(frames, channels, blockAlign, soundFrames, channel),
                 kImaMostMultiplyingLoss, workspace, &channelSearch);
  }
}

bool imaBlockGoesOn(const ImaBlockSearch& search) {
  for (const ImaChannelSearch& channel : search.channels)
    if (channel.usesKept && !channel.finished)
      return true;
  return false;
}

bool chooseImaGroupPaths(ImaBlockSearch* const* blocks, size_t count) {
  struct Over {
    int64_t excess;
    ImaChannelSearch* channel;
  };
  ImaPathErrors group;
  std::vector<Over> over;
  for (size_t b = 0; b < count; ++b) {
    // The group is chosen once every kept path it takes is final.
    if (imaBlockGoesOn(*blocks[b]))
      return true;
    for (ImaChannelSearch& channel : blocks[b]->channels) {
      const ImaPathErrors& errors = pathInBlock(channel).errors;
      group.reference += errors.reference;
      group.multiplying += errors.multiplying;
      if (!channel.usesKept && excessOf(errors) > 0)
        over.push_back(Over{excessOf(errors), &channel});
    }
  }
  // The channels that miss the most beyond the loss take their kept path
  // first, the earliest first among equals, until the group holds it.
  std::stable_sort(over.begin(), over.end(),
                   [](const Over& a, const Over& b) { return a.excess > b.excess; });
  int64_t excess = excessOf(group);
  bool unfinished = false;
  for (const Over& channel : over) {
    if (excess <= 0)
      break;
    channel.channel->usesKept = true;
    excess -= channel.excess;
    if (channel.channel->finished)
      excess += excessOf(channel.channel->kept.errors);
    else
      unfinished = true;
  }
  return unfinished;
}

void writeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                   size_t soundFrames, const ImaBlockSearch& search, unsigned char* block) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  const size_t header = kImaBlockHeaderBytes * channels;
  for (unsigned channel = 0; channel < channels; ++channel) {
    const ImaChannelSamples samplesOfChannel =
        channelOf(frames, channels, blockAlign, soundFrames, channel);
    const ImaChannelPath& path = pathInBlock(search.channels[channel]);
    unsigned char* head = block + kImaBlockHeaderBytes * channel;
    writeLittleEndian16(head, static_cast<uint16_t>(frames[channel]));
    head[2] = static_cast<unsigned char>(path.startIndex);
    head[3] = 0;
    const std::vector<uint8_t>& nibbles = path.nibbles;
    for (size_t group = 0; group * 8 < samples - 1; ++group) {
      unsigned char* bytes = block + header + (group * channels + channel) * 4;
      // Groups past the sound hold zeros: a short last block that leaves
      // them out (as --wav writes it) is filled up with zeros again to the
      // same bytes.
      const bool pastSound = group * 8 >= samplesOfChannel.soundSamples;
      for (int i = 0; i < 4; ++i)
        bytes[i] = pastSound ? 0
                             : static_cast<unsigned char>(nibbles[group * 8 + 2 * i] |
                                                          (nibbles[group * 8 + 2 * i + 1] << 4));
    }
  }
}

void encodeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace,
                    unsigned char* block) {
  searchImaBlock(frames, channels, blockAlign, soundFrames, workspace, &workspace->block);
  for (ImaChannelSearch& channel : workspace->block.channels)
    channel.usesKept = true;
  finishImaBlock(frames, channels, blockAlign, soundFrames, workspace, &workspace->block);
  writeImaBlock(frames, channels, blockAlign, soundFrames, workspace->block, block);
}
