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
  if (command == Command::CauToWave)
    return makeWaveFromCau(file, outputPath, detail);
  // The wave file is opened once, and the command takes it open.
  OpenedWave opened;
  const ConversionOutcome outcome = openWave(file, &opened);
  if (outcome != ConversionOutcome::NoFault)
    return outcome;
  return command == Command::Pcm16 ? makePcm16Cau(opened, outputPath)
                                   : makeAdpcmCau(opened, outputPath, detail);
}
