// The chunks of a RIFF WAVE file as the commands read it: where its
// format, fact and data chunks are, found by walking every chunk from the
// first.
#ifndef QUORVEL_FORMATS_WAVE_FILE_H_
#define QUORVEL_FORMATS_WAVE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/conversion_outcome.h"
#include "base/byte_source.h"
#include "formats/ogg_stream.h"
#include "formats/wave_format.h"
#include "platform/platform.h"

/// What the walk found.
struct WaveFile {
  WaveFormat format;
  /// A fact chunk of 4 bytes or more came before the data, the first such
  /// one counting factFrames (a shorter fact chunk may have come before it).
  bool hasFact = false;
  uint32_t factFrames = 0;
  /// The first fact chunk before the data held fewer than 4 bytes, which
  /// the game's copy of the blocks cannot take (a later one may count).
  bool factTooShort = false;
  uint64_t dataOffset = 0;   ///< Where the first sample byte stands.
  uint32_t dataBytes = 0;    ///< Those that the file holds.
  /// Of an Ogg Vorbis file: its headers; dataBytes are then those of its
  /// frames decoded to 16 bits.
  OggVorbisStream vorbis;
};

/// Walks the chunks of in (takesSurround: more than two channels, for a
/// down-mix, as parseWaveFormat takes them). Finds nothing wrong when it found a format that
/// can be decoded followed by a data chunk, else why not: NotRiffWave,
/// InputDamaged (a chunk runs past the end, or there is no data chunk),
/// NoFormatChunk, FormatChunkTooLarge, InputTooLong (more than 4 GiB of
/// data), or what parseWaveFormat says of the format chunk. A data chunk
/// whose size is one that writers streaming to a pipe leave ends with the
/// file.
Fault readWaveFile(const ByteSource& in, WaveFile* wave, bool takesSurround = false);

/// A sound opened once for a command: the open file and what the walk
/// over its chunks, or its Ogg pages, found. The file closes with the
/// object.
struct OpenedWave {
  std::string path;  ///< As it was opened.
  InputFile file;
  WaveFile wave;
};

/// Where the sound's bytes are read: the file, where they stand.
ByteSource waveBytes(const OpenedWave& opened);

/// Checks the Ogg Vorbis file in and describes its sound in wave as 16-bit
/// frames: nothing wrong, what readOggVorbisStream finds,
/// UnsupportedChannels, BadSampleRate or InputTooLong, all before a sample
/// is decoded.
Fault readOggVorbisFile(const ByteSource& in, WaveFile* wave, bool takesSurround = false);

/// Opens the sound at path, a wave file or an Ogg Vorbis one, and walks
/// its chunks or pages into opened: nothing wrong, InputUnreadable, or what
/// readOggVorbisFile or readWaveFile says. takesSurround: as they take it.
Fault openWave(const std::string& path, OpenedWave* opened, bool takesSurround = false);

#endif  // QUORVEL_FORMATS_WAVE_FILE_H_
