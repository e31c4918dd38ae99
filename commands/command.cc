/*
 * Turns a command and a file's name into one conversion. The extension is tested first, an output
 * path is built only for a name that fits, and the run takes that path: an empty one carries the
 * mismatch through as a name outcome, before the file is opened. Otherwise the run ends in one of
 * three makers.
 */
#include "commands/command.h"

#include "commands/make_adpcm_cau.h"
#include "commands/make_pcm16_cau.h"
#include "commands/make_wave.h"
#include "output/output_names.h"

bool commandTakesName(Command command, const std::string& file) {
  if (command == Command::CauToWave)
    return hasExtensionInAnyCase(file, "cau");
  return hasExtensionInAnyCase(file, "wav") || hasExtensionInAnyCase(file, "ogg");
}

std::string commandOutputPath(Command command, const std::string& file,
                              const std::string& outputDirectory) {
  if (!commandTakesName(command, file))
    return std::string();
  return renamedOutputPath(file, outputDirectory, command == Command::CauToWave ? "wav" : "cau");
}

Outcome runCommandOnFile(Command command, const std::string& file,
                         const std::string& outputPath, const std::string& progressLabel,
                         AdpcmEncoderPool* encoders, const SoundChanges& changes) {
  if (outputPath.empty())
    return Outcome{command == Command::CauToWave ? ConversionOutcome::NotCauName
                                                 : ConversionOutcome::NotWaveName,
                   ""};
  if (command == Command::CauToWave)
    return makeWaveFromCau(file, outputPath);
  // The wave file is opened once, and the command takes it open.
  OpenedWave opened;
  // The mono change is needed already at opening, since it bears on which channel counts are
  // taken; a fault here ends the run before either maker is called.
  if (const Fault fault = openWave(file, &opened, changes.mono))
    return Outcome{*fault, ""};
  if (command == Command::Pcm16)
    return makePcm16Cau(opened, outputPath, changes);
  return makeAdpcmCau(opened, outputPath, progressLabel, encoders,
                      command == Command::AdpcmFast, changes);
}
