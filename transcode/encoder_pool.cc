/*
 * Runs block encodings on a fixed set of threads that share one queue, or on the caller's thread
 * when the pool has none. A job points at its owner's PendingBlock, which must stay in place until
 * its inPool flag clears. A block may pass through twice, searched and then finished. One mutex
 * guards the queue and the blocks' flags, and is released while a block is encoded.
 */
#include "transcode/encoder_pool.h"

#include <algorithm>
#include <functional>

#include "codecs/ima_adpcm_encoder.h"
#include "codecs/ima_adpcm_fast.h"

namespace {

// What a job asks of the encoder, with the working memory of the thread
// that runs it.
void runJob(const AdpcmEncoderPool::Job& job, ImaEncoderWorkspace* workspace) {
  PendingBlock* block = job.block;
  if (block->fast)
    encodeImaBlockFast(block->frames.data(), job.channels, job.blockAlign, block->soundFrames,
                       &workspace->fast, block->bytes.data());
  else if (!job.finishing)
    searchImaBlock(block->frames.data(), job.channels, job.blockAlign, block->soundFrames,
                   workspace, &block->search);
  else
    finishImaBlock(block->frames.data(), job.channels, job.blockAlign, block->soundFrames,
                   workspace, &block->search);
}

// Each thread keeps the search's working memory of its own
// (docs/adpcm-encoder.md), and takes the next block as soon as it is free,
// so that a slow block holds up no other.
void encodeHandedBlocks(AdpcmEncoderPool* pool) {
  ImaEncoderWorkspace workspace;
  std::unique_lock<std::mutex> held(pool->lock);
  for (;;) {
    pool->workWaiting.wait(held, [pool] { return pool->closing || !pool->toEncode.empty(); });
    if (pool->closing)
      return;
    // Copied out, as the queue entry is gone before the lock is released for the encoding.
    const AdpcmEncoderPool::Job job = pool->toEncode.front();
    pool->toEncode.pop_front();
    held.unlock();
    runJob(job, &workspace);
    held.lock();
    job.block->encoded = true;
    job.block->inPool = false;
    // Waiters watch different blocks, so waking just one could wake the wrong one.
    pool->blockEncoded.notify_all();
  }
}

// Queues job, one to finish ahead of the blocks waiting to be searched; a
// pool of no threads runs it at once, on the caller's thread.
void handOver(AdpcmEncoderPool* pool, const AdpcmEncoderPool::Job& job) {
  // threads is read without the lock, so the pool must be started before other threads hand blocks
  // over.
  if (pool->threads.empty()) {
    if (!pool->callerWorkspace)
      pool->callerWorkspace = std::make_unique<ImaEncoderWorkspace>();
    runJob(job, pool->callerWorkspace.get());
    job.block->encoded = true;
    job.block->inPool = false;
    return;
  }
  std::lock_guard<std::mutex> held(pool->lock);
  // A block handed back to finish still has encoded set from its search; left so, awaitBlock would
  // return too early.
  job.block->encoded = false;
  job.block->inPool = true;
  // With searches 5 and 6 waiting, finishing 3 gives 3, 5, 6; finishing 4 next gives 4, 3, 5, 6.
  if (job.finishing)
    pool->toEncode.push_front(job);
  else
    pool->toEncode.push_back(job);
  pool->workWaiting.notify_one();
}

}  // namespace

AdpcmEncoderPool::~AdpcmEncoderPool() {
  {
    std::lock_guard<std::mutex> held(lock);
    closing = true;
    toEncode.clear();
    workWaiting.notify_all();
  }
  // Joined with the lock released, because a thread must retake it to see closing and return.
  for (std::thread& thread : threads)
    thread.join();
}

void startEncoderPool(AdpcmEncoderPool* pool, unsigned threads) {
  for (unsigned i = 0; i < threads; ++i)
    pool->threads.emplace_back(encodeHandedBlocks, pool);
}

unsigned encoderPoolThreads(const AdpcmEncoderPool& pool) {
  return static_cast<unsigned>(pool.threads.size());
}

void submitBlock(AdpcmEncoderPool* pool, PendingBlock* block, unsigned channels,
                 size_t blockAlign) {
  handOver(pool, AdpcmEncoderPool::Job{block, channels, blockAlign, false});
}

void submitBlockToFinish(AdpcmEncoderPool* pool, PendingBlock* block, unsigned channels,
                         size_t blockAlign) {
  handOver(pool, AdpcmEncoderPool::Job{block, channels, blockAlign, true});
}

bool blockIsEncoded(AdpcmEncoderPool* pool, const PendingBlock& block) {
  std::lock_guard<std::mutex> held(pool->lock);
  return block.encoded;
}

// Wakes on encoded, which withdrawing leaves false, so a withdrawn block must not be awaited.
void awaitBlock(AdpcmEncoderPool* pool, const PendingBlock& block) {
  std::unique_lock<std::mutex> held(pool->lock);
  pool->blockEncoded.wait(held, [&block] { return block.encoded; });
}

void withdrawBlocks(AdpcmEncoderPool* pool, std::vector<PendingBlock>* blocks) {
  const PendingBlock* first = blocks->data();
  const PendingBlock* end = first + blocks->size();
  // std::less orders pointers into unrelated arrays too, which a plain < does not promise; the
  // queue may hold other files' blocks.
  const auto isOneOf = [first, end](const PendingBlock* block) {
    return !std::less<const PendingBlock*>()(block, first) &&
           std::less<const PendingBlock*>()(block, end);
  };
  std::unique_lock<std::mutex> held(pool->lock);
  for (auto job = pool->toEncode.begin(); job != pool->toEncode.end();) {
    if (isOneOf(job->block)) {
      job->block->inPool = false;
      job = pool->toEncode.erase(job);
    } else {
      ++job;
    }
  }
  // Tests inPool rather than encoded, since the blocks just taken back will never be encoded.
  pool->blockEncoded.wait(held, [blocks] {
    return std::none_of(blocks->begin(), blocks->end(),
                        [](const PendingBlock& block) { return block.inPool; });
  });
}
