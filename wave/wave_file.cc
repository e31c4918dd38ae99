#include "wave/wave_file.h"

#include <cstring>
#include <vector>

#include "converter/little_endian.h"

namespace {

const uint64_t kRiffHeaderBytes = 12;
const uint64_t kChunkHeaderBytes = 8;

// No real format chunk comes near this; a larger one is not read into
// memory whole.
const uint32_t kLargestFormatChunk = 1 << 16;

}  // namespace

ConversionOutcome readWaveFile(const InputFile& in, WaveFile* wave) {
  unsigned char riff[kRiffHeaderBytes];
  if (readInputAt(in, 0, riff, sizeof riff) != sizeof riff ||
      memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
    return ConversionOutcome::NotRiffWave;

  // Every position is checked against the file's length in 64 bits before
  // it is used, so a forged size can neither wrap around nor send the walk
  // back, and every step moves forward by at least one chunk header. The
  // RIFF size itself is not trusted: writers that stream often leave it 0.
  bool haveFormat = false;
  uint64_t position = kRiffHeaderBytes;
  for (;;) {
    unsigned char chunk[kChunkHeaderBytes];
    if (position + kChunkHeaderBytes > in.length ||
        readInputAt(in, position, chunk, sizeof chunk) != sizeof chunk)
      return haveFormat ? ConversionOutcome::InputDamaged
                        : ConversionOutcome::NoFormatChunk;
    position += kChunkHeaderBytes;
    const uint32_t size = readLittleEndian32(chunk + 4);
    if (position + size > in.length)
      return ConversionOutcome::InputDamaged;

    if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (size > kLargestFormatChunk)
        return ConversionOutcome::InputDamaged;
      std::vector<unsigned char> body(size);
      if (readInputAt(in, position, body.data(), size) != size)
        return ConversionOutcome::InputDamaged;
      ConversionOutcome parsed = parseWaveFormat(body.data(), size, &wave->format);
      if (parsed != ConversionOutcome::Converted)
        return parsed;
      haveFormat = true;
    } else if (memcmp(chunk, "fact", 4) == 0 && size >= 4 && !wave->hasFact) {
      unsigned char count[4];
      if (readInputAt(in, position, count, sizeof count) != sizeof count)
        return ConversionOutcome::InputDamaged;
      wave->hasFact = true;
      wave->factFrames = readLittleEndian32(count);
    } else if (memcmp(chunk, "data", 4) == 0) {
      // Samples before any format cannot be read as anything.
      if (!haveFormat)
        return ConversionOutcome::NoFormatChunk;
      wave->dataOffset = position;
      wave->dataBytes = size;
      return ConversionOutcome::Converted;
    }
    // Chunks are padded to an even length; the pad byte is not counted in
    // the size.
    position += uint64_t{size} + (size & 1);
  }
}
