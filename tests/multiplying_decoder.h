// ffmpeg's IMA ADPCM decoder, for the tests that check what it hears of
// the encoder's blocks.
#ifndef QUORVEL_TESTS_MULTIPLYING_DECODER_H_
#define QUORVEL_TESTS_MULTIPLYING_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// The frames of a mono block as ffmpeg decodes it: the same nibbles,
/// each difference (2 * magnitude + 1) * step / 8 at once, where the
/// reference adds up its shifted parts.
std::vector<int16_t> decodedByFfmpeg(const unsigned char* block, size_t frames);

#endif  // QUORVEL_TESTS_MULTIPLYING_DECODER_H_
