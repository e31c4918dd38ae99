/*
 * Builds both headers as growing byte vectors, field by field in file order, through small helpers
 * that fix each number's width and little-endian order. The RIFF size comes first, so each builder
 * passes its final header length, 44 or 60, before the rest exists; that number must match what
 * the later appends add up to. The data size is always the last field, so the samples can follow
 * directly.
 */
#include "formats/wave_header.h"

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"
#include "formats/wave_format.h"

namespace {

// Keeps only the low 16 bits of value, so callers must pass numbers that fit.
void append16(std::vector<unsigned char>* bytes, uint32_t value) {
  unsigned char stored[2];
  writeLittleEndian16(stored, static_cast<uint16_t>(value));
  bytes->insert(bytes->end(), stored, stored + 2);
}

void append32(std::vector<unsigned char>* bytes, uint32_t value) {
  unsigned char stored[4];
  writeLittleEndian32(stored, value);
  bytes->insert(bytes->end(), stored, stored + 4);
}

void appendTag(std::vector<unsigned char>* bytes, const char* tag) {
  for (int i = 0; i < 4; ++i)
    bytes->push_back(static_cast<unsigned char>(tag[i]));
}

// "RIFF", the size of all that follows, "WAVE": the header's own bytes
// after the first 8, the samples, and the pad byte after an odd count.
void appendRiff(std::vector<unsigned char>* bytes, uint32_t headerBytes,
                uint32_t dataBytes) {
  // Summed in 64 bits because the total can pass 32: 7 data bytes after a 44-byte header give 36 +
  // 7 + 1 = 44, but dataBytes near 0xFFFFFFFF would wrap to a small size. A total too large is
  // stored as 0xFFFFFFFF.
  const uint64_t size = uint64_t{headerBytes} - 8 + dataBytes + (dataBytes & 1);
  appendTag(bytes, "RIFF");
  append32(bytes, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
  appendTag(bytes, "WAVE");
}

}  // namespace

std::vector<unsigned char> pcmWaveHeader(unsigned channels, uint32_t sampleRate,
                                         unsigned bitsPerSample, uint32_t dataBytes) {
  // A depth between whole bytes (12, 20 bits) fills its last byte.
  const uint32_t frameBytes = channels * ((bitsPerSample + 7) / 8);
  std::vector<unsigned char> bytes;
  appendRiff(&bytes, 44, dataBytes);
  appendTag(&bytes, "fmt ");
  append32(&bytes, 16);
  append16(&bytes, kPcmFormatTag);
  append16(&bytes, channels);
  append32(&bytes, sampleRate);
  // Bytes per second, in 32-bit arithmetic: 44100 Hz in 16-bit stereo gives 44100 * 4 = 176400.
  // Frames of up to 4 bytes cannot overflow it at a rate that isUsableSampleRate accepts.
  append32(&bytes, sampleRate * frameBytes);
  append16(&bytes, frameBytes);
  // The depth is stored unrounded: 12 stays 12 here, although frameBytes counts 2 bytes for each
  // such sample.
  append16(&bytes, bitsPerSample);
  appendTag(&bytes, "data");
  append32(&bytes, dataBytes);
  return bytes;
}

std::vector<unsigned char> imaWaveHeader(unsigned channels, uint32_t sampleRate,
                                         uint16_t blockAlign, uint32_t frames,
                                         uint32_t dataBytes) {
  const uint32_t samplesPerBlock =
      static_cast<uint32_t>(imaSamplesPerBlock(blockAlign, channels));
  std::vector<unsigned char> bytes;
  appendRiff(&bytes, 60, dataBytes);
  appendTag(&bytes, "fmt ");
  append32(&bytes, 20);
  append16(&bytes, kImaAdpcmFormatTag);
  append16(&bytes, channels);
  append32(&bytes, sampleRate);
  // Multiplies before dividing, and in 64 bits, to keep precision and the high bits: 22050 Hz with
  // 2049 samples in a 1028-byte block gives 22667400 / 2049 = 11062. The block must hold at least
  // one sample, or this divides by zero.
  append32(&bytes, static_cast<uint32_t>(uint64_t{sampleRate} * blockAlign / samplesPerBlock));
  append16(&bytes, blockAlign);
  append16(&bytes, 4);  // bits per sample
  append16(&bytes, 2);  // extra bytes: the samples per block
  append16(&bytes, samplesPerBlock);
  appendTag(&bytes, "fact");
  append32(&bytes, 4);
  append32(&bytes, frames);
  appendTag(&bytes, "data");
  append32(&bytes, dataBytes);
  return bytes;
}
