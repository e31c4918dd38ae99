// Ogg Vorbis, as the games' sounds ship it, decoded to 16-bit frames by
// stb_vorbis (Debian's libstb-dev), compiled into every build.
#ifndef QUORVEL_CODECS_OGG_VORBIS_H_
#define QUORVEL_CODECS_OGG_VORBIS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// A whole sound, decoded.
struct VorbisSound {
  unsigned channels = 0;
  uint32_t sampleRate = 0;
  std::vector<int16_t> samples;  ///< Interleaved frames.
};

/// True when bytes begin as an Ogg stream does ("OggS").
bool looksLikeOgg(const unsigned char* bytes, size_t size);

/// Decodes the Ogg Vorbis stream of size bytes at bytes into sound, every
/// frame of it; false where it is no Vorbis stream, or breaks off.
bool decodeOggVorbis(const unsigned char* bytes, size_t size, VorbisSound* sound);

#endif  // QUORVEL_CODECS_OGG_VORBIS_H_
