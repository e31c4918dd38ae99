// The format chunk of a wave file and what it says about the samples:
// every field is checked against the encoding and against the chunk's own
// length before anything uses it.
#ifndef QUORVEL_FORMATS_WAVE_FORMAT_H_
#define QUORVEL_FORMATS_WAVE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/ms_adpcm.h"
#include "base/conversion_outcome.h"

/// How the samples are stored. Vorbis is an Ogg file's, read as 16-bit
/// frames (formats/ogg_stream.h); the rest are a wave file's.
enum class SampleEncoding { Pcm, Float, ALaw, MuLaw, ImaAdpcm, MsAdpcm, Vorbis };

/// A checked format chunk.
struct WaveFormat {
  SampleEncoding encoding = SampleEncoding::Pcm;
  unsigned channels = 0;           ///< 1 or 2.
  uint32_t sampleRate = 0;
  size_t blockAlign = 0;           ///< Bytes of a frame, or of an ADPCM block.
  unsigned bitsPerSample = 0;      ///< Of the stored samples (4 for ADPCM).
  size_t samplesPerBlock = 1;      ///< Frames in a block (1 but for ADPCM).
  std::vector<MsAdpcmCoefficients> coefficients;  ///< Microsoft ADPCM only.
};

/// True for the sample rates that Quorvel reads and writes, in a wave file
/// and in a .cau alike: 1 to 2^30 - 1, so that a .wav of any of its
/// sounds, up to 16-bit stereo as --pcm16 writes it, holds its byte rate
/// in 32 bits and its rate where players read a signed 32-bit number.
bool isUsableSampleRate(uint32_t sampleRate);

/// The format tags that wave files use for the encodings taken here.
const uint16_t kPcmFormatTag = 1;
const uint16_t kImaAdpcmFormatTag = 0x11;
const uint16_t kFloatFormatTag = 3;
const uint16_t kALawFormatTag = 6;
const uint16_t kMuLawFormatTag = 7;
const uint16_t kMsAdpcmFormatTag = 2;
const uint16_t kExtensibleFormatTag = 0xFFFE;

/// The most channels that a sound down-mixed to one (--mono) may have: 7.1.
const unsigned kMostDownMixedChannels = 8;

/// Reads and checks the body of a format chunk, size bytes at body. Finds
/// nothing wrong when the format is one that can be decoded, else the
/// reason it cannot: FormatTooShort, UnsupportedEncoding,
/// UnsupportedChannels (more than two, or where surround is taken, more
/// than kMostDownMixedChannels or ADPCM of more than two), BadSampleRate,
/// UnsupportedBits or BadBlockLayout.
Fault parseWaveFormat(const unsigned char* body, size_t size, WaveFormat* format,
                      bool takesSurround = false);

#endif  // QUORVEL_FORMATS_WAVE_FORMAT_H_
