#include "commands/command.h"

#include "commands/make_adpcm_cau.h"
#include "commands/make_pcm16_cau.h"
#include "commands/make_wave.h"
#include "output/output_names.h"

std::string commandOutputPath(Command command, const std::string& file,
                              const std::string& outputDirectory) {
  const bool toWave = command == Command::CauToWave;
  if (!hasExtensionInAnyCase(file, toWave ? "cau" : "wav"))
    return std::string();
  return renamedOutputPath(file, outputDirectory, toWave ? "wav" : "cau");
}

ConversionOutcome runCommandOnFile(Command command, const std::string& file,
                                   const std::string& outputPath, std::string* detail) {
  if (outputPath.empty())
    return command == Command::CauToWave ? ConversionOutcome::NotCauName
                                         : ConversionOutcome::NotWaveName;
  switch (command) {
    case Command::Pcm16:
      return makePcm16Cau(file, outputPath);
    case Command::Adpcm:
      return makeAdpcmCau(file, outputPath, detail);
    case Command::CauToWave:
      break;
  }
  return makeWaveFromCau(file, outputPath, detail);
}
