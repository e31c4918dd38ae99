#include "converter/wave_probe.h"

#include <cstdio>

#include "converter/little_endian.h"
#include "platform/platform.h"

WaveProbe readWaveProbe(const std::string& path) {
  WaveProbe probe;
  FILE* in = openForReading(path);
  if (!in)
    return probe;
  probe.opened = true;
  unsigned char header[kProbeLength];
  if (fread(header, 1, sizeof header, in) == sizeof header) {
    probe.complete = true;
    probe.fmtChunkSize = readLittleEndian32(header + kFmtChunkSizeOffset);
    probe.blockAlign = readLittleEndian16(header + kBlockAlignOffset);
  }
  fclose(in);
  return probe;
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
  SourceKind kind = SourceKind::BadAdpcmType;
  if (probe.fmtChunkSize == 16)
    kind = SourceKind::Pcm;
  if (probe.fmtChunkSize == 20 &&
      (probe.blockAlign == 1028 || probe.blockAlign == 2056))
    kind = SourceKind::Adpcm;
  if (probe.fmtChunkSize == 20 && kind != SourceKind::Adpcm)
    kind = SourceKind::BadBlockAlignment;
  // A file too short to hold both fields cannot be a wave file, whatever
  // zeros its missing fields would have held.
  if (!probe.complete || !isWaveExtension(extension))
    kind = SourceKind::NotWave;
  return kind;
}
