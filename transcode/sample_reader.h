// Reads the samples of a wave file's data chunk, or of an Ogg Vorbis
// stream, as 16-bit frames, a stretch at a time, whatever their encoding:
// nothing holds the whole file, nor its whole sound.
#ifndef QUORVEL_TRANSCODE_SAMPLE_READER_H_
#define QUORVEL_TRANSCODE_SAMPLE_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/conversion_outcome.h"
#include "codecs/ogg_vorbis.h"
#include "formats/ogg_stream.h"
#include "formats/wave_file.h"
#include "base/byte_source.h"

/// Where the reading stands.
struct SampleReader {
  ByteSource in;
  const WaveFile* wave = nullptr;
  uint64_t dataRead = 0;     ///< Bytes of the data chunk read so far.
  uint64_t framesLeft = 0;   ///< Frames still to come.
  /// Empty while all is well; else why reading stopped: InputDamaged (the
  /// file ended early) or BadPredictor.
  Fault failure;
  std::vector<unsigned char> bytes;
  std::vector<int16_t> block;  ///< A decoded ADPCM block, or Vorbis packet.
  size_t blockAt = 0;
  size_t blockFrames = 0;
  /// Of an Ogg Vorbis stream: its packets as they come, and their decoder.
  OggPacketReader packets;
  VorbisDecoder vorbis;
  /// Each frame comes as one sample, the mean of its channels (--mono).
  bool downMix = false;
  std::vector<int16_t> unmixed;
};

/// The frames that the data chunk of wave holds: whole frames of the plain
/// encodings; for ADPCM the blocks' frames, or the fact chunk's count where
/// it falls within the last block. A fact count is a hint to trim the last
/// block's padding: where it is further off (libsndfile counts half the
/// frames of a stereo file), the blocks win.
uint64_t framesInWave(const WaveFile& wave);

/// Starts reading wave's samples from in; both must outlive the reader.
/// downMix gives each frame as one sample: the mean of its channels,
/// rounded to the nearest (half away from zero), exact where they agree.
void startSampleReader(const ByteSource& in, const WaveFile& wave, SampleReader* reader,
                       bool downMix = false);

/// The most frames that one readFrames gives: a buffer of this many frames
/// takes a whole call.
const size_t kReaderFramesAtATime = 4096;

/// Puts up to maxFrames interleaved frames into frames; returns how many,
/// 0 at the end. Sets reader->failure, and returns 0, when the file no
/// longer holds what its chunks said or a block cannot be decoded.
size_t readFrames(SampleReader* reader, int16_t* frames, size_t maxFrames);

/// Passes over up to count frames, as readFrames would read them: the plain
/// encodings by moving on, ADPCM by decoding its blocks. Returns how many.
uint64_t skipFrames(SampleReader* reader, uint64_t count);

#endif  // QUORVEL_TRANSCODE_SAMPLE_READER_H_
