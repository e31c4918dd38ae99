#include "formats/wave_file.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "codecs/pcm_samples.h"
#include "formats/riff_chunks.h"
#include "formats/wave_header.h"

namespace {

// No real format chunk comes near this; a larger one is not read into
// memory whole.
const uint32_t kLargestFormatChunk = 1 << 16;

// Writers that stream to a pipe cannot go back to fill in the data chunk's
// size, and leave a placeholder there: ffmpeg 0xFFFFFFFF, sox and
// espeak-ng 0x7FFFF000, lame --decode 0x7FFFFFFF, oggdec 0x7FFFFFD3 (the
// largest size less its header), arecord 0x80000000, mpg123 0. Such a
// chunk is read to the end of the file. Any other size that runs past the
// end is a real one, of a file cut short (a download that stopped, a copy
// onto a full disk).
bool isStreamedDataSize(uint32_t size) { return size == 0 || size >= 0x7FFF0000u; }

// True when the bytes at offset begin as a chunk does, a name of four
// printable letters whose size fits the file: then a data chunk of size 0
// before them is a real, empty one, not mpg123's placeholder before the
// sound.
bool chunkFollows(const ByteSource& in, uint64_t offset) {
  unsigned char header[8];
  if (readBytesAt(in, offset, header, sizeof header) != sizeof header)
    return false;
  for (int i = 0; i < 4; ++i)
    if (header[i] < 0x20 || header[i] > 0x7E)
      return false;
  return readLittleEndian32(header + 4) <= in.length - offset - sizeof header;
}

}  // namespace

Fault readWaveFile(const ByteSource& in, WaveFile* wave, bool takesSurround) {
  unsigned char riff[kFirstRiffChunk];
  if (readBytesAt(in, 0, riff, sizeof riff) != sizeof riff ||
      memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
    return ConversionOutcome::NotRiffWave;

  // The RIFF size itself is not trusted: writers that stream often leave
  // it 0.
  bool haveFormat = false, seenFact = false;
  ChunkWalk walk;
  startChunkWalk(in, kFirstRiffChunk, &walk);
  RiffChunk chunk;
  while (nextChunk(&walk, &chunk)) {
    if (!chunk.complete && !(chunkIs(chunk, "data") && isStreamedDataSize(chunk.size)))
      return ConversionOutcome::InputDamaged;
    if (chunkIs(chunk, "fmt ") && !haveFormat) {
      if (chunk.size > kLargestFormatChunk)
        return ConversionOutcome::FormatChunkTooLarge;
      std::vector<unsigned char> body(chunk.size);
      if (readThroughWalk(&walk, chunk.bodyOffset, body.data(), chunk.size) != chunk.size)
        return ConversionOutcome::InputDamaged;
      const Fault parsed = parseWaveFormat(body.data(), chunk.size, &wave->format, takesSurround);
      if (parsed)
        return parsed;
      haveFormat = true;
    } else if (chunkIs(chunk, "fact")) {
      if (!seenFact && chunk.size < 4)
        wave->factTooShort = true;
      seenFact = true;
      if (chunk.size >= 4 && !wave->hasFact) {
        unsigned char count[4];
        if (readThroughWalk(&walk, chunk.bodyOffset, count, sizeof count) != sizeof count)
          return ConversionOutcome::InputDamaged;
        wave->hasFact = true;
        wave->factFrames = readLittleEndian32(count);
      }
    } else if (chunkIs(chunk, "data")) {
      // Samples before any format cannot be read as anything.
      if (!haveFormat)
        return ConversionOutcome::NoFormatChunk;
      // A placeholder counts nothing: the samples are all that the file
      // holds from here, shorter or longer than it says. More than a
      // 32-bit size can count, as a streamed file longer than 4 GiB has,
      // would be cut short without a word.
      const bool placeholder = isStreamedDataSize(chunk.size) &&
                               (chunk.size != 0 || !chunkFollows(in, chunk.bodyOffset));
      const uint64_t inFile =
          placeholder ? in.length - chunk.bodyOffset : bodyBytesInFile(walk, chunk);
      if (inFile > 0xFFFFFFFFu)
        return ConversionOutcome::InputTooLong;
      wave->dataOffset = chunk.bodyOffset;
      wave->dataBytes = static_cast<uint32_t>(inFile);
      return std::nullopt;
    }
  }
  return haveFormat ? ConversionOutcome::InputDamaged : ConversionOutcome::NoFormatChunk;
}

ByteSource waveBytes(const OpenedWave& opened) { return fileBytes(opened.file); }

Fault readOggVorbisFile(const ByteSource& in, WaveFile* wave, bool takesSurround) {
  OggVorbisStream& stream = wave->vorbis;
  if (const Fault fault = readOggVorbisStream(in, &stream))
    return fault;
  if (stream.format.channels > (takesSurround ? kMostDownMixedChannels : 2))
    return ConversionOutcome::UnsupportedChannels;
  if (!isUsableSampleRate(stream.format.sampleRate))
    return ConversionOutcome::BadSampleRate;
  WaveFormat& format = wave->format;
  format.encoding = SampleEncoding::Vorbis;
  format.channels = stream.format.channels;
  format.sampleRate = stream.format.sampleRate;
  format.bitsPerSample = 16;
  format.blockAlign = 2 * format.channels;
  const uint64_t dataBytes = stream.frames * format.blockAlign;
  if (stream.frames > 0xFFFFFFFFu || dataBytes > 0xFFFFFFFFu)
    return ConversionOutcome::InputTooLong;
  wave->dataOffset = 0;
  wave->dataBytes = static_cast<uint32_t>(dataBytes);
  return std::nullopt;
}

Fault openWave(const std::string& path, OpenedWave* opened, bool takesSurround) {
  opened->path = path;
  if (!openInputFile(path, &opened->file))
    return ConversionOutcome::InputUnreadable;
  unsigned char start[4];
  // Known by its first bytes, whatever its name.
  if (readInputAt(opened->file, 0, start, sizeof start) == sizeof start &&
      memcmp(start, "OggS", 4) == 0)
    return readOggVorbisFile(waveBytes(*opened), &opened->wave, takesSurround);
  return readWaveFile(waveBytes(*opened), &opened->wave, takesSurround);
}
