#include "transcode/adpcm_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "codecs/ima_adpcm_trellis.h"
#include "formats/cau_header.h"
#include "platform/platform.h"

// The game's blocks are ones that the encoder's search is sized for.
static_assert((kGameBlockBytesPerChannel - kImaBlockHeaderBytes) * 2 + 1 <=
                  kImaTrellisLargestBlockSamples,
              "a channel of the game's block fits the trellis");

namespace {

// A block read and waiting to be encoded, then its bytes.
struct PendingBlock {
  std::vector<int16_t> frames;
  size_t soundFrames = 0;  // the frames that hold the sound, before the filling
  std::vector<unsigned char> bytes;
};

// Every block starts from its own header, so blocks are encoded apart, as
// many at a time as there are cores, each on a thread of its own, whose
// search keeps its own working memory (docs/adpcm-encoder.md).
unsigned encoderThreads() {
  return availableCores();
}

// Fills block with the next frames of reader, padding a short last block
// with its last frame, which is cheap for the search to follow. Returns
// the frames that were read, 0 at the end.
size_t takeBlock(SampleReader* reader, const AdpcmLayout& layout, PendingBlock* block) {
  const unsigned channels = layout.channels;
  block->frames.resize(layout.samplesPerBlock * channels);
  int16_t* frames = block->frames.data();
  size_t have = 0;
  while (have < layout.samplesPerBlock) {
    size_t got = readFrames(reader, frames + have * channels, layout.samplesPerBlock - have);
    if (got == 0)
      break;
    have += got;
  }
  for (size_t at = have; have > 0 && at < layout.samplesPerBlock; ++at)
    std::copy_n(frames + (have - 1) * channels, channels, frames + at * channels);
  block->soundFrames = have;
  return have;
}

// Counts a block written, with the frames it holds, and tells whoever
// shows how far the stretch is.
void countWrittenBlock(size_t frames, uint64_t blockCount, BlockSink* sink) {
  sink->frames += frames;
  ++sink->blocks;
  if (sink->progress.blocksWritten)
    sink->progress.blocksWritten(sink->progress.context, sink->blocks, blockCount);
}


// The blocks between the reader and the output when several threads
// encode: a slot for each block read ahead, each thread taking the next
// block to encode as soon as it is free, so that a slow block holds up no
// other (a round of blocks would wait for its slowest), and the blocks
// written in their order.
struct EncodingQueue {
  std::mutex lock;
  std::condition_variable workWaiting, blockEncoded;
  std::vector<PendingBlock> slots;
  std::vector<bool> encoded;          // per slot
  std::deque<size_t> toEncode;        // slots, in the order read
  bool closing = false;
};

void encodeQueuedBlocks(EncodingQueue* queue, const AdpcmLayout* layout) {
  ImaEncoderWorkspace workspace;
  std::unique_lock<std::mutex> held(queue->lock);
  for (;;) {
    queue->workWaiting.wait(held, [queue] { return queue->closing || !queue->toEncode.empty(); });
    if (queue->toEncode.empty())
      return;
    const size_t slot = queue->toEncode.front();
    queue->toEncode.pop_front();
    PendingBlock* block = &queue->slots[slot];
    held.unlock();
    encodeImaBlock(block->frames.data(), layout->channels, layout->blockAlign,
                   block->soundFrames, &workspace, block->bytes.data());
    held.lock();
    queue->encoded[slot] = true;
    queue->blockEncoded.notify_all();
  }
}

// The blocks one after another on this thread.
void encodeBlocksHere(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockCount,
                      BlockSink* sink) {
  PendingBlock block;
  block.bytes.resize(layout.blockAlign);
  ImaEncoderWorkspace workspace;
  while (sink->blocks < blockCount) {
    const size_t have = takeBlock(reader, layout, &block);
    if (have == 0)
      break;
    encodeImaBlock(block.frames.data(), layout.channels, layout.blockAlign, block.soundFrames,
                   &workspace, block.bytes.data());
    writeStreamed(sink->output, block.bytes.data(), layout.blockAlign);
    // A full disk ends the run at once, not a whole file's search later.
    if (sink->output->failed)
      break;
    countWrittenBlock(have, blockCount, sink);
  }
}

// The blocks on threads, each taking the next block as soon as it is
// free, written in their order.
void encodeBlocksOnThreads(SampleReader* reader, const AdpcmLayout& layout,
                           uint64_t blockCount, size_t threads, BlockSink* sink) {
  EncodingQueue queue;
  const size_t window = 2 * threads;
  queue.slots.resize(window);
  queue.encoded.assign(window, false);
  for (PendingBlock& slot : queue.slots)
    slot.bytes.resize(layout.blockAlign);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < threads; ++i)
    workers.emplace_back(encodeQueuedBlocks, &queue, &layout);
  uint64_t read = 0;
  bool atEnd = false;
  while (sink->blocks < blockCount) {
    // Keep every thread a block in hand, and one more behind it.
    while (!atEnd && read < blockCount && read - sink->blocks < window) {
      const size_t slot = static_cast<size_t>(read % window);
      const size_t have = takeBlock(reader, layout, &queue.slots[slot]);
      if (have == 0) {
        atEnd = true;
        break;
      }
      ++read;
      std::lock_guard<std::mutex> held(queue.lock);
      queue.encoded[slot] = false;
      queue.toEncode.push_back(slot);
      queue.workWaiting.notify_one();
    }
    if (read == sink->blocks)
      break;
    const size_t slot = static_cast<size_t>(sink->blocks % window);
    {
      std::unique_lock<std::mutex> held(queue.lock);
      queue.blockEncoded.wait(held, [&queue, slot] { return queue.encoded[slot]; });
    }
    writeStreamed(sink->output, queue.slots[slot].bytes.data(), layout.blockAlign);
    if (sink->output->failed)
      break;
    countWrittenBlock(queue.slots[slot].soundFrames, blockCount, sink);
  }
  {
    std::lock_guard<std::mutex> held(queue.lock);
    queue.closing = true;
    queue.toEncode.clear();
    queue.workWaiting.notify_all();
  }
  for (std::thread& worker : workers)
    worker.join();
}

}  // namespace

AdpcmLayout adpcmLayoutOf(const WaveFile& wave) {
  AdpcmLayout layout;
  layout.channels = wave.format.channels;
  layout.blockAlign = kGameBlockBytesPerChannel * layout.channels;
  layout.samplesPerBlock = imaSamplesPerBlock(layout.blockAlign, layout.channels);
  layout.frames = framesInWave(wave);
  layout.blockCount = (layout.frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
  return layout;
}


void encodeAdpcmBlocks(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockCount,
                  BlockSink* sink) {
  const size_t threads = static_cast<size_t>(
      std::min<uint64_t>(encoderThreads(), std::max<uint64_t>(blockCount, 1)));
  if (threads == 1)
    encodeBlocksHere(reader, layout, blockCount, sink);
  else
    encodeBlocksOnThreads(reader, layout, blockCount, threads, sink);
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
