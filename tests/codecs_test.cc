// The codecs on blocks of samples made here: the conversions' rounding and
// clipping at their edges, the G.711 laws, Microsoft ADPCM's first steps
// worked by hand, and the IMA ADPCM encoder against the decoder and
// against the plain sample-by-sample encoder, and under ffmpeg's decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "codecs/g711.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "codecs/ima_adpcm_fast.h"
#include "codecs/ima_adpcm_lookahead.h"
#include "codecs/ima_adpcm_trellis.h"
#include "codecs/ms_adpcm.h"
#include "codecs/pcm_samples.h"
#include "multiplying_decoder.h"

namespace {

TEST(PcmSamples, IntegersRoundToTheNearest16BitValueAndClip) {
  const struct {
    uint32_t stored;
    unsigned bytes;
    int16_t expected;
  } cases[] = {
      {0x00, 1, -32768}, {0x80, 1, 0}, {0xFF, 1, 32512},
      {0x7FFF, 2, 32767}, {0x8000, 2, -32768},
      {0x000080, 3, 1},       // half a step rounds up
      {0x00007F, 3, 0},
      {0xFFFF80, 3, 0},       // -128: half a step below zero rounds up too
      {0xFFFF7F, 3, -1},
      {0x7FFF7F, 3, 32767},
      {0x7FFFFF, 3, 32767},   // would round to 32768: clipped
      {0x800000, 3, -32768},
      {0x00008000, 4, 1},
      {0x7FFFFFFF, 4, 32767},
      {0x80000000, 4, -32768},
      {0xFFFF0000, 4, -1},
  };
  for (const auto& c : cases) {
    unsigned char bytes[4];
    for (unsigned i = 0; i < 4; ++i)
      bytes[i] = static_cast<unsigned char>(c.stored >> (8 * i));
    int16_t out = 0;
    integerSamplesToInt16(bytes, 1, c.bytes, &out);
    EXPECT_EQ(out, c.expected) << std::hex << c.stored << " in " << c.bytes << " bytes";
  }
}

TEST(PcmSamples, FloatsScaleBy32768RoundAndClip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int16_t expected;
  } cases[] = {
      {0.0, 0},        {0.5, 16384},   {-0.5, -16384}, {1.0, 32767},
      {-1.0, -32768},  {1e9, 32767},   {-infinity, -32768},
      {nan, 0},        {3.0 / 65536, 2}, {-3.0 / 65536, -2},
  };
  for (const auto& c : cases) {
    const float single = static_cast<float>(c.value);
    unsigned char bytes[8];
    memcpy(bytes, &single, 4);
    int16_t out = 99;
    floatSamplesToInt16(bytes, 1, 4, &out);
    EXPECT_EQ(out, c.expected) << c.value << " as float";
    memcpy(bytes, &c.value, 8);
    floatSamplesToInt16(bytes, 1, 8, &out);
    EXPECT_EQ(out, c.expected) << c.value << " as double";
  }
}

TEST(G711, ExpandsAsTheReferenceTables) {
  EXPECT_EQ(aLawToInt16(0xD5), 8);
  EXPECT_EQ(aLawToInt16(0x55), -8);
  EXPECT_EQ(aLawToInt16(0xAA), 32256);
  EXPECT_EQ(aLawToInt16(0x2A), -32256);
  EXPECT_EQ(muLawToInt16(0xFF), 0);
  EXPECT_EQ(muLawToInt16(0x7F), 0);
  EXPECT_EQ(muLawToInt16(0x80), 32124);
  EXPECT_EQ(muLawToInt16(0x00), -32124);
  // Both laws are odd-symmetric and grow with their code.
  for (int code = 0; code < 128; ++code) {
    EXPECT_EQ(aLawToInt16(static_cast<uint8_t>(code | 0x80)),
              -aLawToInt16(static_cast<uint8_t>(code)));
    EXPECT_EQ(muLawToInt16(static_cast<uint8_t>(code)),
              -muLawToInt16(static_cast<uint8_t>(code | 0x80)));
  }
}

TEST(MsAdpcm, DecodesTheHeaderSamplesThenEachNibble) {
  // Predictor 0 (256, 0: repeat the last sample), step 16, last sample
  // 100, the one before 50; then the nibbles 1 and 2.
  const std::vector<MsAdpcmCoefficients> coefficients = {{256, 0}, {512, -256}};
  const unsigned char block[] = {0, 16, 0, 100, 0, 50, 0, 0x12};
  int16_t frames[4] = {};
  size_t count = 0;
  ASSERT_TRUE(decodeMsAdpcmBlock(block, sizeof block, 1, coefficients, frames, &count));
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(frames[0], 50);   // the older header sample plays first
  EXPECT_EQ(frames[1], 100);
  EXPECT_EQ(frames[2], 116);  // 100 + 1 * 16; the step falls to 14, held at 16
  EXPECT_EQ(frames[3], 148);  // 116 + 2 * 16
  // A predictor that the format chunk does not list.
  unsigned char bad[sizeof block];
  memcpy(bad, block, sizeof block);
  bad[0] = 2;
  EXPECT_FALSE(decodeMsAdpcmBlock(bad, sizeof bad, 1, coefficients, frames, &count));
}

// A test signal: a sweep with a click, the kind of thing game sounds are.
std::vector<int16_t> sweep(size_t frames, unsigned channels) {
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      double t = double(i) / 22050;
      double value = 12000 * std::sin(2 * M_PI * (200 + 3000 * t) * t * (c + 1));
      if (i % 700 == 0)
        value += 14000;
      samples[i * channels + c] = static_cast<int16_t>(value);
    }
  }
  return samples;
}

uint64_t squaredError(const std::vector<int16_t>& a, const int16_t* b) {
  uint64_t error = 0;
  for (size_t i = 0; i < a.size(); ++i)
    error += static_cast<uint64_t>((a[i] - b[i]) * (a[i] - b[i]));
  return error;
}

// The plain IMA encoder: at each sample the nibble nearest the input.
std::vector<int16_t> greedyDecoded(const std::vector<int16_t>& samples, int startIndex) {
  std::vector<int16_t> decoded(samples.size());
  int predictor = samples[0], index = startIndex;
  decoded[0] = samples[0];
  for (size_t i = 1; i < samples.size(); ++i) {
    const int step = kImaStepSizes[index];
    int distance = samples[i] - predictor;
    const int sign = distance < 0 ? 8 : 0;
    distance = std::abs(distance);
    int magnitude = 0;
    if (distance >= step) { magnitude = 4; distance -= step; }
    if (distance >= step / 2) { magnitude |= 2; distance -= step / 2; }
    if (distance >= step / 4) magnitude |= 1;
    const int difference = imaDifference(step, magnitude);
    predictor = std::min(32767, std::max(-32768, sign ? predictor - difference
                                                       : predictor + difference));
    index = std::min(88, std::max(0, index + kImaStepIndexChanges[magnitude]));
    decoded[i] = static_cast<int16_t>(predictor);
  }
  return decoded;
}

TEST(ImaAdpcmEncoder, ItsBlocksDecodeCloserThanTheSampleBySampleChoice) {
  for (unsigned channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const size_t blockAlign = 1028 * channels;
    const size_t frames = imaSamplesPerBlock(blockAlign, channels);
    ASSERT_EQ(frames, 2049u);
    const std::vector<int16_t> input = sweep(frames, channels);
    ImaEncoderWorkspace workspace;
    std::vector<unsigned char> block(blockAlign);
    encodeImaBlock(input.data(), channels, blockAlign, frames, &workspace, block.data());

    for (unsigned c = 0; c < channels; ++c) {
      // The header: the first sample exactly, a step index, a zero byte.
      EXPECT_EQ(static_cast<int16_t>(block[4 * c] | (block[4 * c + 1] << 8)), input[c]);
      EXPECT_LE(block[4 * c + 2], 88);
      EXPECT_EQ(block[4 * c + 3], 0);
    }
    std::vector<int16_t> decoded(frames * channels);
    ASSERT_EQ(decodeImaBlock(block.data(), block.size(), channels, decoded.data()), frames);
    for (unsigned c = 0; c < channels; ++c) {
      std::vector<int16_t> channel(frames), decodedChannel(frames);
      for (size_t i = 0; i < frames; ++i) {
        channel[i] = input[i * channels + c];
        decodedChannel[i] = decoded[i * channels + c];
      }
      // The plain encoder from its best starting step, against the search.
      uint64_t greedy = UINT64_MAX;
      for (int index = 0; index <= 88; ++index)
        greedy = std::min(greedy, squaredError(channel, greedyDecoded(channel, index).data()));
      const uint64_t searched = squaredError(channel, decodedChannel.data());
      // Worth about half a decibel on this hard signal.
      EXPECT_LT(searched * 20, greedy * 19) << "searched " << searched << ", greedy " << greedy;
    }
  }
}

TEST(ImaAdpcmEncoder, KeepsTheChannelsApart) {
  // Left loud, right silent: nothing of the left may reach the right.
  std::vector<int16_t> input = sweep(2049, 2);
  for (size_t i = 0; i < 2049; ++i)
    input[2 * i + 1] = 0;
  ImaEncoderWorkspace workspace;
  std::vector<unsigned char> block(2056);
  encodeImaBlock(input.data(), 2, block.size(), 2049, &workspace, block.data());
  std::vector<int16_t> decoded(2 * 2049);
  decodeImaBlock(block.data(), block.size(), 2, decoded.data());
  int loudest = 0;
  for (size_t i = 0; i < 2049; ++i)
    loudest = std::max(loudest, std::abs(decoded[2 * i + 1]));
  EXPECT_LE(loudest, 1);
}

// Mono blocks of the game's size, decoded: the ratio of the sound to the
// decoder's miss over the first soundFrames, in dB.
double blockSignalToNoise(const std::vector<int16_t>& input, size_t soundFrames) {
  ImaEncoderWorkspace workspace;
  std::vector<unsigned char> block(1028);
  encodeImaBlock(input.data(), 1, block.size(), soundFrames, &workspace, block.data());
  std::vector<int16_t> decoded(2049);
  decodeImaBlock(block.data(), block.size(), 1, decoded.data());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < soundFrames; ++i) {
    const double sample = input[i], miss = sample - decoded[i];
    signal += sample * sample;
    noise += miss * miss;
  }
  return 10 * std::log10(signal / noise);
}

// Full-scale values each held for 1 to 8 samples, as 8-bit-era sounds and
// square waves are: every swing crosses much of the range.
std::vector<int16_t> heldSteps(size_t frames) {
  std::vector<int16_t> samples(frames);
  uint32_t seed = 2;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF) - 16384;
  };
  int value = 0, left = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (left-- <= 0) {
      value = 2 * next();
      left = 1 + (next() & 7);
    }
    samples[i] = static_cast<int16_t>(value);
  }
  return samples;
}

TEST(ImaAdpcmEncoder, HasTheStepReadyForSwingsAFewSamplesAhead) {
  // Sounds of games are often loud to the rails. A search that ranks its
  // paths by the error so far lets the large steps go before the swing
  // that needs them: these fell to 34 and 8 dB that way, and a trellis
  // alone gave the held steps 19.0 dB; the look-ahead that guides it keeps
  // the step that the next swing needs.
  std::vector<int16_t> clipped(2049), wrapped(2049);
  const std::vector<int16_t> held = heldSteps(2049);
  for (size_t i = 0; i < 2049; ++i) {
    const double driven = 65000 * std::sin(static_cast<double>(i) * 2 * M_PI / 40);
    clipped[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, driven)));
    // An 8-bit-era sound mixed too loud wraps around: full-scale jumps.
    const long loud = std::lround(36000 * std::sin(static_cast<double>(i) * 2 * M_PI / 31));
    wrapped[i] = static_cast<int16_t>(static_cast<uint16_t>(loud & 0xFFFF));
  }
  const struct {
    const char* name;
    const std::vector<int16_t>& input;
    double atLeast;
  } cases[] = {{"clipped", clipped, 37}, {"wrapped", wrapped, 15}, {"held steps", held, 19.3}};
  for (const auto& sound : cases)
    EXPECT_GE(blockSignalToNoise(sound.input, 2049), sound.atLeast) << sound.name;
}

TEST(ImaAdpcmEncoder, LeansTowardsAJumpThatComesNineSamplesAfterTheQuiet) {
  // The opening of a paint-brush effect: silence, a wiggle, then a fall of
  // 10000 and values held in pairs that leap. The best path grows its step
  // from 9 samples before the fall, swinging either side of the wiggle; a
  // look-ahead of 8 samples cannot see the fall then, and the trellis that
  // it guided came 1.16 dB short of the least error that any path reaches
  // here, 11343332 (found by an exact search over every decoder state).
  const int16_t opening[] = {
      0,      0,      0,      0,      0,      0,      0,      0,      2,      -4,
      4,      -4,     4,      -2,     0,      2,      -4,     4,      -9990,  -9984,
      -10504, -10500, -9986,  -9988,  -9986,  -9988,  -9988,  -9986,  -9986,  -9988,
      -9986,  -9988,  -9988,  -9986,  -9986,  -9988,  -10244, -10242, -10758, -10756,
      -7428,  -7426,  -2,     2,      -7428,  -7428,  -11264, -11270, -7684,  -7680};
  const size_t frames = sizeof opening / sizeof opening[0];
  // The rest of the block repeats the last frame, as a short last block is filled.
  std::vector<int16_t> input(2049, opening[frames - 1]);
  std::copy(opening, opening + frames, input.begin());
  const double leastNoise = 11343332;
  double signal = 0;
  for (int16_t sample : opening)
    signal += static_cast<double>(sample) * sample;
  const double best = 10 * std::log10(signal / leastNoise);
  EXPECT_GE(blockSignalToNoise(input, frames), best - 0.5);
}

TEST(ImaAdpcmEncoder, KeepsTheWiderLookAheadsPathWhereTheTrellisFallsShort) {
  // Bursts that ring and decay every 450 samples, as clicks and shutters
  // do. The third look-ahead's path is not among the trellis's states, and
  // here it comes closer than the trellis: the block must come as close.
  std::vector<int16_t> clicks(2049);
  for (size_t i = 0; i < clicks.size(); ++i) {
    const size_t since = i % 450;
    const double phase = static_cast<double>(since) * 0.9 + static_cast<double>(i / 450);
    const double ringing =
        25000 * std::exp(-static_cast<double>(since) / 30) * std::sin(phase);
    const int hiss = static_cast<int>((i * 7919) % 41) - 20;
    clicks[i] = static_cast<int16_t>(static_cast<int>(ringing) + hiss);
  }
  ImaChannelSamples channel;
  channel.frames = clicks.data();
  channel.count = channel.soundSamples = clicks.size() - 1;
  // The third look-ahead as the encoder runs it: at the first weight, with
  // what the first left of the block's budget.
  ImaSearchSettings settings;
  std::vector<uint8_t> first(channel.count), third(channel.count);
  ImaLookaheadSpending spending;
  searchImaLookahead(channel, 8, settings.lookahead, first.data(), &spending);
  ASSERT_FALSE(spending.cutShort) << "the encoder runs the third look-ahead here";
  ImaLookaheadSettings wider = imaWiderLookahead(settings.lookahead);
  wider.triesPerSample = spending.unspent / channel.count;
  const int thirdStart = searchImaLookahead(channel, 8, wider, third.data());
  const ImaPathErrors ofThird = imaPathErrors(channel, thirdStart, third.data());
  ASSERT_LE(ofThird.multiplying * 100, ofThird.reference * kImaMostMultiplyingLoss)
      << "the path must be one that the encoder may keep";

  uint64_t errors[2];
  for (bool runs : {true, false}) {
    ImaEncoderWorkspace workspace;
    workspace.settings = settings;
    workspace.settings.thirdLookahead = runs;
    std::vector<unsigned char> block(1028);
    encodeImaBlock(clicks.data(), 1, block.size(), clicks.size(), &workspace, block.data());
    std::vector<int16_t> decoded(2049);
    decodeImaBlock(block.data(), block.size(), 1, decoded.data());
    errors[runs ? 0 : 1] = squaredError(clicks, decoded.data());
  }
  EXPECT_LE(errors[0], ofThird.reference);
  EXPECT_LT(errors[0], errors[1]) << "without the third look-ahead the block comes as close";
}

TEST(ImaAdpcmEncoder, FfmpegsDecoderHearsAtMost1Point7DbMoreOfTheMiss) {
  // Quiet, clean tones decode with small steps, where the two forms round
  // most apart; a search that counted ffmpeg's decoder at one fixed weight
  // left these 3.7 to 4.8 dB worse there. Loud sounds lose little anyway.
  // A tone of a few steps is the tail of a decaying sound, which climbs
  // the weights otherwise than louder blocks.
  const struct {
    double amplitude;
    double period;
  } tones[] = {{3, 40}, {100, 200}, {300, 200}, {1000, 200}, {1000, 50}, {12000, 500}};
  for (const auto& tone : tones) {
    SCOPED_TRACE(testing::Message() << "amplitude " << tone.amplitude << ", period "
                                    << tone.period);
    std::vector<int16_t> input(2049);
    for (size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<int16_t>(
          std::lround(tone.amplitude * std::sin(static_cast<double>(i) * 2 * M_PI / tone.period)));
    ImaEncoderWorkspace workspace;
    std::vector<unsigned char> block(1028);
    encodeImaBlock(input.data(), 1, block.size(), input.size(), &workspace, block.data());
    std::vector<int16_t> decoded(2049);
    decodeImaBlock(block.data(), block.size(), 1, decoded.data());
    const uint64_t reference = squaredError(input, decoded.data());
    const uint64_t byFfmpeg = squaredError(input, decodedByFfmpeg(block.data(), 2049).data());
    EXPECT_LE(10 * std::log10(static_cast<double>(byFfmpeg) / static_cast<double>(reference)), 1.7)
        << "reference " << reference << ", ffmpeg " << byFfmpeg;
  }
}

TEST(ImaAdpcmTrellis, FindsNoWorseThanTheLookAheadsThatGuideIt) {
  // Counted at weight 0, the trellis's error is the reference's miss alone.
  std::vector<int16_t> clipped(2049);
  for (size_t i = 0; i < clipped.size(); ++i)
    clipped[i] = static_cast<int16_t>(std::max(
        -32768.0, std::min(32767.0, 50000 * std::sin(static_cast<double>(i) * 2 * M_PI / 57))));
  // A quiet wiggle: few step indexes serve it, so the search may keep
  // fewer states than there are step indexes.
  std::vector<int16_t> quiet(2049);
  for (size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = static_cast<int16_t>((i * 7919) % 61) - 30;
  const struct {
    const char* name;
    std::vector<int16_t> input;
  } sounds[] = {{"held steps", heldSteps(2049)},
                {"sweep", sweep(2049, 1)},
                {"clipped", clipped},
                {"quiet", quiet}};
  // However wide and deep the searches are set, down to fewer states than
  // the guides and the step indexes need.
  ImaSearchSettings narrow;
  narrow.trellisWidth = 90;
  narrow.lookahead.depth = 4;
  narrow.lookahead.branchingDepth = 2;
  narrow.lookahead.triesPerSample = narrow.lookahead.triesPerChoice = 64;
  ImaSearchSettings narrowest = narrow;
  narrowest.trellisWidth = 2;
  ImaSearchSettings deep;
  deep.trellisWidth = 128;
  deep.lookahead.branchingDepth = 8;
  for (const ImaSearchSettings& settings : {ImaSearchSettings(), narrow, narrowest, deep}) {
    for (const auto& sound : sounds) {
      SCOPED_TRACE(testing::Message() << sound.name << ", width " << settings.trellisWidth
                                      << ", depth " << settings.lookahead.depth);
      ImaChannelSamples channel;
      channel.frames = sound.input.data();
      channel.count = channel.soundSamples = sound.input.size() - 1;
      std::vector<uint8_t> guided(channel.count), deeper(channel.count),
          searched(channel.count);
      ImaTrellisGuide guides[2];
      guides[0].nibbles = guided.data();
      guides[0].startIndex = searchImaLookahead(channel, 0, settings.lookahead, guided.data());
      guides[1].nibbles = deeper.data();
      guides[1].startIndex =
          searchImaLookahead(channel, 0, imaDeeperLookahead(settings.lookahead), deeper.data());
      // A poor path, the largest nibble up every time, is the worst state
      // whenever it needs one: it must not take the first guide's.
      const std::vector<uint8_t> poor(channel.count, 7);
      ImaTrellisGuide withPoor[2] = {guides[0], {poor.data(), 0}};
      const struct {
        const char* name;
        const ImaTrellisGuide* guides;
        size_t count;
      } guidings[] = {
          {"the first", guides, 1}, {"both", guides, 2}, {"a poor second", withPoor, 2}};
      for (const auto& guiding : guidings) {
        ImaTrellisWorkspace workspace;
        const int startIndex = searchImaTrellis(channel, 0, settings.trellisWidth, guiding.guides,
                                                guiding.count, &workspace, searched.data());
        const uint64_t error = imaPathErrors(channel, startIndex, searched.data()).reference;
        for (size_t g = 0; g < guiding.count; ++g)
          EXPECT_LE(error, imaPathErrors(channel, guiding.guides[g].startIndex,
                                         guiding.guides[g].nibbles)
                               .reference)
              << "guided by " << guiding.name << ", guide " << g;
      }
    }
  }
}

// The least error of any path over the samples from t on, from state.
uint64_t leastErrorOfAnyPath(const ImaChannelSamples& channel, size_t t,
                             const ImaDecoderState& state, uint64_t errorSoFar, uint64_t best) {
  if (errorSoFar >= best || t == channel.count)
    return std::min(best, errorSoFar);
  for (int nibble = 0; nibble < 16; ++nibble) {
    const ImaDecoderState next = imaStateAfter(imaStepTables(), state, nibble);
    best = leastErrorOfAnyPath(
        channel, t + 1, next,
        errorSoFar + imaSampleError(imaTargetOf(channel, t), next.predictor, next.multiplied, 0),
        best);
  }
  return best;
}

TEST(ImaAdpcmTrellis, AShortSoundFindsTheBestPathOfAll) {
  // Every step index starts from the header's one sample, and two of them
  // decode to the same first sample, 7: a small step with the largest
  // nibble and the step that the best path needs with the smallest. Merged
  // by sample alone, the best path was lost there, 4.8 dB (a sound of a
  // game, 6 samples long).
  const std::vector<int16_t> sound = {-4, 6, 43, -68, -183, -63};
  ImaChannelSamples channel;
  channel.frames = sound.data();
  channel.count = channel.soundSamples = sound.size() - 1;
  uint64_t least = std::numeric_limits<uint64_t>::max();
  ImaDecoderState start;
  start.predictor = start.multiplied = sound[0];
  for (start.stepIndex = 0; start.stepIndex <= kImaLargestStepIndex; ++start.stepIndex)
    least = leastErrorOfAnyPath(channel, 0, start, 0, least);
  ImaTrellisWorkspace workspace;
  std::vector<uint8_t> searched(channel.count);
  const int startIndex =
      searchImaTrellis(channel, 0, kImaTrellisWidth, nullptr, 0, &workspace, searched.data());
  EXPECT_EQ(imaPathErrors(channel, startIndex, searched.data()).reference, least);
}

// The least error over the next depth samples from sample t, every path
// tried: within 4 levels of the nearest nibble and the highest and lowest
// levels, branching over the first branching samples and following the
// nearest after, as the look-ahead does. Puts the first nibble of the first
// such path, in the order tried, into *first.
uint64_t leastErrorOfEveryPath(const ImaChannelSamples& channel, size_t t, ImaDecoderState state,
                               unsigned depth, unsigned branching, int* first) {
  if (depth == 0 || t >= channel.count)
    return 0;
  const int target = imaTargetOf(channel, t);
  const int nearestNibble = imaNearestNibble(target, state.predictor, state.stepIndex);
  const int nearest = nearestNibble & 8 ? -1 - (nearestNibble & 7) : nearestNibble;
  std::vector<int> levels{nearest};
  for (int away = 1; away <= 4 && branching > 0; ++away) {
    if (nearest + away <= 7)
      levels.push_back(nearest + away);
    if (nearest - away >= -8)
      levels.push_back(nearest - away);
  }
  if (branching > 0 && nearest + 4 < 7)
    levels.push_back(7);
  if (branching > 0 && nearest - 4 > -8)
    levels.push_back(-8);
  uint64_t least = std::numeric_limits<uint64_t>::max();
  for (int level : levels) {
    const int nibble = level >= 0 ? level : 8 | (-1 - level);
    const ImaDecoderState next = imaStateAfter(imaStepTables(), state, nibble);
    int unused = 0;
    const uint64_t error =
        imaSampleError(target, next.predictor, next.multiplied, 8) +
        leastErrorOfEveryPath(channel, t + 1, next, depth - 1, branching > 0 ? branching - 1 : 0,
                              &unused);
    if (error < least) {
      least = error;
      *first = nibble;
    }
  }
  return least;
}

TEST(ImaAdpcmLookahead, ChoosesAsTryingEveryPathWouldWhereItsBudgetLasts) {
  // A flat level with a spike every 25 samples, as a kick drum's: before
  // each spike every path misses it by much, and the search leaves out
  // the branches that cannot come nearer than its best. Left out wrongly,
  // a better path would be lost.
  std::vector<int16_t> kicks(400);
  for (size_t i = 0; i < kicks.size(); ++i) {
    const size_t sinceKick = i % 400;
    const double decay = sinceKick < 2 ? 1 : std::exp(-static_cast<double>(sinceKick) / 2);
    kicks[i] = static_cast<int16_t>(-1850 + 20000 * decay * (i >= 7 ? 1 : 0) +
                                    static_cast<int>((i * 7919) % 11) - 5);
  }
  const std::vector<int16_t> held = heldSteps(400);
  const std::vector<int16_t>* sounds[] = {&kicks, &held};
  for (const std::vector<int16_t>* sound : sounds) {
    ImaChannelSamples channel;
    channel.frames = sound->data();
    channel.count = channel.soundSamples = sound->size() - 1;
    ImaLookaheadSettings settings;
    settings.depth = 5;
    settings.branchingDepth = 3;
    settings.triesPerSample = settings.triesPerChoice = uint64_t{1} << 40;
    std::vector<uint8_t> chosen(channel.count);
    const int startIndex = searchImaLookahead(channel, 8, settings, chosen.data());

    uint64_t leastStart = std::numeric_limits<uint64_t>::max();
    int expectedStart = 0;
    ImaDecoderState state;
    state.predictor = state.multiplied = channel.frames[0];
    for (int index = 0; index <= kImaLargestStepIndex; ++index) {
      state.stepIndex = index;
      int unused = 0;
      const uint64_t error = leastErrorOfEveryPath(channel, 0, state, 5, 3, &unused);
      if (error < leastStart) {
        leastStart = error;
        expectedStart = index;
      }
    }
    ASSERT_EQ(startIndex, expectedStart) << (sound == &kicks ? "kicks" : "held steps");
    state.stepIndex = startIndex;
    for (size_t t = 0; t < channel.count; ++t) {
      int expected = 0;
      leastErrorOfEveryPath(channel, t, state, 5, 3, &expected);
      ASSERT_EQ(chosen[t], expected) << (sound == &kicks ? "kicks" : "held steps") << ", sample "
                                     << t;
      state = imaStateAfter(imaStepTables(), state, expected);
    }
  }
}

TEST(ImaAdpcmLookahead, AnImpulseTrainSpendsLittleOnItsLaterImpulses) {
  // One full-scale sample in 50 over silence: before every impulse the
  // step is far too small, and each such choice could spend the most a
  // choice before an attack may. Once the block's first impulses have
  // spent their share, the later ones try few: the block spends a tenth
  // of its budget, where it spent half when every impulse spent the most.
  std::vector<int16_t> impulses(2049);
  for (size_t i = 0; i < impulses.size(); ++i)
    impulses[i] = i % 50 == 0 ? 32767 : 0;
  ImaChannelSamples channel;
  channel.frames = impulses.data();
  channel.count = channel.soundSamples = impulses.size() - 1;
  const ImaLookaheadSettings settings;
  const uint64_t budget = settings.triesPerSample * channel.count;
  std::vector<uint8_t> chosen(channel.count);
  ImaLookaheadSpending spending;
  searchImaLookahead(channel, 8, settings, chosen.data(), &spending);
  const uint64_t spent = budget - spending.unspent;
  EXPECT_LT(spent, budget / 4) << "spent " << spent << " of " << budget;
}

TEST(ImaAdpcmLookahead, DrumHitsSpendLittleOnChoicesThatFindNothingNew) {
  // A flat level with a quickly decaying hit every 25 samples: nearly every
  // choice between the hits may try its whole share, and still keeps the
  // path that the choice before found. Once a few have, the later ones try
  // few, and the block says it cut them short, so that no deeper
  // look-ahead follows; its path comes as close as that of choices that
  // may each try a sixteenth of the block's budget.
  std::vector<int16_t> kicks(2049);
  for (size_t i = 0; i < kicks.size(); ++i)
    kicks[i] = static_cast<int16_t>(
        -1850 + std::lround(20000 * std::exp(-static_cast<double>(i % 25) / 2)));
  ImaChannelSamples channel;
  channel.frames = kicks.data();
  channel.count = channel.soundSamples = kicks.size() - 1;
  ImaLookaheadSettings settings, generous;
  generous.triesPerSample = 16 * settings.triesPerSample;
  generous.triesPerChoice = generous.triesPerSample * channel.count / 16;
  uint64_t spent[2], error[2];
  bool cutShort[2];
  for (int wide = 0; wide < 2; ++wide) {
    const ImaLookaheadSettings& used = wide ? generous : settings;
    std::vector<uint8_t> chosen(channel.count);
    ImaLookaheadSpending spending;
    const int start = searchImaLookahead(channel, 8, used, chosen.data(), &spending);
    spent[wide] = used.triesPerSample * channel.count - spending.unspent;
    cutShort[wide] = spending.cutShort;
    error[wide] = imaPathErrors(channel, start, chosen.data()).reference;
  }
  EXPECT_TRUE(cutShort[0]);
  EXPECT_LT(spent[0], settings.triesPerSample * channel.count / 2) << "spent " << spent[0];
  EXPECT_LE(error[0], error[1] + error[1] / 100)
      << "the closer path is lost: " << error[0] << " against " << error[1] << ", spent "
      << spent[0] << " against " << spent[1] << (cutShort[1] ? ", cut short" : "");
}

TEST(ImaAdpcmEncoder, AHeldValueIsExactWithTheSmallestStep) {
  for (int16_t held : {int16_t{0}, int16_t{-32768}, int16_t{1234}}) {
    const std::vector<int16_t> input(2 * 2049, held);
    ImaEncoderWorkspace workspace;
    std::vector<unsigned char> block(2056);
    encodeImaBlock(input.data(), 2, block.size(), 2049, &workspace, block.data());
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[6], 0);
    for (size_t i = 8; i < block.size(); ++i)
      ASSERT_EQ(block[i], 0) << held << " at byte " << i;
  }
}

TEST(ImaAdpcm, AShortLastBlockDecodesItsWholeGroups) {
  // A header and one group and a half: 1 + 8 frames.
  unsigned char block[4 + 4 + 2] = {0x10, 0x00, 0, 0, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  int16_t frames[2049];
  ASSERT_EQ(decodeImaBlock(block, sizeof block, 1, frames), 9u);
  EXPECT_EQ(frames[0], 16);
  for (int i = 1; i < 9; ++i)
    EXPECT_GT(frames[i], frames[i - 1]);  // nibble 7: up, each time more
}

}  // namespace

TEST(ImaAdpcmFast, RaisesItsStepAheadOfALeapThatTheNextSamplesHold) {
  // A loud tone whose sample wraps round from the bottom to the top, as a
  // clipped recording's does (lbreakout2's extraball): only a step raised
  // before the leap follows it; the nearest nibbles raise it too late.
  std::vector<int16_t> sound(2049);
  for (size_t i = 0; i < sound.size(); ++i)
    sound[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 700 * i / 22050.0));
  sound[300] = -32000;
  sound[301] = 32000;
  std::vector<unsigned char> block(1028);
  ImaFastWorkspace workspace;
  encodeImaBlockFast(sound.data(), 1, block.size(), sound.size(), &workspace, block.data());
  std::vector<int16_t> decoded(sound.size());
  ASSERT_EQ(decodeImaBlock(block.data(), block.size(), 1, decoded.data()), sound.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < sound.size(); ++i) {
    signal += double(sound[i]) * sound[i];
    noise += (double(sound[i]) - decoded[i]) * (double(sound[i]) - decoded[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 30.0);
}
