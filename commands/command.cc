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

Outcome runCommandOnFile(Command command, const std::string& file,
                         const std::string& outputPath) {
  if (outputPath.empty())
    return Outcome{command == Command::CauToWave ? ConversionOutcome::NotCauName
                                                 : ConversionOutcome::NotWaveName,
                   ""};
  if (command == Command::CauToWave)
    return makeWaveFromCau(file, outputPath);
  // The wave file is opened once, and the command takes it open.
  OpenedWave opened;
  if (const Fault fault = openWave(file, &opened))
    return Outcome{*fault, ""};
  if (command == Command::Pcm16)
    return outcomeWriting(makePcm16Cau(opened, outputPath), outputPath);
  return makeAdpcmCau(opened, outputPath);
}
