#include "transcode/adpcm_blocks.h"

#include <algorithm>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "codecs/ima_adpcm_fast.h"
#include "codecs/ima_adpcm_trellis.h"
#include "formats/cau_header.h"
#include "platform/platform.h"

// The game's blocks are ones that the encoder's search is sized for.
static_assert((kGameBlockBytesPerChannel - kImaBlockHeaderBytes) * 2 + 1 <=
                  kImaTrellisLargestBlockSamples,
              "a channel of the game's block fits the trellis");

namespace {

// Fills block with the next frames of reader (readBlockFrames).
size_t takeBlock(SampleReader* reader, const AdpcmLayout& layout, PendingBlock* block) {
  block->soundFrames = readBlockFrames(reader, layout, &block->frames);
  block->fast = layout.fast;
  return block->soundFrames;
}

// Writes a block's bytes where the sink sends them; false once a write
// has failed, so that a full disk ends the run at once, not a whole
// file's search later.
bool writeBlock(BlockSink* sink, const unsigned char* bytes, size_t count) {
  if (sink->memory) {
    sink->memory->insert(sink->memory->end(), bytes, bytes + count);
    return true;
  }
  writeStreamed(sink->output, bytes, count);
  return !sink->output->failed;
}

// Counts a block written, with the frames it holds, and tells whoever
// shows how far the stretch is.
void countWrittenBlock(size_t frames, uint64_t blockCount, BlockSink* sink) {
  sink->frames += frames;
  ++sink->blocks;
  if (sink->progress.blocksWritten)
    sink->progress.blocksWritten(sink->progress.context, sink->blocks, blockCount);
}

// The slot that block number at of the stretch is read into: the window
// of slots is used round and round.
PendingBlock& slotOf(std::vector<PendingBlock>* slots, uint64_t at) {
  return (*slots)[static_cast<size_t>(at % slots->size())];
}

// Writes the group of blocks from first to end, each with the paths that
// its group chose; false once a write has failed.
bool writeGroup(std::vector<PendingBlock>* slots, uint64_t first, uint64_t end,
                const AdpcmLayout& layout, uint64_t blockCount, BlockSink* sink) {
  for (uint64_t at = first; at < end; ++at) {
    PendingBlock& block = slotOf(slots, at);
    if (!block.fast)
      writeImaBlock(block.frames.data(), layout.channels, layout.blockAlign, block.soundFrames,
                    block.search, block.bytes.data());
    if (!writeBlock(sink, block.bytes.data(), layout.blockAlign))
      return false;
    countWrittenBlock(block.soundFrames, blockCount, sink);
  }
  return true;
}

// True when every block of the group from first to end is back from pool.
bool groupIsSearched(std::vector<PendingBlock>* slots, uint64_t first, uint64_t end,
                     AdpcmEncoderPool* pool) {
  for (uint64_t at = first; at < end; ++at)
    if (!blockIsEncoded(pool, slotOf(slots, at)))
      return false;
  return true;
}

// Waits until every block of the group from first to end is back from
// pool, the ones that went on with their search too.
void awaitGroup(std::vector<PendingBlock>* slots, uint64_t first, uint64_t end,
                AdpcmEncoderPool* pool) {
  for (uint64_t at = first; at < end; ++at)
    awaitBlock(pool, slotOf(slots, at));
}

// Chooses the paths of the group from first to end, whose blocks are all
// back from pool, and hands back to it the blocks whose channels must go
// on; false when none must.
bool chooseFinishes(std::vector<PendingBlock>* slots, uint64_t first, uint64_t end,
                    const AdpcmLayout& layout, AdpcmEncoderPool* pool) {
  // The fast search chooses nothing across a group.
  if (layout.fast)
    return false;
  ImaBlockSearch* searches[kImaBlocksPerLossGroup] = {};
  for (uint64_t at = first; at < end; ++at)
    searches[at - first] = &slotOf(slots, at).search;
  if (!chooseImaGroupPaths(searches, static_cast<size_t>(end - first)))
    return false;
  for (uint64_t at = first; at < end; ++at)
    if (imaBlockGoesOn(slotOf(slots, at).search))
      submitBlockToFinish(pool, &slotOf(slots, at), layout.channels, layout.blockAlign);
  return true;
}

// The blocks on the pool's threads, a window of them read ahead so that
// every thread has a block in hand and one more behind it, and a whole
// group is searched before its paths are chosen, written in their order.
void encodeBlocksInPool(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockCount,
                        AdpcmEncoderPool* pool, BlockSink* sink) {
  const size_t window =
      2 * static_cast<size_t>(encoderPoolThreads(*pool)) + 2 * kImaBlocksPerLossGroup;
  std::vector<PendingBlock> slots(window);
  for (PendingBlock& slot : slots)
    slot.bytes.resize(layout.blockAlign);
  uint64_t read = 0;
  bool atEnd = false;
  while (sink->blocks < blockCount) {
    while (!atEnd && read < blockCount && read - sink->blocks < window) {
      PendingBlock* slot = &slotOf(&slots, read);
      if (takeBlock(reader, layout, slot) == 0) {
        atEnd = true;
        break;
      }
      ++read;
      submitBlock(pool, slot, layout.channels, layout.blockAlign);
    }
    if (read == sink->blocks)
      break;
    const uint64_t first = sink->blocks, end = std::min(first + kImaBlocksPerLossGroup, read);
    // Waiting for a group's blocks also waits for any that went on early.
    awaitGroup(&slots, first, end, pool);
    while (chooseFinishes(&slots, first, end, layout, pool)) {
      // While this group's blocks go on, the next group's may start to:
      // its choice depends on its own searches alone, whenever it is made.
      const uint64_t next = end, nextEnd = std::min(next + kImaBlocksPerLossGroup, read);
      if (nextEnd - next == kImaBlocksPerLossGroup && groupIsSearched(&slots, next, nextEnd, pool))
        chooseFinishes(&slots, next, nextEnd, layout, pool);
      awaitGroup(&slots, first, end, pool);
    }
    if (!writeGroup(&slots, first, end, layout, blockCount, sink))
      break;
  }
  // Blocks read ahead of a failed write are of no use any more.
  withdrawBlocks(pool, &slots);
}

}  // namespace

size_t readBlockFrames(SampleReader* reader, const AdpcmLayout& layout,
                       std::vector<int16_t>* frames) {
  const unsigned channels = layout.channels;
  frames->resize(layout.samplesPerBlock * channels);
  int16_t* at = frames->data();
  size_t have = 0;
  while (have < layout.samplesPerBlock) {
    const size_t got = readFrames(reader, at + have * channels, layout.samplesPerBlock - have);
    if (got == 0)
      break;
    have += got;
  }
  for (size_t filled = have; have > 0 && filled < layout.samplesPerBlock; ++filled)
    std::copy_n(at + (have - 1) * channels, channels, at + filled * channels);
  return have;
}

AdpcmLayout adpcmLayoutOf(const WaveFile& wave, const SoundChanges& changes) {
  AdpcmLayout layout;
  const SoundRead sound = soundRead(wave, changes);
  layout.changes = changes;
  layout.changed = sound.downMixed || sound.resampled;
  layout.channels = sound.channels;
  layout.sampleRate = sound.sampleRate;
  layout.blockAlign = kGameBlockBytesPerChannel * layout.channels;
  layout.samplesPerBlock = imaSamplesPerBlock(layout.blockAlign, layout.channels);
  layout.frames = sound.frames;
  layout.blockCount = (layout.frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
  return layout;
}


void encodeAdpcmBlocks(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockCount,
                       BlockSink* sink, AdpcmEncoderPool* pool) {
  if (pool) {
    encodeBlocksInPool(reader, layout, blockCount, pool, sink);
    return;
  }
  // One thread is the caller's own: a pool of none runs there.
  const unsigned threads = static_cast<unsigned>(
      std::min<uint64_t>(availableCores(), std::max<uint64_t>(blockCount, 1)));
  AdpcmEncoderPool own;
  startEncoderPool(&own, threads > 1 ? threads : 0);
  encodeBlocksInPool(reader, layout, blockCount, &own, sink);
}

bool appendEncodedBlocks(const unsigned char* blocks, size_t bytes, const AdpcmLayout& layout,
                       BlockSink* sink) {
  if (bytes != layout.blockCount * layout.blockAlign)
    return false;
  while (sink->blocks < layout.blockCount) {
    writeStreamed(sink->output, blocks + sink->blocks * layout.blockAlign, layout.blockAlign);
    if (sink->output->failed)
      return true;
    // How many frames each block holds follows from the sound's length.
    sink->frames += std::min<uint64_t>(layout.samplesPerBlock, layout.frames - sink->frames);
    ++sink->blocks;
  }
  return true;
}
