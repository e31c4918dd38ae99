/*
 * Turns the first argument into a command and runs it over a list of files. commandNamed picks the
 * command, and runCommand answers help and version at once or hands the files one by one to
 * runCommandOnFile, which checks the extension, names the output and calls the converter. Failures
 * are gathered as text along the way and shown together in one dialog after the last file, so one
 * bad file does not stop the batch.
 */
#include "commands/commands.h"

#include "commands/make_cau.h"
#include "commands/make_wave.h"
#include "commands/output_names.h"
#include "converter/conversion_outcome.h"
#include "converter/paths.h"
#include "platform/platform.h"

ConversionOutcome runCommandOnFile(Command command, const std::string& file,
                                   const std::string& programDirectory,
                                   std::string* outputPath) {
  if (command == Command::Wave) {
    // The name is checked before the output is named, so a refused file leaves *outputPath as the
    // caller passed it.
    if (!hasExtensionInAnyCase(file, "cau"))
      return ConversionOutcome::NotCauName;
    *outputPath = renamedOutputPath(file, programDirectory, "wav");
    return makeWaveFromCau(file, *outputPath);
  }
  if (!hasExtensionInAnyCase(file, "wav"))
    return ConversionOutcome::NotWaveName;
  *outputPath = renamedOutputPath(file, programDirectory, "cau");
  // Whatever is neither Wave nor Pcm16 ends up encoded as ADPCM, so Help, Version and PlainDrop
  // must be dealt with before this function is called.
  return command == Command::Pcm16 ? makePcm16Cau(file, *outputPath)
                                   : makeAdpcmCau(file, *outputPath);
}

// The comparison is exact and minds letter case: "--PCM16" gives PlainDrop and so would be taken
// for a file's path.
Command commandNamed(const std::string& firstArgument) {
  if (firstArgument == "--pcm16")
    return Command::Pcm16;
  if (firstArgument == "--adpcm")
    return Command::Adpcm;
  if (firstArgument == "--wav")
    return Command::Wave;
  if (firstArgument == "--help" || firstArgument == "-h" || firstArgument == "/?")
    return Command::Help;
  if (firstArgument == "--version")
    return Command::Version;
  return Command::PlainDrop;
}

std::string usageText() {
  // QUORVEL_VERSION has to be a string literal macro, because the compiler joins it with the
  // literals around it. The options listed here are matched separately in commandNamed, so a new
  // one must be added in both places.
  return "Quorvel " QUORVEL_VERSION
         ": sounds for Trespasser, as .cau files.\n"
         "\n"
         "Usage:\n"
         "  quorvel FILE.wav           the plain drop: a .wav that the game plays as it\n"
         "                             is (PCM, or IMA ADPCM in 1028- or 2056-byte\n"
         "                             blocks) gets a .cau header, its samples unchanged\n"
         "  quorvel --pcm16 FILE...    any .wav as 16-bit PCM\n"
         "  quorvel --adpcm FILE...    any .wav as the game's IMA ADPCM\n"
         "  quorvel --wav FILE...      .cau files back to .wav files\n"
         "  quorvel --help             this text (also -h and /?)\n"
         "  quorvel --version          the version\n"
         "\n"
         "Every file is written into the folder that holds this program. --pcm16 and\n"
         "--adpcm take PCM of 8 to 32 bits, float, A-law, mu-law, IMA ADPCM and\n"
         "Microsoft ADPCM, mono or stereo, and keep the sample rate. --wav never\n"
         "replaces a .wav that is there already. A file that fails is listed with\n"
         "its reason, the others are converted; the exit code is then 1.\n";
}

int runCommand(Command command, const std::vector<std::string>& files,
               const std::string& programDirectory) {
  if (command == Command::Help) {
    printToConsole(usageText());
    return 0;
  }
  if (command == Command::Version) {
    printToConsole("Quorvel " QUORVEL_VERSION "\n");
    return 0;
  }
  // Tested after help and version, which need no files.
  if (files.empty()) {
    // A droplet started by a double click, with nothing dropped on it.
    showErrorDialog(kErrorDialogTitle,
                    outcomeReason(command == Command::Wave
                                      ? ConversionOutcome::NoCauDropped
                                      : ConversionOutcome::NoDroppedFile,
                                  ""));
    return 1;
  }
  std::string failures;
  for (const std::string& file : files) {
    // Fresh for each file, so that a file refused by its name does not report the output path of
    // the one before it.
    std::string outputPath;
    ConversionOutcome outcome =
        runCommandOnFile(command, file, programDirectory, &outputPath);
    if (outcome == ConversionOutcome::Converted)
      continue;
    // The line break goes in front of every failure but the first, so the dialog's text does not
    // end in an empty line.
    if (!failures.empty())
      failures += "\n";
    failures += fileNameOf(file) + ": " + outcomeReason(outcome, outputPath);
  }
  // The text doubles as the failure flag: each failure adds at least ": ", so it is empty only
  // when every file was converted.
  if (failures.empty())
    return 0;
  showErrorDialog(kErrorDialogTitle, failures);
  return 1;
}
