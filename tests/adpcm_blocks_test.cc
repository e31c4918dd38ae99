// The game's ADPCM blocks as the program encodes them: a group's blocks
// searched, chosen together, finished and written, on one thread or many.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/byte_source.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "formats/wave_file.h"
#include "multiplying_decoder.h"
#include "tests/wave_fixtures.h"
#include "transcode/adpcm_blocks.h"
#include "transcode/encoder_pool.h"
#include "transcode/sample_reader.h"

namespace {

uint64_t squaredError(const int16_t* a, const int16_t* b, size_t count) {
  uint64_t error = 0;
  for (size_t i = 0; i < count; ++i)
    error += static_cast<uint64_t>((a[i] - b[i]) * (a[i] - b[i]));
  return error;
}

// The blocks of a mono sound as the program encodes them, on threads
// threads (0: the caller's own).
std::vector<unsigned char> encodedBlocks(const std::vector<int16_t>& input, unsigned threads) {
  std::string samples;
  for (int16_t sample : input)
    samples += littleEndian16(static_cast<uint16_t>(sample));
  const std::string bytes = canonicalPcm(1, 22050, 16, samples);
  WaveFile wave;
  EXPECT_FALSE(readWaveFile(memoryBytes(bytes.data(), bytes.size()), &wave));
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  SampleReader reader;
  startSampleReader(memoryBytes(bytes.data(), bytes.size()), wave, &reader);
  AdpcmEncoderPool pool;
  startEncoderPool(&pool, threads);
  std::vector<unsigned char> blocks;
  BlockSink sink;
  sink.memory = &blocks;
  encodeAdpcmBlocks(&reader, layout, layout.blockCount, &sink, &pool);
  return blocks;
}

TEST(AdpcmBlocks, AGroupHoldsTheLossTogetherWhereSomeOfItsBlocksMissMore) {
  // Quiet blocks, where the two decoders round most apart: a tone of a
  // few steps, which alone climbs the weights to hold the loss, and +-1
  // dither, which sox writes for silence and where the closer path lies
  // at the first weight. Each block alone holds the loss at a cost to the
  // game's decoder; the group holds it together, closer, and no block
  // misses more than its own looser loss. On four threads, the same bytes.
  const size_t blocks = kImaBlocksPerLossGroup, frames = 2049;
  std::vector<int16_t> input(blocks * frames);
  uint32_t noise = 12345;
  for (size_t i = 0; i < input.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const double tone = 2 * std::sin(static_cast<double>(i) * 2 * M_PI / 40);
    input[i] = static_cast<int16_t>((i / frames) % 2 == 0 ? std::lround(tone)
                                                           : static_cast<int>((noise >> 16) % 3) - 1);
  }
  const std::vector<unsigned char> bytes = encodedBlocks(input, 0);
  ASSERT_EQ(bytes.size(), blocks * 1028);
  EXPECT_EQ(encodedBlocks(input, 4), bytes);
  ImaEncoderWorkspace workspace;
  uint64_t reference = 0, byFfmpeg = 0, referenceAlone = 0;
  size_t closerBlocks = 0;
  for (size_t b = 0; b < blocks; ++b) {
    SCOPED_TRACE(b);
    const int16_t* block = &input[b * frames];
    const unsigned char* encoded = &bytes[b * 1028];
    std::vector<int16_t> decoded(frames);
    decodeImaBlock(encoded, 1028, 1, decoded.data());
    const uint64_t ofBlock = squaredError(block, decoded.data(), frames);
    const uint64_t ofBlockByFfmpeg =
        squaredError(block, decodedByFfmpeg(encoded, frames).data(), frames);
    EXPECT_LE(ofBlockByFfmpeg * 100, ofBlock * kImaMostBlockMultiplyingLoss);
    std::vector<unsigned char> alone(1028);
    encodeImaBlock(block, 1, alone.size(), frames, &workspace, alone.data());
    decodeImaBlock(alone.data(), alone.size(), 1, decoded.data());
    const uint64_t ofAlone = squaredError(block, decoded.data(), frames);
    closerBlocks += ofBlock < ofAlone;
    reference += ofBlock;
    byFfmpeg += ofBlockByFfmpeg;
    referenceAlone += ofAlone;
  }
  EXPECT_LE(10 * std::log10(static_cast<double>(byFfmpeg) / static_cast<double>(reference)), 1.7)
      << "reference " << reference << ", ffmpeg " << byFfmpeg;
  EXPECT_LT(reference, referenceAlone);
  EXPECT_GT(closerBlocks, 0u);
}

double snrOf(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded) {
  double signal = 0, miss = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    signal += static_cast<double>(input[i]) * input[i];
    miss += static_cast<double>(input[i] - decoded[i]) * (input[i] - decoded[i]);
  }
  return 10 * std::log10(signal / miss);
}

TEST(AdpcmBlocks, AQuietRingingToneComesNearItsOptimum) {
  // Two tones of a telephone's ring, 1000 and 1300 Hz at 44.1 kHz, their
  // peaks at -40 dBFS: the best paths reach a sample with other steps, and
  // drift otherwise under ffmpeg's decoder, than the first path there. Its
  // optimum under the game's decoder is 38.4 dB; a search that merged
  // paths by their sample alone came 1.5 dB short of it, and 1.2 dB more
  // under ffmpeg's decoder.
  const size_t blocks = 22, frames = 2049;
  std::vector<int16_t> input(blocks * frames);
  for (size_t i = 0; i < input.size(); ++i) {
    const double t = static_cast<double>(i) / 44100;
    input[i] = static_cast<int16_t>(
        std::lround(164.5 * (std::sin(2 * M_PI * 1000 * t) + std::sin(2 * M_PI * 1300 * t))));
  }
  const std::vector<unsigned char> bytes = encodedBlocks(input, 0);
  ASSERT_EQ(bytes.size(), blocks * 1028);
  std::vector<int16_t> decoded(input.size()), byFfmpeg(input.size());
  for (size_t b = 0; b < blocks; ++b) {
    decodeImaBlock(&bytes[b * 1028], 1028, 1, &decoded[b * frames]);
    const std::vector<int16_t> block = decodedByFfmpeg(&bytes[b * 1028], frames);
    std::copy(block.begin(), block.end(), byFfmpeg.begin() + static_cast<long>(b * frames));
  }
  const double snr = snrOf(input, decoded);
  EXPECT_GE(snr, 37.4);
  EXPECT_LE(snr - snrOf(input, byFfmpeg), 1.7);
}

TEST(AdpcmBlocks, AStereoBlockOfOneChannelTwiceHoldsTheMonoBlockInEach) {
  // Its second channel takes the first's search: each must decode as the
  // mono block does, through the search and the finish at every weight.
  const size_t frames = 2049;
  std::vector<int16_t> mono(frames), stereo(2 * frames);
  uint32_t noise = 99;
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double decay = std::exp(-static_cast<double>(i) / 400);
    mono[i] = static_cast<int16_t>(std::lround(
        20000 * decay * std::sin(static_cast<double>(i) * 0.3) + ((noise >> 16) % 65) - 32));
    stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  }
  ImaEncoderWorkspace workspace;
  std::vector<unsigned char> monoBlock(1028), stereoBlock(2056);
  encodeImaBlock(mono.data(), 1, monoBlock.size(), frames, &workspace, monoBlock.data());
  encodeImaBlock(stereo.data(), 2, stereoBlock.size(), frames, &workspace, stereoBlock.data());
  std::vector<int16_t> monoDecoded(frames), stereoDecoded(2 * frames);
  decodeImaBlock(monoBlock.data(), monoBlock.size(), 1, monoDecoded.data());
  decodeImaBlock(stereoBlock.data(), stereoBlock.size(), 2, stereoDecoded.data());
  for (size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(stereoDecoded[2 * i], monoDecoded[i]) << i;
    ASSERT_EQ(stereoDecoded[2 * i + 1], monoDecoded[i]) << i;
  }
}

}  // namespace
