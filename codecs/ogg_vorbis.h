// The Vorbis codec, a packet at a time: its three headers read and checked
// here, its audio decoded by stb_vorbis (Debian's libstb-dev), held to a
// fixed arena of memory. The Ogg pages around the packets are walked by
// formats/, never by the decoder.
#ifndef QUORVEL_CODECS_OGG_VORBIS_H_
#define QUORVEL_CODECS_OGG_VORBIS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// What an identification header says of the sound.
struct VorbisIdentification {
  unsigned channels = 0;
  uint32_t sampleRate = 0;
};

/// Reads the identification header, the stream's first packet; false where
/// it is none: not 30 bytes of type 1 and "vorbis", a version other than
/// 0, no channel, a rate of 0, block sizes outside 64 to 8192 or out of
/// order, or no framing bit.
bool readVorbisIdentification(const unsigned char* packet, size_t size,
                              VorbisIdentification* id);

/// True when packet begins as an Opus stream's first packet does.
bool isOpusIdentification(const unsigned char* packet, size_t size);

/// True when packet is a comment header whose vendor string and comments,
/// their count and each length, lie within its bytes, framing bit and all.
bool isVorbisCommentHeader(const unsigned char* packet, size_t size);

/// The most memory that one decoder takes, its setup and the buffers of a
/// frame together: real streams take a few hundred kilobytes.
const size_t kVorbisDecoderMemory = size_t{2} << 20;

struct stb_vorbis;

/// A stream's decoder, in an arena of kVorbisDecoderMemory bytes that
/// holds all it allocates: freed with the object, whatever state the
/// decoder stopped in.
struct VorbisDecoder {
  std::unique_ptr<unsigned char[]> arena;
  stb_vorbis* decoder = nullptr;    ///< Within the arena.
  unsigned channels = 0;
  std::vector<unsigned char> page;  ///< The page handed to the decoder.
};

/// Sets decoder up from the identification and setup headers (the
/// comments are never handed to it); false where the setup header is
/// damaged or asks for more memory than the arena holds.
bool startVorbisDecoder(const std::vector<unsigned char>& identification,
                        const std::vector<unsigned char>& setup, VorbisDecoder* decoder);

/// Decodes one audio packet, adding its frames, interleaved, to frames
/// (the first packet of a stream adds none, as Vorbis overlaps them); an
/// empty packet adds nothing. False where the packet is damaged.
bool decodeVorbisPacket(VorbisDecoder* decoder, const unsigned char* packet, size_t size,
                        std::vector<int16_t>* frames);

#endif  // QUORVEL_CODECS_OGG_VORBIS_H_
