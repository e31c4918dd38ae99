// An Ogg file's pages, walked as the RIFF chunks are: each page's capture
// pattern, version, checksum and place in the sequence is checked before a
// byte of it is used, and one logical stream of Vorbis alone is taken. The
// packets it carries go to the Vorbis codec (codecs/ogg_vorbis.h).
#ifndef QUORVEL_FORMATS_OGG_STREAM_H_
#define QUORVEL_FORMATS_OGG_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_source.h"
#include "base/conversion_outcome.h"
#include "codecs/ogg_vorbis.h"

/// The checksum of an Ogg page of size bytes, its own checksum field read
/// as zeros.
uint32_t oggPageChecksum(const unsigned char* page, size_t size);

/// The most bytes that one packet may hold: far more than a real header or
/// frame of audio does (a few kilobytes).
const size_t kLargestOggPacket = size_t{1} << 20;

/// Where the reading of a stream's packets stands.
struct OggPacketReader {
  ByteSource in;
  uint64_t nextPage = 0;            ///< Where the page after this one begins.
  std::vector<unsigned char> page;  ///< This page, header and all.
  unsigned segment = 0;             ///< Its next segment to take.
  size_t bodyAt = 0;                ///< Where that segment's bytes stand in page.
  uint32_t serial = 0;              ///< The stream's, from its first page.
  uint32_t pagesRead = 0;
  uint32_t firstSequence = 0;
  uint64_t granule = 0;             ///< Of the last page read.
  bool lastPage = false;            ///< The last page read ends the stream.
};

/// Starts reading the packets of the Ogg stream in, from its first page.
void startOggPackets(const ByteSource& in, OggPacketReader* reader);

/// Reads the next packet into packet. At the stream's end finds nothing
/// wrong and sets *ended. Else why not: InputDamaged (the file ends before
/// the stream does, a page fails its checksum or is missing, a packet goes
/// on where none may), OggManyStreams, OggChained, or BadOggVorbis (a
/// packet past kLargestOggPacket, a version of Ogg other than 0).
Fault nextOggPacket(OggPacketReader* reader, std::vector<unsigned char>* packet, bool* ended);

/// An Ogg Vorbis stream's headers and length, as read before any sample.
struct OggVorbisStream {
  VorbisIdentification format;
  std::vector<unsigned char> identification, setup;  ///< The first and third packets.
  uint64_t frames = 0;  ///< As the last page's granule position counts them.
};

/// Walks every page of the Ogg file in and checks its three headers, the
/// decoder's setup among them. Finds nothing wrong, or OggOpus,
/// BadOggVorbis or what nextOggPacket finds.
Fault readOggVorbisStream(const ByteSource& in, OggVorbisStream* stream);

/// Reads past the three headers of a reader just started.
Fault skipOggVorbisHeaders(OggPacketReader* reader);

#endif  // QUORVEL_FORMATS_OGG_STREAM_H_
