// The first look at a dropped file: the format chunk's size, format tag and
// block alignment, at their fixed offsets, and the extension of its path
// decide whether and how it is converted.
#ifndef QUORVEL_CONVERTER_WAVE_PROBE_H_
#define QUORVEL_CONVERTER_WAVE_PROBE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/byte_source.h"
#include "formats/wave_format.h"

/// The verdict on a dropped file.
enum class SourceKind {
  Pcm,                ///< 16-byte format chunk of PCM: converted as PCM.
  Adpcm,              ///< 20-byte IMA ADPCM chunk, alignment 1028 or 2056.
  BadBlockAlignment,  ///< 20-byte IMA ADPCM chunk with any other alignment.
  BadAdpcmType,       ///< Any other format chunk.
  NotWave,            ///< The path does not end in ".wav", or the file is tiny.
};

/// Byte offsets in a wave file. The format chunk's fields always stand at
/// these offsets in the files the tool takes; the chunks after it are walked.
enum WaveOffset : uint64_t {
  kFmtChunkSizeOffset = 16,
  kFormatTagOffset = 20,
  kChannelsOffset = 22,       ///< The channel count, 16 bits.
  kSampleRateOffset = 24,
  kBlockAlignOffset = 32,
  kBitsPerSampleOffset = 34,  ///< The bits per sample, 16 bits.
  kProbeLength = 34,          ///< A file shorter than this is not a wave.
  kPcmChunksStart = 36,       ///< First chunk after a 16-byte format chunk.
  kAdpcmChunksStart = 40,     ///< First chunk after a 20-byte format chunk.
};

/// The two header fields that the classification reads.
struct WaveProbe {
  bool opened = false;    ///< The file could be opened for reading.
  bool complete = false;  ///< It held both fields (at least 34 bytes).
  uint32_t fmtChunkSize = 0;  ///< Bytes 16 to 19.
  uint16_t formatTag = 0;     ///< Bytes 20 and 21: 1 PCM, 0x11 IMA ADPCM.
  uint16_t blockAlign = 0;    ///< Bytes 32 and 33.
};

/// Opens the file at path, reads its two probe fields and closes it again.
WaveProbe readWaveProbe(const std::string& path);

/// The probe fields of bytes already open (opened is left as given).
void probeWaveBytes(const ByteSource& in, WaveProbe* probe);

/// The text after the last "." of path, the directory part included;
/// nothing when path holds no ".".
std::optional<std::string> pathExtension(const std::string& path);

/// True when extension is exactly "wav": same length, same bytes, no case
/// folding.
bool isWaveExtension(const std::optional<std::string>& extension);

/// The verdict on a file from its probe and its path's extension.
SourceKind classifySource(const WaveProbe& probe,
                          const std::optional<std::string>& extension);

#endif  // QUORVEL_CONVERTER_WAVE_PROBE_H_
