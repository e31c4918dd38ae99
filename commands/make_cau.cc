#include "commands/make_cau.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/shown_text.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "codecs/pcm_samples.h"
#include "commands/sample_reader.h"
#include "formats/cau_header.h"
#include "formats/ima_block_headers.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/paths.h"
#include "output/streamed_output.h"

namespace {


CauHeader pcm16Header(const WaveFile& wave, uint32_t dataBytes) {
  return pcmCauHeader(static_cast<uint8_t>(wave.format.channels), wave.format.sampleRate,
                      16, dataBytes);
}

CauHeader adpcmHeader(const WaveFile& wave, uint32_t blockAlign, uint32_t dataBytes,
                      uint32_t frames) {
  return adpcmCauHeader(static_cast<uint8_t>(wave.format.channels), wave.format.sampleRate,
                        blockAlign, dataBytes, frames);
}

// Puts the header in front of what output holds and the file in place.
ConversionOutcome finishCau(StreamedOutput* output, const CauHeader& header,
                            const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> bytes = encodeCauHeader(header);
  return finishStreamedOutput(output, std::vector<unsigned char>(bytes.begin(), bytes.end()),
                              outputPath);
}

ConversionOutcome transcodeToPcm16(const InputFile& in, const WaveFile& wave,
                                   const std::string& outputPath) {
  const unsigned channels = wave.format.channels;
  if (framesInWave(wave) * channels * 2 > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return ConversionOutcome::OutputUnwritable;

  SampleReader reader;
  startSampleReader(in, wave, &reader);
  std::vector<int16_t> frames(kReaderFramesAtATime * channels);
  std::vector<unsigned char> bytes(frames.size() * 2);
  uint64_t dataBytes = 0;
  while (size_t count = readFrames(&reader, frames.data(), kReaderFramesAtATime)) {
    int16SamplesToBytes(frames.data(), count * channels, bytes.data());
    writeStreamed(&output, bytes.data(), count * channels * 2);
    if (output.failed)
      return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
    dataBytes += count * channels * 2;
  }
  if (reader.failure != ConversionOutcome::Converted)
    return abandonStreamedOutput(&output, reader.failure);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(in))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  return finishCau(&output, pcm16Header(wave, static_cast<uint32_t>(dataBytes)),
                   outputPath);
}

// A block read and waiting to be encoded, then its bytes.
struct PendingBlock {
  std::vector<int16_t> frames;
  size_t soundFrames = 0;  // the frames that hold the sound, before the filling
  std::vector<unsigned char> bytes;
};

// Every block starts from its own header, so blocks are encoded apart, as
// many at a time as there are cores, each on a thread of its own. Each
// thread's search keeps about 1.4 MiB, whatever the sound's length.
unsigned encoderThreads() {
  return availableCores();
}

// The game's blocks for a wave file's channels, and how many its frames
// fill.
struct AdpcmLayout {
  unsigned channels = 0;
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;
  uint64_t blockCount = 0;
  uint64_t frames = 0;  ///< The sound's frames, which the blocks hold.
};

AdpcmLayout adpcmLayoutOf(const WaveFile& wave) {
  AdpcmLayout layout;
  layout.channels = wave.format.channels;
  layout.blockAlign = kGameBlockBytesPerChannel * layout.channels;
  layout.samplesPerBlock = imaSamplesPerBlock(layout.blockAlign, layout.channels);
  layout.frames = framesInWave(wave);
  layout.blockCount = (layout.frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
  return layout;
}

// True when makeAdpcmCau copies the file's blocks, never encoding them.
bool holdsGameBlocks(const WaveFile& wave) {
  return wave.format.encoding == SampleEncoding::ImaAdpcm &&
         wave.format.blockAlign == kGameBlockBytesPerChannel * wave.format.channels;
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

// What streamAdpcmBlocks wrote.
struct StreamedBlocks {
  uint64_t blocks = 0;
  uint64_t frames = 0;
};

// Shows how far a sound of blockCount blocks is, under name, where the
// figure moved.
void showBlockProgress(const std::string& name, uint64_t written, uint64_t blockCount,
                       uint64_t* shownPercent) {
  const uint64_t percent = written * 100 / blockCount;
  if (percent != *shownPercent)
    showProgress(shownName(name) + ": " + std::to_string(percent) + "%");
  *shownPercent = percent;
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

// Encodes up to blockLimit blocks from where reader stands into output, or
// takes each block's bytes from encodedBlocks, where the same blocks were
// encoded before. Shows how far it is under name, unless name is empty.
// Stops at the end of the frames or at the first failed write.
void streamAdpcmBlocks(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockLimit,
                       const InputFile* encodedBlocks, const std::string& name,
                       StreamedOutput* output, StreamedBlocks* done) {
  const size_t blockAlign = layout.blockAlign;
  const size_t threads = encodedBlocks ? 1 : static_cast<size_t>(std::min<uint64_t>(
      encoderThreads(), std::max<uint64_t>(blockLimit, 1)));
  // Shown once the sound takes more than a block for each thread.
  const bool showing = !name.empty() && layout.blockCount > threads;
  uint64_t shownPercent = UINT64_MAX;
  if (threads == 1) {
    PendingBlock block;
    ImaEncoderWorkspace workspace;
    while (done->blocks < blockLimit) {
      // Blocks encoded elsewhere need no samples: how many each holds
      // follows from the sound's length.
      const size_t have =
          encodedBlocks ? static_cast<size_t>(std::min<uint64_t>(
                              layout.samplesPerBlock, layout.frames - done->frames))
                        : takeBlock(reader, layout, &block);
      if (have == 0)
        break;
      block.bytes.resize(blockAlign);
      if (encodedBlocks) {
        if (readInputAt(*encodedBlocks, done->blocks * blockAlign, block.bytes.data(),
                        blockAlign) != blockAlign) {
          output->failed = true;
          break;
        }
      } else
        encodeImaBlock(block.frames.data(), layout.channels, blockAlign, block.soundFrames,
                       &workspace, block.bytes.data());
      writeStreamed(output, block.bytes.data(), blockAlign);
      // A full disk ends the run at once, not a whole file's search later.
      if (output->failed)
        break;
      done->frames += have;
      ++done->blocks;
      if (showing)
        showBlockProgress(name, done->blocks, layout.blockCount, &shownPercent);
    }
    if (!name.empty())
      clearProgress();
    return;
  }

  EncodingQueue queue;
  const size_t window = 2 * threads;
  queue.slots.resize(window);
  queue.encoded.assign(window, false);
  for (PendingBlock& slot : queue.slots)
    slot.bytes.resize(blockAlign);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < threads; ++i)
    workers.emplace_back(encodeQueuedBlocks, &queue, &layout);
  uint64_t read = 0;
  bool atEnd = false;
  while (done->blocks < blockLimit) {
    // Keep every thread a block in hand, and one more behind it.
    while (!atEnd && read < blockLimit && read - done->blocks < window) {
      const size_t slot = static_cast<size_t>(read % window);
      const size_t have = takeBlock(reader, layout, &queue.slots[slot]);
      if (have == 0) {
        atEnd = true;
        break;
      }
      done->frames += have;
      ++read;
      std::lock_guard<std::mutex> held(queue.lock);
      queue.encoded[slot] = false;
      queue.toEncode.push_back(slot);
      queue.workWaiting.notify_one();
    }
    if (read == done->blocks)
      break;
    const size_t slot = static_cast<size_t>(done->blocks % window);
    {
      std::unique_lock<std::mutex> held(queue.lock);
      queue.blockEncoded.wait(held, [&queue, slot] { return queue.encoded[slot]; });
    }
    writeStreamed(output, queue.slots[slot].bytes.data(), blockAlign);
    if (output->failed)
      break;
    ++done->blocks;
    if (showing)
      showBlockProgress(name, done->blocks, layout.blockCount, &shownPercent);
  }
  {
    std::lock_guard<std::mutex> held(queue.lock);
    queue.closing = true;
    queue.toEncode.clear();
    queue.workWaiting.notify_all();
  }
  for (std::thread& worker : workers)
    worker.join();
  if (!name.empty())
    clearProgress();
}

ConversionOutcome encodeToAdpcm(const InputFile& in, const WaveFile& wave,
                                const AdpcmLayout& layout, const InputFile* encodedBlocks,
                                const std::string& name, const std::string& outputPath) {
  if (layout.blockCount * layout.blockAlign > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return ConversionOutcome::OutputUnwritable;

  SampleReader reader;
  startSampleReader(in, wave, &reader);
  StreamedBlocks done;
  streamAdpcmBlocks(&reader, layout, layout.blockCount, encodedBlocks, name, &output, &done);
  if (output.failed)
    return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  if (reader.failure != ConversionOutcome::Converted)
    return abandonStreamedOutput(&output, reader.failure);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(in))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  return finishCau(&output,
                   adpcmHeader(wave, static_cast<uint32_t>(layout.blockAlign),
                               static_cast<uint32_t>(done.blocks * layout.blockAlign),
                               static_cast<uint32_t>(done.frames)),
                   outputPath);
}

// Opens and walks the wave file at path; on Converted, in is open.
ConversionOutcome openWave(const std::string& path, InputFile* in, WaveFile* wave) {
  if (!openInputFile(path, in))
    return ConversionOutcome::InputUnreadable;
  ConversionOutcome outcome = readWaveFile(*in, wave);
  if (outcome != ConversionOutcome::Converted)
    closeInputFile(in);
  return outcome;
}

// makeAdpcmCau, taking the encoded blocks from encodedBlocks where it is
// open.
ConversionOutcome makeAdpcmCauWith(const std::string& inputPath,
                                   const InputFile* encodedBlocks,
                                   const std::string& outputPath, std::string* detail) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  if (holdsGameBlocks(wave)) {
    // Copied as the plain drop copies it, and so only where the plain drop
    // would: the first fact chunk before the data must count the samples.
    // The count written is one that the blocks hold, and a short last
    // block is filled up with zeros, so that the .cau adds up.
    // A tail too short for the blocks' headers holds no sample of the
    // sound: it is left out, not filled up to a block of nothing.
    const uint64_t blockBytes = layout.blockAlign;
    const uint64_t tail = wave.dataBytes % blockBytes;
    const uint64_t soundBytes =
        tail < kImaBlockHeaderBytes * layout.channels ? wave.dataBytes - tail : wave.dataBytes;
    const uint64_t blocks = (soundBytes + blockBytes - 1) / blockBytes;
    // The plain drop copies any header the game plays; a command makes
    // files for players too, which refuse some.
    uint64_t unplayable = 0;
    if (!wave.hasFact || wave.factTooShort)
      outcome = ConversionOutcome::AdpcmWithoutFact;
    else if (blocks * blockBytes > kLargestCauData)
      outcome = ConversionOutcome::InputTooLong;
    else if ((unplayable = firstUnplayableImaBlock(in, wave.dataOffset, soundBytes,
                                                   layout.blockAlign, layout.channels)) != 0) {
      outcome = ConversionOutcome::UnplayableAdpcmBlock;
      if (detail)
        *detail = std::to_string(unplayable);
    } else
      outcome = writeCauWithCopiedSamples(
          adpcmHeader(wave, static_cast<uint32_t>(blockBytes),
                      static_cast<uint32_t>(blocks * blockBytes),
                      static_cast<uint32_t>(framesInWave(wave))),
          in, ByteRange{wave.dataOffset, soundBytes}, outputPath);
  } else {
    // Blocks encoded elsewhere are taken only where they are all there;
    // else they are encoded here, to the same bytes.
    const bool whole =
        encodedBlocks && encodedBlocks->length == layout.blockCount * layout.blockAlign;
    outcome = encodeToAdpcm(in, wave, layout, whole ? encodedBlocks : nullptr,
                            whole ? std::string() : fileNameOf(inputPath), outputPath);
  }
  closeInputFile(&in);
  return outcome;
}

}  // namespace

ConversionOutcome makePcm16Cau(const std::string& inputPath,
                               const std::string& outputPath) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  if (wave.format.encoding == SampleEncoding::Pcm && wave.format.bitsPerSample == 16) {
    // Whole frames only, as decoding would read them: a partial frame at
    // the end is no sound, and players refuse a file that ends in one.
    const uint32_t wholeFrames = static_cast<uint32_t>(
        wave.dataBytes - wave.dataBytes % wave.format.blockAlign);
    outcome = writeCauWithCopiedSamples(pcm16Header(wave, wholeFrames), in,
                                        ByteRange{wave.dataOffset, wholeFrames}, outputPath);
  }
  else
    outcome = transcodeToPcm16(in, wave, outputPath);
  closeInputFile(&in);
  return outcome;
}

ConversionOutcome makeAdpcmCau(const std::string& inputPath,
                               const std::string& outputPath, std::string* detail) {
  return makeAdpcmCauWith(inputPath, nullptr, outputPath, detail);
}

uint64_t adpcmBlocksToEncode(const std::string& inputPath) {
  InputFile in;
  WaveFile wave;
  if (openWave(inputPath, &in, &wave) != ConversionOutcome::Converted)
    return 0;
  closeInputFile(&in);
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  // A sound too long for a .cau is refused before anything is encoded.
  if (holdsGameBlocks(wave) || layout.blockCount * layout.blockAlign > kLargestCauData)
    return 0;
  return layout.blockCount;
}

ConversionOutcome encodeAdpcmBlocks(const std::string& inputPath, uint64_t firstBlock,
                                    uint64_t blockCount, const std::string& outputPath) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, 0, &output)) {
    closeInputFile(&in);
    return ConversionOutcome::OutputUnwritable;
  }
  SampleReader reader;
  startSampleReader(in, wave, &reader);
  skipFrames(&reader, firstBlock * layout.samplesPerBlock);
  StreamedBlocks done;
  streamAdpcmBlocks(&reader, layout, blockCount, nullptr, std::string(), &output, &done);
  if (output.failed)
    outcome = abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  else if (reader.failure != ConversionOutcome::Converted)
    outcome = abandonStreamedOutput(&output, reader.failure);
  else
    outcome = finishStreamedOutput(&output, std::vector<unsigned char>(), outputPath);
  closeInputFile(&in);
  return outcome;
}

ConversionOutcome makeAdpcmCauFromBlocks(const std::string& inputPath,
                                         const std::string& encodedBlocksPath,
                                         const std::string& outputPath) {
  InputFile encoded;
  const bool opened = openInputFile(encodedBlocksPath, &encoded);
  const ConversionOutcome outcome =
      makeAdpcmCauWith(inputPath, opened ? &encoded : nullptr, outputPath, nullptr);
  if (opened)
    closeInputFile(&encoded);
  return outcome;
}
