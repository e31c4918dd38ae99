#include "codecs/ogg_vorbis.h"

#include <cstring>

#include "base/little_endian.h"

// The decoder's declarations alone; stb_vorbis.cc compiles its code.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PULLDATA_API
#include "stb_vorbis.h"

namespace {

const size_t kIdentificationBytes = 30;

// The 7 bytes that begin each header: its type, then "vorbis".
bool isHeaderOfType(const unsigned char* packet, size_t size, unsigned char type) {
  return size >= 7 && packet[0] == type && memcmp(packet + 1, "vorbis", 6) == 0;
}

// The pages of one packet as the decoder reads them, the packet cut into
// segments of 255 bytes and a shorter last one, 255 segments a page. The
// decoder checks neither the checksum nor the stream's number, and a
// granule position of all ones asks it to trim nothing: the container was
// checked, and the sound is trimmed, where the file is read.
void appendPagesOf(const unsigned char* packet, size_t size, unsigned char firstFlags,
                   std::vector<unsigned char>* pages) {
  size_t segments = size / 255 + 1;
  size_t at = 0;
  bool continued = false;
  while (segments > 0) {
    const size_t onPage = segments < 255 ? segments : 255;
    unsigned char header[27] = {'O', 'g', 'g', 'S', 0};
    header[5] = continued ? 0x01 : firstFlags;
    memset(header + 6, continued || firstFlags == 0 ? 0xFF : 0, 8);
    header[26] = static_cast<unsigned char>(onPage);
    pages->insert(pages->end(), header, header + sizeof header);
    size_t bodyBytes = 0;
    for (size_t i = 0; i < onPage; ++i) {
      const size_t left = size - at - bodyBytes;
      const size_t segment = left < 255 ? left : 255;
      pages->push_back(static_cast<unsigned char>(segment));
      bodyBytes += segment;
    }
    pages->insert(pages->end(), packet + at, packet + at + bodyBytes);
    at += bodyBytes;
    segments -= onPage;
    continued = true;
  }
}

// Rounds to the nearest sample, ties to even, and clips (the checks first
// leave room for the step either way), as ffmpeg turns
// floating point into 16 bits. Truncation and exact differences alone: the
// C library's rounding functions follow a rounding mode that the Windows
// runtime does not keep as glibc does.
int16_t toInt16(float sample) {
  const float scaled = sample * 32768.0f;
  if (!(scaled < 32767.0f))
    return scaled != scaled ? 0 : 32767;
  if (!(scaled > -32768.0f))
    return -32768;
  int whole = static_cast<int>(scaled);
  const float part = scaled - static_cast<float>(whole);
  if (part > 0.5f || (part == 0.5f && (whole & 1)))
    ++whole;
  else if (part < -0.5f || (part == -0.5f && (whole & 1)))
    --whole;
  return static_cast<int16_t>(whole);
}

}  // namespace

bool readVorbisIdentification(const unsigned char* packet, size_t size,
                              VorbisIdentification* id) {
  if (size != kIdentificationBytes || !isHeaderOfType(packet, size, 1))
    return false;
  const unsigned shortLog = packet[28] & 15, longLog = packet[28] >> 4;
  if (readLittleEndian32(packet + 7) != 0 || packet[11] == 0 ||
      readLittleEndian32(packet + 12) == 0 || shortLog < 6 || longLog > 13 ||
      shortLog > longLog || (packet[29] & 1) == 0)
    return false;
  id->channels = packet[11];
  id->sampleRate = readLittleEndian32(packet + 12);
  return true;
}

bool isOpusIdentification(const unsigned char* packet, size_t size) {
  return size >= 8 && memcmp(packet, "OpusHead", 8) == 0;
}

bool isVorbisCommentHeader(const unsigned char* packet, size_t size) {
  if (!isHeaderOfType(packet, size, 3))
    return false;
  size_t at = 7;
  // Each length is checked against the bytes that are left before it is
  // used: a count or a length of 2^32 - 1 in a forged file is no sound's.
  auto takeLength = [&](uint32_t* length) {
    if (size - at < 4)
      return false;
    *length = readLittleEndian32(packet + at);
    at += 4;
    return true;
  };
  uint32_t vendor = 0, count = 0;
  if (!takeLength(&vendor) || vendor > size - at)
    return false;
  at += vendor;
  if (!takeLength(&count) || count > (size - at) / 4)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!takeLength(&length) || length > size - at)
      return false;
    at += length;
  }
  return at < size && (packet[at] & 1) != 0;
}

bool startVorbisDecoder(const std::vector<unsigned char>& identification,
                        const std::vector<unsigned char>& setup, VorbisDecoder* decoder) {
  // The comments are replaced by none: they are never read, and their
  // parser is the decoder's most exposed code.
  static const unsigned char kNoComments[] = {3, 'v', 'o', 'r', 'b', 'i', 's',
                                              0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<unsigned char> headers;
  appendPagesOf(identification.data(), identification.size(), 0x02, &headers);
  appendPagesOf(kNoComments, sizeof kNoComments, 0, &headers);
  appendPagesOf(setup.data(), setup.size(), 0, &headers);
  decoder->arena.reset(new unsigned char[kVorbisDecoderMemory]);
  stb_vorbis_alloc arena;
  arena.alloc_buffer = reinterpret_cast<char*>(decoder->arena.get());
  arena.alloc_buffer_length_in_bytes = static_cast<int>(kVorbisDecoderMemory);
  int used = 0, error = 0;
  decoder->decoder = stb_vorbis_open_pushdata(headers.data(), static_cast<int>(headers.size()),
                                              &used, &error, &arena);
  if (!decoder->decoder || used != static_cast<int>(headers.size()))
    return false;
  decoder->channels = static_cast<unsigned>(stb_vorbis_get_info(decoder->decoder).channels);
  return true;
}

bool decodeVorbisPacket(VorbisDecoder* decoder, const unsigned char* packet, size_t size,
                        std::vector<int16_t>* frames) {
  if (size == 0)
    return true;
  // An audio packet's first bit is 0; a header in the audio is damage.
  if ((packet[0] & 1) != 0 || !decoder->decoder)
    return false;
  decoder->page.clear();
  appendPagesOf(packet, size, 0, &decoder->page);
  int channels = 0, count = 0;
  float** output = nullptr;
  const int used = stb_vorbis_decode_frame_pushdata(
      decoder->decoder, decoder->page.data(), static_cast<int>(decoder->page.size()), &channels,
      &output, &count);
  if (stb_vorbis_get_error(decoder->decoder) != VORBIS__no_error ||
      used != static_cast<int>(decoder->page.size()))
    return false;
  if (count <= 0)
    return true;
  const size_t first = frames->size();
  frames->resize(first + static_cast<size_t>(count) * decoder->channels);
  int16_t* out = frames->data() + first;
  for (int i = 0; i < count; ++i)
    for (unsigned c = 0; c < decoder->channels; ++c)
      *out++ = toInt16(output[c][i]);
  return true;
}
