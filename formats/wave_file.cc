#include "formats/wave_file.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "codecs/ogg_vorbis.h"
#include "codecs/pcm_samples.h"
#include "formats/riff_chunks.h"
#include "formats/wave_header.h"

namespace {

// No real format chunk comes near this; a larger one is not read into
// memory whole.
const uint32_t kLargestFormatChunk = 1 << 16;

// Writers that stream to a pipe cannot go back to fill in the data chunk's
// size, and leave one of these there: ffmpeg 0xFFFFFFFF, sox and espeak-ng
// 0x7FFFF000. Such a chunk is read to the end of the file. Any other size
// that runs past the end is a real one, of a file cut short (a download
// that stopped, a copy onto a full disk).
bool isStreamedDataSize(uint32_t size) { return size == 0xFFFFFFFFu || size == 0x7FFFF000u; }

}  // namespace

Fault readWaveFile(const ByteSource& in, WaveFile* wave) {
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
      const Fault parsed = parseWaveFormat(body.data(), chunk.size, &wave->format);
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
      const uint64_t inFile = isStreamedDataSize(chunk.size) ? in.length - chunk.bodyOffset
                                                             : bodyBytesInFile(walk, chunk);
      if (inFile > 0xFFFFFFFFu)
        return ConversionOutcome::InputTooLong;
      wave->dataOffset = chunk.bodyOffset;
      wave->dataBytes = static_cast<uint32_t>(inFile);
      return std::nullopt;
    }
  }
  return haveFormat ? ConversionOutcome::InputDamaged : ConversionOutcome::NoFormatChunk;
}

ByteSource waveBytes(const OpenedWave& opened) {
  return opened.decoded.empty() ? fileBytes(opened.file)
                                : memoryBytes(opened.decoded.data(), opened.decoded.size());
}

namespace {

// The largest Ogg file read into memory whole: far more than a sound of a
// game holds, and what decodes from it still fits a .cau.
const uint64_t kLargestOggFile = uint64_t{1} << 30;

// Decodes the Ogg Vorbis file in into opened->decoded, as a 16-bit PCM wave
// file in memory.
Fault decodeOggFile(const InputFile& in, OpenedWave* opened) {
  if (in.length > kLargestOggFile)
    return ConversionOutcome::InputTooLong;
  std::vector<unsigned char> bytes(static_cast<size_t>(in.length));
  if (readInputAt(in, 0, bytes.data(), bytes.size()) != bytes.size())
    return ConversionOutcome::InputDamaged;
  VorbisSound sound;
  if (!decodeOggVorbis(bytes.data(), bytes.size(), &sound))
    return ConversionOutcome::BadOggVorbis;
  if (sound.channels < 1 || sound.channels > 2)
    return ConversionOutcome::UnsupportedChannels;
  if (!isUsableSampleRate(sound.sampleRate))
    return ConversionOutcome::BadSampleRate;
  const uint64_t dataBytes = uint64_t{sound.samples.size()} * 2;
  if (dataBytes > 0xFFFFFFFFu)
    return ConversionOutcome::InputTooLong;
  opened->decoded = pcmWaveHeader(sound.channels, sound.sampleRate, 16,
                                  static_cast<uint32_t>(dataBytes));
  const size_t header = opened->decoded.size();
  opened->decoded.resize(header + static_cast<size_t>(dataBytes));
  int16SamplesToBytes(sound.samples.data(), sound.samples.size(), &opened->decoded[header]);
  return std::nullopt;
}

}  // namespace

Fault openWave(const std::string& path, OpenedWave* opened) {
  opened->path = path;
  if (!openInputFile(path, &opened->file))
    return ConversionOutcome::InputUnreadable;
  unsigned char start[4];
  if (readInputAt(opened->file, 0, start, sizeof start) == sizeof start &&
      looksLikeOgg(start, sizeof start))
    if (const Fault fault = decodeOggFile(opened->file, opened))
      return fault;
  return readWaveFile(waveBytes(*opened), &opened->wave);
}
