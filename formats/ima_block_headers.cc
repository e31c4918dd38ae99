/*
 * Scans stored blocks in batches of 256 and stops at the first one whose headers fail. Blocks are
 * numbered from 1 across batches, which leaves 0 to mean that none failed.
 */
#include "formats/ima_block_headers.h"

#include <algorithm>
#include <vector>

#include "codecs/ima_adpcm.h"

namespace {

// Blocks read at a time: a few hundred kilobytes, whatever the sound's
// length.
const size_t kBlocksAtATime = 256;

}  // namespace

uint64_t firstUnplayableImaBlock(const ByteSource& in, uint64_t offset, uint64_t count,
                                 size_t blockAlign, unsigned channels) {
  const size_t headers = kImaBlockHeaderBytes * channels;
  std::vector<unsigned char> blocks(blockAlign * kBlocksAtATime);
  uint64_t block = 0;
  for (uint64_t done = 0; done < count;) {
    const size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(blocks.size(), count - done));
    const size_t got = readBytesAt(in, offset + done, blocks.data(), wanted);
    // Batches hold whole blocks, so each starts on a block boundary. A tail shorter than its
    // headers is not checked.
    for (size_t at = 0; at + headers <= got; at += blockAlign) {
      ++block;
      if (!imaBlockHeadersPlayable(blocks.data() + at, channels))
        return block;
    }
    if (got < wanted)
      break;
    done += got;
  }
  return 0;
}
