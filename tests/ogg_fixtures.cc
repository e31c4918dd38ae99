/*
 * Splits the bytes of an Ogg file into page structs and joins such structs into bytes again. A
 * test takes pages from oggPagesOf, changes them or swaps their header packets, and hands them to
 * oggFileOf. The struct holds no checksum: it is computed as the bytes are written, so pages can
 * be edited freely before that. Packets are followed across pages by their lacing values, where a
 * value below 255 ends a packet.
 */
#include "tests/ogg_fixtures.h"

#include "formats/ogg_stream.h"

namespace {

// Low byte first: 01 02 00 00 gives 513. The cast to unsigned char keeps a byte of 0x80 or more
// from being sign-extended over the higher bits.
uint32_t number32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

void append32(std::string* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes->push_back(static_cast<char>(value >> (8 * i)));
}

// A packet's pages: segments of 255 bytes and a shorter last one.
std::vector<OggFixturePage> pagesOfPacket(const std::string& packet, unsigned char flags,
                                          uint32_t serial) {
  std::vector<OggFixturePage> pages(1);
  pages[0].flags = flags;
  size_t at = 0;
  for (;;) {
    // The segment count is one byte in the file, so a full page hands over to a continued one. A
    // packet of 65025 bytes fills 255 segments, and its closing 0 goes on a second page.
    if (pages.back().lacing.size() == 255) {
      pages.emplace_back();
      pages.back().flags = 1;
    }
    // A packet of 510 bytes is laced 255, 255, 0: without the closing 0 it would run on into the
    // next packet. An empty packet gets a single 0.
    const size_t segment = std::min<size_t>(packet.size() - at, 255);
    pages.back().lacing.push_back(static_cast<unsigned char>(segment));
    pages.back().body += packet.substr(at, segment);
    at += segment;
    if (segment < 255)
      break;
  }
  for (OggFixturePage& page : pages)
    page.serial = serial;
  return pages;
}

}  // namespace

std::vector<OggFixturePage> oggPagesOf(const std::string& file) {
  std::vector<OggFixturePage> pages;
  size_t at = 0;
  while (at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0) {
    OggFixturePage page;
    page.flags = static_cast<unsigned char>(file[at + 5]);
    page.granule = number32(file, at + 6) | uint64_t{number32(file, at + 10)} << 32;
    page.serial = number32(file, at + 14);
    page.sequence = number32(file, at + 18);
    const size_t segments = static_cast<unsigned char>(file[at + 26]);
    size_t bodyBytes = 0;
    for (size_t i = 0; i < segments; ++i) {
      page.lacing.push_back(static_cast<unsigned char>(file[at + 27 + i]));
      bodyBytes += page.lacing.back();
    }
    page.body = file.substr(at + 27 + segments, bodyBytes);
    pages.push_back(page);
    at += 27 + segments + bodyBytes;
  }
  return pages;
}

std::string oggFileOf(const std::vector<OggFixturePage>& pages) {
  std::string file;
  for (const OggFixturePage& page : pages) {
    std::string bytes = "OggS";
    bytes.push_back(0);
    bytes.push_back(static_cast<char>(page.flags));
    append32(&bytes, static_cast<uint32_t>(page.granule));
    append32(&bytes, static_cast<uint32_t>(page.granule >> 32));
    append32(&bytes, page.serial);
    append32(&bytes, page.sequence);
    append32(&bytes, 0);
    bytes.push_back(static_cast<char>(page.lacing.size()));
    bytes.append(page.lacing.begin(), page.lacing.end());
    bytes += page.body;
    // The checksum is taken while its own four bytes are still 0, then written over them at offset
    // 22, behind tag, version, flags, granule, serial and sequence (4 + 1 + 1 + 8 + 4 + 4).
    std::string checksum;
    append32(&checksum, oggPageChecksum(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size()));
    bytes.replace(22, 4, checksum);
    file += bytes;
  }
  return file;
}

std::vector<std::string> vorbisHeadersOf(const std::vector<OggFixturePage>& pages) {
  std::vector<std::string> packets(1);
  for (const OggFixturePage& page : pages) {
    size_t at = 0;
    for (unsigned char segment : page.lacing) {
      packets.back() += page.body.substr(at, segment);
      at += segment;
      if (segment < 255) {
        // Pages that run out before the third packet ends fall through to the last return, whose
        // final element is then empty or unfinished.
        if (packets.size() == 3)
          return packets;
        packets.emplace_back();
      }
    }
  }
  return packets;
}

std::vector<OggFixturePage> withVorbisHeaders(const std::vector<OggFixturePage>& pages,
                                              const std::vector<std::string>& headers) {
  // The headers end on a page of their own: the audio begins on the next.
  size_t packetsEnded = 0, firstAudio = 0;
  // Pages are skipped whole, so the one on which the third packet ends goes too, with whatever
  // else it holds.
  while (firstAudio < pages.size() && packetsEnded < 3) {
    for (unsigned char segment : pages[firstAudio].lacing)
      packetsEnded += segment < 255;
    ++firstAudio;
  }
  const uint32_t serial = pages.empty() ? 1 : pages[0].serial;
  std::vector<OggFixturePage> made = pagesOfPacket(headers[0], 2, serial);
  for (size_t i = 1; i < headers.size(); ++i)
    for (const OggFixturePage& page : pagesOfPacket(headers[i], 0, serial))
      made.push_back(page);
  made.insert(made.end(), pages.begin() + static_cast<ptrdiff_t>(firstAudio), pages.end());
  for (size_t i = 0; i < made.size(); ++i)
    made[i].sequence = static_cast<uint32_t>(i);
  return made;
}

std::string vorbisCommentHeader(uint32_t count, const std::vector<std::string>& comments) {
  std::string header = "\x03vorbis";
  append32(&header, 6);
  header += "forged";
  // The count is written as given and not checked against the list, so a header can claim more
  // comments than it holds.
  append32(&header, count);
  for (const std::string& comment : comments) {
    append32(&header, static_cast<uint32_t>(comment.size()));
    header += comment;
  }
  header.push_back(1);
  return header;
}
