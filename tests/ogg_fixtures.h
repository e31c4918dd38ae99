// Ogg files taken apart into pages and put together again, so that a test
// can forge one: a header rewritten, a page dropped or damaged, streams
// chained or interleaved.
#ifndef QUORVEL_TESTS_OGG_FIXTURES_H_
#define QUORVEL_TESTS_OGG_FIXTURES_H_

#include <cstdint>
#include <string>
#include <vector>

/// One page, as its header gives it.
struct OggFixturePage {
  unsigned char flags = 0;  ///< 1 continued, 2 first page, 4 last page.
  uint64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  std::vector<unsigned char> lacing;
  std::string body;
};

/// The pages of an Ogg file, in order (an empty list where it is none).
std::vector<OggFixturePage> oggPagesOf(const std::string& file);

/// The pages as a file, each with its checksum.
std::string oggFileOf(const std::vector<OggFixturePage>& pages);

/// The stream's first three packets: its Vorbis headers.
std::vector<std::string> vorbisHeadersOf(const std::vector<OggFixturePage>& pages);

/// The pages with their three headers replaced by these, on pages of their
/// own (the first alone on the first page), numbered again from 0.
std::vector<OggFixturePage> withVorbisHeaders(const std::vector<OggFixturePage>& pages,
                                              const std::vector<std::string>& headers);

/// A comment header of the vendor "forged" that claims count comments and
/// holds those given.
std::string vorbisCommentHeader(uint32_t count, const std::vector<std::string>& comments);

#endif  // QUORVEL_TESTS_OGG_FIXTURES_H_
