// The headers of IMA ADPCM blocks stored in a file, which copies carry over
// as they stand. A step index above 88 or a reserved byte that is not zero
// decodes in the game, but ffmpeg refuses the whole file for it.
#ifndef QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_
#define QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

/// True when every channel's header at the start of block (channels of
/// them, 4 bytes each) holds a step index of at most 88 and a zero byte.
bool imaBlockHeadersPlayable(const unsigned char* block, unsigned channels);

/// Looks at the header of every block of blockAlign bytes in the count
/// bytes of in from offset (a short last block too, where it holds its
/// headers). Returns the number of the first block, from 1, whose headers
/// players refuse, or 0 when none does or the file ends before them.
uint64_t firstUnplayableImaBlock(const InputFile& in, uint64_t offset, uint64_t count,
                                 size_t blockAlign, unsigned channels);

#endif  // QUORVEL_FORMATS_IMA_BLOCK_HEADERS_H_
