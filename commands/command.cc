#include "commands/command.h"

#include "commands/make_cau.h"
#include "commands/make_wave.h"
#include "output/output_names.h"

ConversionOutcome runCommandOnFile(Command command, const std::string& file,
                                   const std::string& outputDirectory,
                                   std::string* outputPath) {
  if (command == Command::CauToWave) {
    if (!hasExtensionInAnyCase(file, "cau"))
      return ConversionOutcome::NotCauName;
    *outputPath = renamedOutputPath(file, outputDirectory, "wav");
    return makeWaveFromCau(file, *outputPath);
  }
  if (!hasExtensionInAnyCase(file, "wav"))
    return ConversionOutcome::NotWaveName;
  *outputPath = renamedOutputPath(file, outputDirectory, "cau");
  return command == Command::Pcm16 ? makePcm16Cau(file, *outputPath)
                                   : makeAdpcmCau(file, *outputPath);
}
