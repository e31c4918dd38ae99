// The headers of the wave files that --wav writes: everything before the
// sample bytes, which follow unchanged.
#ifndef QUORVEL_FORMATS_WAVE_HEADER_H_
#define QUORVEL_FORMATS_WAVE_HEADER_H_

#include <cstdint>
#include <vector>

/// A canonical 44-byte PCM wave header: format chunk of 16 bytes, then the
/// data chunk's header for dataBytes.
std::vector<unsigned char> pcmWaveHeader(unsigned channels, uint32_t sampleRate,
                                         unsigned bitsPerSample, uint32_t dataBytes);

/// A 60-byte IMA ADPCM wave header: a 20-byte format chunk with the samples
/// per block, a fact chunk counting frames, then the data chunk's header.
std::vector<unsigned char> imaWaveHeader(unsigned channels, uint32_t sampleRate,
                                         uint16_t blockAlign, uint32_t frames,
                                         uint32_t dataBytes);

#endif  // QUORVEL_FORMATS_WAVE_HEADER_H_
