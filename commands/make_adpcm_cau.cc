#include "commands/make_adpcm_cau.h"

#include <vector>

#include "codecs/ima_adpcm.h"
#include "transcode/adpcm_blocks.h"
#include "transcode/sample_reader.h"
#include "formats/cau_header.h"
#include "formats/ima_block_headers.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/paths.h"
#include "output/streamed_output.h"

namespace {

// Blocks that were encoded elsewhere, in memory.
struct EncodedBlocks {
  const unsigned char* bytes;
  size_t size;
};

CauHeader adpcmHeader(const WaveFile& wave, uint32_t blockAlign, uint32_t dataBytes,
                      uint32_t frames) {
  return adpcmCauHeader(static_cast<uint8_t>(wave.format.channels), wave.format.sampleRate,
                        blockAlign, dataBytes, frames);
}

// True when makeAdpcmCau copies the file's blocks, never encoding them.
bool holdsGameBlocks(const WaveFile& wave) {
  return wave.format.encoding == SampleEncoding::ImaAdpcm &&
         wave.format.blockAlign == kGameBlockBytesPerChannel * wave.format.channels;
}

// Copied as the plain drop copies it, and so only where the plain drop
// would: the first fact chunk before the data must count the samples. The
// count written is one that the blocks hold, and a short last block is
// filled up with zeros, so that the .cau adds up.
ConversionOutcome copyGameBlocks(const OpenedWave& opened, const AdpcmLayout& layout,
                                 const std::string& outputPath, std::string* detail) {
  const WaveFile& wave = opened.wave;
  // A tail too short for the blocks' headers holds no sample of the
  // sound: it is left out, not filled up to a block of nothing.
  const uint64_t blockBytes = layout.blockAlign;
  const uint64_t tail = wave.dataBytes % blockBytes;
  const uint64_t soundBytes =
      tail < kImaBlockHeaderBytes * layout.channels ? wave.dataBytes - tail : wave.dataBytes;
  const uint64_t blocks = (soundBytes + blockBytes - 1) / blockBytes;
  if (!wave.hasFact || wave.factTooShort)
    return ConversionOutcome::AdpcmWithoutFact;
  if (blocks * blockBytes > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  // The plain drop copies any header the game plays; a command makes
  // files for players too, which refuse some.
  const uint64_t unplayable = firstUnplayableImaBlock(fileBytes(opened.file), wave.dataOffset, soundBytes,
                                                      layout.blockAlign, layout.channels);
  if (unplayable != 0) {
    if (detail)
      *detail = std::to_string(unplayable);
    return ConversionOutcome::UnplayableAdpcmBlock;
  }
  return writeCauWithCopiedSamples(
      adpcmHeader(wave, static_cast<uint32_t>(blockBytes),
                  static_cast<uint32_t>(blocks * blockBytes),
                  static_cast<uint32_t>(framesInWave(wave))),
      opened.file, ByteRange{wave.dataOffset, soundBytes}, outputPath);
}

// The blocks of the whole sound into a .cau at outputPath: encoded here,
// showing how far under the input's name, or, where encoded is given,
// taken from there, where the same blocks were encoded before.
ConversionOutcome writeAdpcmCau(const OpenedWave& opened, const AdpcmLayout& layout,
                                const EncodedBlocks* encoded, const std::string& name,
                                const std::string& outputPath) {
  if (layout.blockCount * layout.blockAlign > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return ConversionOutcome::OutputUnwritable;
  BlockSink sink;
  sink.output = &output;
  SampleReader reader;
  if (encoded) {
    // Blocks that are not the sound's own would be a .cau of another.
    if (!copyEncodedBlocks(encoded->bytes, encoded->size, layout, &sink))
      return abandonStreamedOutput(&output, ConversionOutcome::BlocksDoNotFit);
  } else {
    sink.showsProgress = true;
    sink.name = name;
    startSampleReader(fileBytes(opened.file), opened.wave, &reader);
    encodeBlocks(&reader, layout, layout.blockCount, &sink);
  }
  if (output.failed)
    return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  if (reader.failure != ConversionOutcome::NoFault)
    return abandonStreamedOutput(&output, reader.failure);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(opened.file))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  return finishStreamedCau(&output,
                           adpcmHeader(opened.wave, static_cast<uint32_t>(layout.blockAlign),
                                       static_cast<uint32_t>(sink.blocks * layout.blockAlign),
                                       static_cast<uint32_t>(sink.frames)),
                           outputPath);
}

// makeAdpcmCau, taking the encoded blocks from encodedBlocks where they
// are given.
ConversionOutcome makeAdpcmCauWith(const OpenedWave& opened, const EncodedBlocks* encodedBlocks,
                                   const std::string& outputPath, std::string* detail) {
  const AdpcmLayout layout = adpcmLayoutOf(opened.wave);
  if (holdsGameBlocks(opened.wave))
    return copyGameBlocks(opened, layout, outputPath, detail);
  return writeAdpcmCau(opened, layout, encodedBlocks, fileNameOf(opened.path), outputPath);
}

}  // namespace

ConversionOutcome makeAdpcmCau(const OpenedWave& opened, const std::string& outputPath,
                               std::string* detail) {
  return makeAdpcmCauWith(opened, nullptr, outputPath, detail);
}

uint64_t adpcmBlocksToEncode(const OpenedWave& opened) {
  const AdpcmLayout layout = adpcmLayoutOf(opened.wave);
  // A sound too long for a .cau is refused before anything is encoded.
  if (holdsGameBlocks(opened.wave) || layout.blockCount * layout.blockAlign > kLargestCauData)
    return 0;
  return layout.blockCount;
}

ConversionOutcome encodeAdpcmBlocks(const OpenedWave& opened, uint64_t firstBlock,
                                    uint64_t blockCount, const std::string& outputPath) {
  const AdpcmLayout layout = adpcmLayoutOf(opened.wave);
  // As makeAdpcmCau refuses it, a stretch of a sound too long is never
  // encoded, and none past the sound's end.
  if (layout.blockCount * layout.blockAlign > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  if (firstBlock >= layout.blockCount || blockCount > layout.blockCount - firstBlock)
    return ConversionOutcome::InputDamaged;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, 0, &output))
    return ConversionOutcome::OutputUnwritable;
  SampleReader reader;
  startSampleReader(fileBytes(opened.file), opened.wave, &reader);
  const uint64_t skipped = firstBlock * layout.samplesPerBlock;
  if (skipFrames(&reader, skipped) != skipped)
    return abandonStreamedOutput(&output, reader.failure != ConversionOutcome::NoFault
                                              ? reader.failure
                                              : ConversionOutcome::InputDamaged);
  BlockSink sink;
  sink.output = &output;
  encodeBlocks(&reader, layout, blockCount, &sink);
  if (output.failed)
    return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  if (reader.failure != ConversionOutcome::NoFault)
    return abandonStreamedOutput(&output, reader.failure);
  return finishStreamedOutput(&output, std::vector<unsigned char>(), outputPath);
}

ConversionOutcome makeAdpcmCauFromBlocks(const OpenedWave& opened,
                                         const unsigned char* blocks, size_t bytes,
                                         const std::string& outputPath) {
  const EncodedBlocks encoded = {blocks, bytes};
  return makeAdpcmCauWith(opened, &encoded, outputPath, nullptr);
}
