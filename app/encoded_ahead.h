// The sounds of an --adpcm batch, encoded ahead of their turn on the
// batch's encoders. Files are still written one by one, in the batch's
// order, with the messages of a run that takes them one by one; but while
// one is written, the next are encoded already, so that a batch of short
// sounds keeps every core busy where each one alone would keep one.
#ifndef QUORVEL_APP_ENCODED_AHEAD_H_
#define QUORVEL_APP_ENCODED_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/wave_file.h"
#include "transcode/encoder_pool.h"
#include "transcode/sample_reader.h"

/// One file of the batch, as a feeder left it.
struct FileEncodedAhead {
  std::string path;
  bool wanted = false;   ///< A file that --adpcm would encode in its turn.
  bool finished = false; ///< The feeder is done with it (under the lock).
  bool encoded = false;  ///< Its blocks are here; else it takes the usual way.
  /// Open from before its blocks were read; let go of (and closed) where
  /// the file takes the usual way, or once it is written.
  std::unique_ptr<OpenedWave> opened;
  std::vector<unsigned char> blocks;
  std::atomic<uint64_t> blockCount{0};  ///< Known once it is opened.
  std::atomic<uint64_t> blockBytes{0};  ///< ... and the bytes of those blocks.
  std::atomic<uint64_t> blocksDone{0};
  uint64_t bytesHeld = 0;  ///< Its share of the batch's bytes held (under the lock).
  uint64_t clippedSamples = 0;  ///< What resampling clipped, once encoded.
};

/// The feeders (threads that open the next files and hand their blocks to
/// the encoders) and what they made; they end with the object.
struct EncodingAhead {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<FileEncodedAhead>> files;
  AdpcmEncoderPool* encoders = nullptr;
  bool fast = false;  ///< The batch takes the fast search.
  SoundChanges changes;  ///< ... and reads each sound with these (--mono, --rate).
  size_t nextToTake = 0;
  size_t turn = 0;   ///< The file that the batch writes now.
  size_t reach = 0;      ///< How many files past the turn may be taken,
  size_t nearReach = 0;  ///< ... and past how many only while little is held.
  uint64_t bytesHeld = 0;  ///< By files that feeders took, not yet let go.
  bool stopping = false;
  std::vector<std::thread> feeders;

  EncodingAhead() = default;
  ~EncodingAhead();
  EncodingAhead(const EncodingAhead&) = delete;
  EncodingAhead& operator=(const EncodingAhead&) = delete;
};

/// Starts feeders over paths, encoding on encoders those whose wanted
/// flag is true (the others are left to the batch): as many feeders as
/// the encoders have threads, each taking the next file, at most that
/// many files past the turn, or a few times as many while the files taken
/// ahead hold little.
void startEncodingAhead(EncodingAhead* ahead, const std::vector<std::string>& paths,
                        const std::vector<bool>& wanted, AdpcmEncoderPool* encoders);

/// Makes file k the turn and waits until its feeder is done with it,
/// calling whileWaiting about four times a second meanwhile. Returns the
/// file with its blocks, or null where it takes the usual way (not
/// wanted, too long to hold in memory, or a read failed: the usual way
/// says why).
FileEncodedAhead* awaitEncodedAhead(EncodingAhead* ahead, size_t k,
                                    void (*whileWaiting)(void* context), void* context);

/// Lets go of file k's blocks and its open file, once its feeder is done
/// with it.
void releaseEncodedAhead(EncodingAhead* ahead, size_t k);

#endif  // QUORVEL_APP_ENCODED_AHEAD_H_
