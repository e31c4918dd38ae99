#include "converter/driver.h"

#include "converter/cau_writer.h"
#include "converter/wave_probe.h"
#include "output/paths.h"

namespace {

// The outcome that rejecting a file of kind ends in.
ConversionOutcome rejectionOutcome(SourceKind kind) {
  switch (kind) {
    case SourceKind::BadBlockAlignment:
      return ConversionOutcome::BadBlockAlignment;
    case SourceKind::BadAdpcmType:
      return ConversionOutcome::BadAdpcmType;
    case SourceKind::Pcm:
    case SourceKind::Adpcm:
    case SourceKind::NotWave:
      break;
  }
  return ConversionOutcome::NotWave;
}

}  // namespace

std::string outputPathFor(const std::string& inputPath,
                          const std::string& programDirectory) {
  std::string name = fileNameOf(inputPath);
  std::string base = name.substr(0, name.size() < 4 ? 0 : name.size() - 4);
  return programDirectory + base + ".cau";
}

Outcome convertDroppedFile(const std::string& inputPath, const std::string& programDirectory) {
  // The verdict needs both the header and the name, so the file is read
  // even when its name will turn it away.
  WaveProbe probe = readWaveProbe(inputPath);
  std::optional<std::string> extension = pathExtension(inputPath);
  if (!probe.opened && isWaveExtension(extension))
    return Outcome{ConversionOutcome::InputUnreadable, ""};
  SourceKind kind = classifySource(probe, extension);
  if (kind != SourceKind::Pcm && kind != SourceKind::Adpcm)
    return Outcome{rejectionOutcome(kind), ""};
  const std::string outputPath = outputPathFor(inputPath, programDirectory);
  return Outcome{writeCauFile(inputPath, outputPath, kind), outputPath};
}

