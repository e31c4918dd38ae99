// The headers of IMA ADPCM blocks stored in a file, which copies carry over
// as they stand, checked block by block (imaBlockHeadersPlayable).
#ifndef QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_
#define QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_

#include <cstddef>
#include <cstdint>

#include "base/byte_source.h"

/// Looks at the header of every block of blockAlign bytes in the count
/// bytes of in from offset (a short last block too, where it holds its
/// headers). Returns the number of the first block, from 1, whose headers
/// players refuse, or 0 when none does or the file ends before them.
uint64_t firstUnplayableImaBlock(const ByteSource& in, uint64_t offset, uint64_t count,
                                 size_t blockAlign, unsigned channels);

#endif  // QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_
