// Wave files built byte by byte for the tests, so that each test shows the
// exact bytes that make its case.
#ifndef QUORVEL_TESTS_WAVE_FIXTURES_H_
#define QUORVEL_TESTS_WAVE_FIXTURES_H_

#include <cstddef>
#include <cstdint>
#include <string>

std::string littleEndian16(uint16_t value);
std::string littleEndian32(uint32_t value);

/// The little-endian 32-bit number at byte at of bytes.
uint32_t littleEndian32At(const std::string& bytes, size_t at);

/// A chunk: tag, the body's size, the body, and a pad byte after an odd size.
std::string waveChunk(const std::string& tag, const std::string& body);

/// A chunk header whose size field claims claimedSize, followed by body.
std::string forgedChunk(const std::string& tag, uint32_t claimedSize,
                        const std::string& body);

/// The body of a 16-byte PCM format chunk.
std::string pcmFormat(uint16_t channels, uint32_t sampleRate,
                      uint16_t bitsPerSample, uint16_t blockAlign);

/// The body of a 20-byte IMA ADPCM format chunk.
std::string adpcmFormat(uint16_t channels, uint32_t sampleRate,
                        uint16_t blockAlign);

/// "RIFF", the size of what follows, "WAVE", then chunks.
std::string riffWave(const std::string& chunks);

/// A canonical PCM file: format chunk, then data chunk.
std::string canonicalPcm(uint16_t channels, uint32_t sampleRate,
                         uint16_t bitsPerSample, const std::string& samples);

/// A canonical IMA ADPCM file: format, fact and data chunks.
std::string canonicalAdpcm(uint16_t channels, uint32_t sampleRate,
                           uint16_t blockAlign, uint32_t sampleCount,
                           const std::string& samples);

/// count bytes that differ from each other and from their neighbours.
std::string sampleBytes(size_t count);

/// sampleBytes(count) as IMA ADPCM blocks of blockAlign bytes for channels
/// whose headers players take: a step index of at most 88, a zero byte.
std::string imaBlockBytes(size_t count, unsigned channels, size_t blockAlign);

/// Bytes written from hex pairs: "57 42 4F".
std::string fromHex(const std::string& hex);

#endif  // QUORVEL_TESTS_WAVE_FIXTURES_H_
