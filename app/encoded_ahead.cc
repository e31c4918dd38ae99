#include "app/encoded_ahead.h"

#include <algorithm>
#include <chrono>

#include "commands/make_adpcm_cau.h"
#include "transcode/adpcm_blocks.h"

namespace {

// A sound of more blocks than this is encoded in its turn, streamed into
// its file, rather than held in memory ahead of it: about three minutes of
// a mono sound at 44100 Hz, and with a feeder a thread, a batch holds at
// most some tens of megabytes.
const uint64_t kLargestBytesAhead = 4u << 20;

// A slow block of the file in turn holds up its writing, and the feeders
// may then take files up to this many times as far past it as there are
// threads, so that the encoders go on with the short sounds after it;
// past one file a thread, only while the files taken ahead hold less
// than kMostBytesHeldAhead, so that a batch of long sounds holds little
// more.
const size_t kReachPerThread = 4;
const uint64_t kMostBytesHeldAhead = 16u << 20;

// What a file holds now of what it keeps until it is let go.
uint64_t bytesHeldBy(const FileEncodedAhead& file) {
  return file.blocks.size();
}

void countBlockDone(void* context, uint64_t written, uint64_t) {
  static_cast<FileEncodedAhead*>(context)->blocksDone = written;
}

// Counts bytes as what file holds until it is let go, in place of what was
// counted for it before.
void countBytesHeld(EncodingAhead* ahead, FileEncodedAhead* file, uint64_t bytes) {
  ahead->bytesHeld = ahead->bytesHeld - file->bytesHeld + bytes;
  file->bytesHeld = bytes;
}

// Opens the file and encodes its blocks, where it is one to encode ahead.
// What its blocks will hold counts from before they are encoded, so that
// feeders see it while they choose whether to take more.
void encodeFileAhead(EncodingAhead* ahead, FileEncodedAhead* file) {
  file->opened = std::make_unique<OpenedWave>();
  if (openWave(file->path, file->opened.get(), ahead->changes.mono))
    return;
  const AdpcmLayout layout = adpcmLayoutOf(file->opened->wave, ahead->changes);
  file->blockCount = layout.blockCount;
  file->blockBytes = layout.blockCount * layout.blockAlign;
  if (layout.blockCount * layout.blockAlign > kLargestBytesAhead)
    return;
  {
    std::lock_guard<std::mutex> held(ahead->lock);
    countBytesHeld(ahead, file, layout.blockCount * layout.blockAlign + bytesHeldBy(*file));
  }
  file->encoded = encodeAdpcmInMemory(*file->opened, ahead->encoders,
                                      BlockProgress{countBlockDone, file}, &file->blocks,
                                      ahead->fast, ahead->changes, &file->clippedSamples);
}

void feedEncoders(EncodingAhead* ahead) {
  for (;;) {
    FileEncodedAhead* file = nullptr;
    {
      std::unique_lock<std::mutex> held(ahead->lock);
      ahead->changed.wait(held, [ahead] {
        return ahead->stopping || ahead->nextToTake >= ahead->files.size() ||
               ahead->nextToTake <= ahead->turn + ahead->nearReach ||
               (ahead->nextToTake <= ahead->turn + ahead->reach &&
                ahead->bytesHeld < kMostBytesHeldAhead);
      });
      if (ahead->stopping || ahead->nextToTake >= ahead->files.size())
        return;
      file = ahead->files[ahead->nextToTake++].get();
    }
    if (file->wanted)
      encodeFileAhead(ahead, file);
    if (!file->encoded)
      file->opened.reset();
    std::lock_guard<std::mutex> held(ahead->lock);
    file->finished = true;
    countBytesHeld(ahead, file, bytesHeldBy(*file));
    ahead->changed.notify_all();
  }
}

}  // namespace

EncodingAhead::~EncodingAhead() {
  {
    std::lock_guard<std::mutex> held(lock);
    stopping = true;
    changed.notify_all();
  }
  for (std::thread& feeder : feeders)
    feeder.join();
}

void startEncodingAhead(EncodingAhead* ahead, const std::vector<std::string>& paths,
                        const std::vector<bool>& wanted, AdpcmEncoderPool* encoders) {
  for (size_t k = 0; k < paths.size(); ++k) {
    ahead->files.push_back(std::make_unique<FileEncodedAhead>());
    ahead->files.back()->path = paths[k];
    ahead->files.back()->wanted = wanted[k];
  }
  ahead->encoders = encoders;
  const unsigned threads = encoderPoolThreads(*encoders);
  ahead->nearReach = threads;
  ahead->reach = kReachPerThread * threads;
  for (unsigned i = 0; i < threads; ++i)
    ahead->feeders.emplace_back(feedEncoders, ahead);
}

FileEncodedAhead* awaitEncodedAhead(EncodingAhead* ahead, size_t k,
                                    void (*whileWaiting)(void* context), void* context) {
  std::unique_lock<std::mutex> held(ahead->lock);
  ahead->turn = k;
  ahead->changed.notify_all();
  FileEncodedAhead* file = ahead->files[k].get();
  while (!ahead->changed.wait_for(held, std::chrono::milliseconds(250),
                                  [file] { return file->finished; })) {
    held.unlock();
    whileWaiting(context);
    held.lock();
  }
  return file->encoded ? file : nullptr;
}

void releaseEncodedAhead(EncodingAhead* ahead, size_t k) {
  FileEncodedAhead* file = ahead->files[k].get();
  {
    // A file let go of without waiting for it (refused for its name) is
    // the turn too, so that the feeders reach it.
    std::unique_lock<std::mutex> held(ahead->lock);
    ahead->turn = std::max(ahead->turn, k);
    ahead->changed.notify_all();
    ahead->changed.wait(held, [file] { return file->finished; });
    countBytesHeld(ahead, file, 0);
    ahead->changed.notify_all();
  }
  std::vector<unsigned char>().swap(file->blocks);
  file->opened.reset();
}
