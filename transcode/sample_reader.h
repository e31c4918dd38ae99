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
#include "codecs/resampler.h"
#include "formats/ogg_stream.h"
#include "formats/wave_file.h"
#include "base/byte_source.h"

/// What is done to a sound's samples as they are read: --mono and --rate.
struct SoundChanges {
  bool mono = false;  ///< One channel: the mean of the sound's.
  uint32_t rate = 0;  ///< The rate it is resampled to; 0 keeps its own.
};

/// The sound that reading a wave file with its changes gives.
struct SoundRead {
  unsigned channels = 0;
  uint32_t sampleRate = 0;
  uint64_t frames = 0;
  bool downMixed = false;  ///< Of more channels, read as their mean.
  bool resampled = false;  ///< At another rate than the file's.
};

/// What reading wave with changes gives: a sound of one channel only
/// from more, and resampled only to another rate than its own.
SoundRead soundRead(const WaveFile& wave, const SoundChanges& changes);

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
  /// Of a sound at another rate (--rate): the frames come through here.
  bool resampling = false;
  Resampler resampler;
  std::vector<int16_t> unresampled;
};

/// The frames that the data chunk of wave holds: whole frames of the plain
/// encodings; for ADPCM the blocks' frames, or the fact chunk's count where
/// it falls within the last block. A fact count is a hint to trim the last
/// block's padding: where it is further off (libsndfile counts half the
/// frames of a stereo file), the blocks win.
uint64_t framesInWave(const WaveFile& wave);

/// Starts reading wave's samples from in; both must outlive the reader.
/// changes.mono gives each frame as one sample: the mean of its channels,
/// rounded to the nearest (half away from zero), exact where they agree.
/// changes.rate resamples the sound (after the mix), clipping at full
/// scale what the filters' ringing takes past it (resampler.h).
void startSampleReader(const ByteSource& in, const WaveFile& wave, SampleReader* reader,
                       const SoundChanges& changes = SoundChanges());

/// The samples that resampling clipped at full scale, of the frames read
/// (or passed over) so far.
uint64_t clippedSamples(const SampleReader& reader);

/// The most frames that one readFrames gives: a buffer of this many frames
/// takes a whole call.
const size_t kReaderFramesAtATime = 4096;

/// Puts up to maxFrames interleaved frames into frames; returns how many,
/// 0 at the end. Sets reader->failure, and returns 0, when the file no
/// longer holds what its chunks said or a block cannot be decoded.
size_t readFrames(SampleReader* reader, int16_t* frames, size_t maxFrames);

/// Passes over up to count frames, as readFrames would read them: the plain
/// encodings by moving on, the others by decoding (and resampling) them.
/// Returns how many.
uint64_t skipFrames(SampleReader* reader, uint64_t count);

#endif  // QUORVEL_TRANSCODE_SAMPLE_READER_H_
