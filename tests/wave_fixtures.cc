/*
 * Builds wave files as byte strings from the inside out: number writers fill the format bodies,
 * chunk helpers put tag and size before a body, and riffWave wraps the joined chunks. Sizes are
 * measured from the strings, except where forgedChunk takes the caller's word. Sample bytes follow
 * from their index alone, so every run gives the same files.
 */
#include "tests/wave_fixtures.h"

#include <sstream>

std::string littleEndian16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF),
                     static_cast<char>(value >> 8)};
}

std::string littleEndian32(uint32_t value) {
  return littleEndian16(static_cast<uint16_t>(value & 0xFFFF)) +
         littleEndian16(static_cast<uint16_t>(value >> 16));
}

uint32_t littleEndian32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Without the step through unsigned char, a byte of 0x80 or more could sign-extend over the
  // higher ones. The caller makes sure that bytes reaches at + 3.
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::string waveChunk(const std::string& tag, const std::string& body) {
  std::string chunk = forgedChunk(tag, static_cast<uint32_t>(body.size()), body);
  // The size field leaves the pad out: a 3-byte body claims 3, yet its chunk takes 12 bytes.
  if (body.size() % 2 == 1)
    chunk += '\0';
  return chunk;
}

std::string forgedChunk(const std::string& tag, uint32_t claimedSize,
                        const std::string& body) {
  return tag + littleEndian32(claimedSize) + body;
}

std::string pcmFormat(uint16_t channels, uint32_t sampleRate,
                      uint16_t bitsPerSample, uint16_t blockAlign) {
  return littleEndian16(1) + littleEndian16(channels) +
         littleEndian32(sampleRate) + littleEndian32(sampleRate * blockAlign) +
         littleEndian16(blockAlign) + littleEndian16(bitsPerSample);
}

std::string adpcmFormat(uint16_t channels, uint32_t sampleRate,
                        uint16_t blockAlign) {
  // Each channel's 4-byte header holds one sample and the rest 4 bits each: 1028 bytes mono give
  // 1024 * 8 / 4 + 1 = 2049.
  const uint16_t samplesPerBlock =
      static_cast<uint16_t>((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
  return littleEndian16(0x11) + littleEndian16(channels) +
         littleEndian32(sampleRate) +
         littleEndian32(sampleRate * blockAlign / samplesPerBlock) +
         littleEndian16(blockAlign) + littleEndian16(4) + littleEndian16(2) +
         littleEndian16(samplesPerBlock);
}

std::string riffWave(const std::string& chunks) {
  return "RIFF" + littleEndian32(static_cast<uint32_t>(4 + chunks.size())) +
         "WAVE" + chunks;
}

std::string canonicalPcm(uint16_t channels, uint32_t sampleRate,
                         uint16_t bitsPerSample, const std::string& samples) {
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  return riffWave(
      waveChunk("fmt ", pcmFormat(channels, sampleRate, bitsPerSample, blockAlign)) +
      waveChunk("data", samples));
}

std::string canonicalAdpcm(uint16_t channels, uint32_t sampleRate,
                           uint16_t blockAlign, uint32_t sampleCount,
                           const std::string& samples) {
  return riffWave(waveChunk("fmt ", adpcmFormat(channels, sampleRate, blockAlign)) +
                  waveChunk("fact", littleEndian32(sampleCount)) +
                  waveChunk("data", samples));
}

std::string sampleBytes(size_t count) {
  std::string bytes(count, '\0');
  // As 7 is odd, bytes 0 to 255 all differ; the shifted index keeps the next 256 from repeating
  // them: byte 0 is 3, byte 256 is 2.
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>((i * 7 + 3) ^ (i >> 8));
  return bytes;
}

std::string imaBlockBytes(size_t count, unsigned channels, size_t blockAlign) {
  std::string bytes = sampleBytes(count);
  // blockAlign must be above 0, or this loop never advances. A header that count cuts short stays
  // as it is.
  for (size_t block = 0; block < count; block += blockAlign)
    for (size_t header = block; header < block + 4 * channels && header + 3 < count; header += 4) {
      bytes[header + 2] = static_cast<char>(static_cast<unsigned char>(bytes[header + 2]) % 89);
      bytes[header + 3] = 0;
    }
  return bytes;
}

std::string fromHex(const std::string& hex) {
  std::istringstream in(hex);
  std::string bytes;
  unsigned value;
  // Reading ends at the first text that is not hex, keeping the bytes before it.
  while (in >> std::hex >> value)
    bytes += static_cast<char>(value);
  return bytes;
}
