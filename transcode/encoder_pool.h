// Threads that search the game's IMA ADPCM blocks for whoever hands them
// one, in the order handed. One file's blocks share them, and so do the
// files of a batch, so that many short sounds keep every core busy.
#ifndef QUORVEL_TRANSCODE_ENCODER_POOL_H_
#define QUORVEL_TRANSCODE_ENCODER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/ima_adpcm_encoder.h"

/// A block read and waiting to be searched, its search, then its bytes.
struct PendingBlock {
  std::vector<int16_t> frames;
  size_t soundFrames = 0;  ///< The frames that hold the sound, before the filling.
  ImaBlockSearch search;
  std::vector<unsigned char> bytes;
  bool encoded = false;  ///< Set by the pool, under its lock.
  bool inPool = false;   ///< Handed over, and neither encoded nor taken back.
  /// Encoded whole by the fast search into bytes, with no search to choose.
  bool fast = false;
};

/// The threads and the blocks waiting for them; the threads end with the
/// object, once they have finished the block in hand.
struct AdpcmEncoderPool {
  struct Job {
    PendingBlock* block;
    unsigned channels;
    size_t blockAlign;
    bool finishing;  ///< Goes on with the channels that its group chose to finish.
  };
  std::mutex lock;
  std::condition_variable workWaiting, blockEncoded;
  std::deque<Job> toEncode;
  std::vector<std::thread> threads;
  bool closing = false;
  /// Where a pool of no threads runs its jobs: the caller's working memory.
  std::unique_ptr<ImaEncoderWorkspace> callerWorkspace;

  AdpcmEncoderPool() = default;
  ~AdpcmEncoderPool();
  AdpcmEncoderPool(const AdpcmEncoderPool&) = delete;
  AdpcmEncoderPool& operator=(const AdpcmEncoderPool&) = delete;
};

/// Starts threads encoders in pool; with none, every block handed to it is
/// encoded at once on the thread that hands it over.
void startEncoderPool(AdpcmEncoderPool* pool, unsigned threads);

/// How many threads pool has.
unsigned encoderPoolThreads(const AdpcmEncoderPool& pool);

/// Hands block, of channels and blockAlign bytes, to the next free thread
/// to be searched (searchImaBlock).
void submitBlock(AdpcmEncoderPool* pool, PendingBlock* block, unsigned channels,
                 size_t blockAlign);

/// Hands a searched block back, ahead of the blocks waiting, to finish
/// the channels that its group chose (finishImaBlock): the blocks
/// after it are written only once it is.
void submitBlockToFinish(AdpcmEncoderPool* pool, PendingBlock* block, unsigned channels,
                         size_t blockAlign);

/// True when block, handed to pool, is searched or finished.
bool blockIsEncoded(AdpcmEncoderPool* pool, const PendingBlock& block);

/// Waits until block, handed to pool, is searched or finished.
void awaitBlock(AdpcmEncoderPool* pool, const PendingBlock& block);

/// Takes back every one of blocks still waiting in pool, and waits for
/// those that a thread has in hand: after it, none is touched again (a
/// file that stops early frees them).
void withdrawBlocks(AdpcmEncoderPool* pool, std::vector<PendingBlock>* blocks);

#endif  // QUORVEL_TRANSCODE_ENCODER_POOL_H_
