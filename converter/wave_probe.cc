#include "converter/wave_probe.h"

#include "base/little_endian.h"
#include "formats/cau_header.h"
#include "platform/platform.h"

WaveProbe readWaveProbe(const std::string& path) {
  WaveProbe probe;
  InputFile in;
  if (!openInputFile(path, &in))
    return probe;
  probe.opened = true;
  probeWaveBytes(fileBytes(in), &probe);
  return probe;
}

void probeWaveBytes(const ByteSource& in, WaveProbe* probe) {
  unsigned char header[kProbeLength];
  if (readBytesAt(in, 0, header, sizeof header) == sizeof header) {
    probe->complete = true;
    probe->fmtChunkSize = readLittleEndian32(header + kFmtChunkSizeOffset);
    probe->formatTag = readLittleEndian16(header + kFormatTagOffset);
    probe->blockAlign = readLittleEndian16(header + kBlockAlignOffset);
  }
}

std::optional<std::string> pathExtension(const std::string& path) {
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos)
    return std::nullopt;
  return path.substr(dot + 1);
}

bool isWaveExtension(const std::optional<std::string>& extension) {
  return extension && *extension == "wav";
}

SourceKind classifySource(const WaveProbe& probe,
                          const std::optional<std::string>& extension) {
  // Later rules overwrite earlier ones, so the extension test has the last
  // word whatever the header said.
  // The format tag must agree with the chunk's size: float, A-law or
  // mu-law samples in a 16-byte chunk (libsndfile writes float that way)
  // would otherwise be declared as PCM, and the game would play noise.
  SourceKind kind = SourceKind::BadAdpcmType;
  if (probe.fmtChunkSize == 16 && probe.formatTag == kPcmFormatTag)
    kind = SourceKind::Pcm;
  if (probe.fmtChunkSize == 20 && probe.formatTag == kImaAdpcmFormatTag &&
      (probe.blockAlign == kGameBlockBytesPerChannel ||
       probe.blockAlign == 2 * kGameBlockBytesPerChannel))
    kind = SourceKind::Adpcm;
  if (probe.fmtChunkSize == 20 && probe.formatTag == kImaAdpcmFormatTag &&
      kind != SourceKind::Adpcm)
    kind = SourceKind::BadBlockAlignment;
  // A file too short to hold both fields cannot be a wave file, whatever
  // zeros its missing fields would have held.
  if (!probe.complete || !isWaveExtension(extension))
    kind = SourceKind::NotWave;
  return kind;
}
