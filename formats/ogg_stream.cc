#include "formats/ogg_stream.h"

#include <array>
#include <cstring>

#include "base/little_endian.h"

namespace {

const size_t kPageHeaderBytes = 27;
const unsigned char kContinuedPacket = 0x01, kFirstPage = 0x02, kLastPage = 0x04;
const uint64_t kNoGranule = ~uint64_t{0};

// The table of Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit
// first, starting from 0, nothing added at the end.
constexpr std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

uint64_t readLittleEndian64(const unsigned char* bytes) {
  return uint64_t{readLittleEndian32(bytes)} | uint64_t{readLittleEndian32(bytes + 4)} << 32;
}

bool beginsWithCapture(const unsigned char* bytes) { return memcmp(bytes, "OggS", 4) == 0; }

// Reads and checks the page at reader->nextPage into reader->page, where
// a packet runs on into it when inPacket.
Fault readPage(OggPacketReader* reader, bool inPacket) {
  const uint64_t offset = reader->nextPage;
  std::vector<unsigned char>& page = reader->page;
  page.resize(kPageHeaderBytes);
  // A file that ends before a page that says so ends the stream was cut.
  if (readBytesAt(reader->in, offset, page.data(), kPageHeaderBytes) != kPageHeaderBytes)
    return ConversionOutcome::InputDamaged;
  if (!beginsWithCapture(page.data()))
    return reader->pagesRead == 0 ? ConversionOutcome::BadOggVorbis
                                  : ConversionOutcome::InputDamaged;
  if (page[4] != 0)
    return ConversionOutcome::BadOggVorbis;
  const unsigned segments = page[26];
  page.resize(kPageHeaderBytes + segments);
  if (readBytesAt(reader->in, offset + kPageHeaderBytes, page.data() + kPageHeaderBytes,
                  segments) != segments)
    return ConversionOutcome::InputDamaged;
  size_t bodyBytes = 0;
  for (unsigned i = 0; i < segments; ++i)
    bodyBytes += page[kPageHeaderBytes + i];
  const size_t headerBytes = kPageHeaderBytes + segments;
  page.resize(headerBytes + bodyBytes);
  if (readBytesAt(reader->in, offset + headerBytes, page.data() + headerBytes, bodyBytes) !=
      bodyBytes)
    return ConversionOutcome::InputDamaged;
  if (oggPageChecksum(page.data(), page.size()) != readLittleEndian32(&page[22]))
    return ConversionOutcome::InputDamaged;

  const unsigned char flags = page[5];
  const uint32_t serial = readLittleEndian32(&page[14]);
  const uint32_t sequence = readLittleEndian32(&page[18]);
  if (reader->pagesRead == 0) {
    // A stream's first page says so; one without it is a stream's middle.
    if (!(flags & kFirstPage))
      return ConversionOutcome::BadOggVorbis;
    reader->serial = serial;
    reader->firstSequence = sequence;
  } else {
    // Another stream's pages between this one's: a video's picture and
    // sound, or a second sound.
    if (serial != reader->serial)
      return ConversionOutcome::OggManyStreams;
    if ((flags & kFirstPage) || sequence != reader->firstSequence + reader->pagesRead)
      return ConversionOutcome::InputDamaged;
  }
  if (((flags & kContinuedPacket) != 0) != inPacket)
    return ConversionOutcome::InputDamaged;
  reader->granule = readLittleEndian64(&page[6]);
  reader->lastPage = (flags & kLastPage) != 0;
  ++reader->pagesRead;
  reader->nextPage = offset + page.size();
  reader->segment = 0;
  reader->bodyAt = headerBytes;
  return std::nullopt;
}

// After the page that ends the stream: a stream that begins there is a
// second sound chained to the first. Other bytes (a tag some tools append)
// are no part of the stream.
Fault checkAfterLastPage(const OggPacketReader& reader) {
  unsigned char next[6];
  if (readBytesAt(reader.in, reader.nextPage, next, sizeof next) == sizeof next &&
      beginsWithCapture(next) && (next[5] & kFirstPage))
    return ConversionOutcome::OggChained;
  return std::nullopt;
}

bool isSetupHeader(const std::vector<unsigned char>& packet) {
  return packet.size() >= 7 && packet[0] == 5 && memcmp(&packet[1], "vorbis", 6) == 0;
}

}  // namespace

uint32_t oggPageChecksum(const unsigned char* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

void startOggPackets(const ByteSource& in, OggPacketReader* reader) {
  *reader = OggPacketReader();
  reader->in = in;
}

Fault nextOggPacket(OggPacketReader* reader, std::vector<unsigned char>* packet, bool* ended) {
  packet->clear();
  *ended = false;
  bool inPacket = false;
  for (;;) {
    const unsigned segments = reader->page.empty() ? 0 : reader->page[26];
    if (reader->page.empty() || reader->segment == segments) {
      if (reader->lastPage) {
        // The last page may not leave a packet to go on.
        if (inPacket)
          return ConversionOutcome::InputDamaged;
        *ended = true;
        return checkAfterLastPage(*reader);
      }
      if (const Fault fault = readPage(reader, inPacket))
        return fault;
      continue;
    }
    const unsigned length = reader->page[kPageHeaderBytes + reader->segment];
    if (packet->size() + length > kLargestOggPacket)
      return ConversionOutcome::BadOggVorbis;
    const unsigned char* bytes = reader->page.data() + reader->bodyAt;
    packet->insert(packet->end(), bytes, bytes + length);
    reader->bodyAt += length;
    ++reader->segment;
    // A segment of fewer than 255 bytes ends its packet.
    if (length < 255)
      return std::nullopt;
    inPacket = true;
  }
}

Fault readOggVorbisStream(const ByteSource& in, OggVorbisStream* stream) {
  OggPacketReader reader;
  startOggPackets(in, &reader);
  std::vector<unsigned char> packet;
  bool ended = false;
  if (const Fault fault = nextOggPacket(&reader, &packet, &ended))
    return fault;
  if (isOpusIdentification(packet.data(), packet.size()))
    return ConversionOutcome::OggOpus;
  if (ended || !readVorbisIdentification(packet.data(), packet.size(), &stream->format)) {
    // A video's first stream is its picture; its sound comes after.
    std::vector<unsigned char> next;
    if (!ended && nextOggPacket(&reader, &next, &ended) == ConversionOutcome::OggManyStreams)
      return ConversionOutcome::OggManyStreams;
    return ConversionOutcome::BadOggVorbis;
  }
  stream->identification = packet;
  if (const Fault fault = nextOggPacket(&reader, &packet, &ended))
    return fault;
  if (ended || !isVorbisCommentHeader(packet.data(), packet.size()))
    return ConversionOutcome::BadOggVorbis;
  if (const Fault fault = nextOggPacket(&reader, &stream->setup, &ended))
    return fault;
  if (ended || !isSetupHeader(stream->setup))
    return ConversionOutcome::BadOggVorbis;
  // The decoder tries the setup now, within its arena, so that a file it
  // cannot take is refused before anything is written.
  {
    VorbisDecoder decoder;
    if (!startVorbisDecoder(stream->identification, stream->setup, &decoder))
      return ConversionOutcome::BadOggVorbis;
  }
  // Every page to the end, so that a file cut short or damaged anywhere is
  // refused before its first sample.
  while (!ended)
    if (const Fault fault = nextOggPacket(&reader, &packet, &ended))
      return fault;
  if (reader.granule == kNoGranule)
    return ConversionOutcome::InputDamaged;
  stream->frames = reader.granule;
  return std::nullopt;
}

Fault skipOggVorbisHeaders(OggPacketReader* reader) {
  std::vector<unsigned char> packet;
  bool ended = false;
  for (int header = 0; header < 3; ++header) {
    if (const Fault fault = nextOggPacket(reader, &packet, &ended))
      return fault;
    if (ended)
      return ConversionOutcome::InputDamaged;
  }
  return std::nullopt;
}
