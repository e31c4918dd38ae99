#include "app/run.h"

#include "converter/driver.h"
#include "output/paths.h"
#include "platform/platform.h"

std::optional<Command> commandNamed(const std::string& firstArgument) {
  if (firstArgument == "--pcm16")
    return Command::Pcm16;
  if (firstArgument == "--adpcm")
    return Command::Adpcm;
  if (firstArgument == "--wav")
    return Command::CauToWave;
  return std::nullopt;
}

namespace {

bool isHelpOption(const std::string& argument) {
  return argument == "--help" || argument == "-h" || argument == "/?";
}

}  // namespace

std::string usageText() {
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

int runBatch(Command command, const std::vector<std::string>& files,
             const std::string& outputDirectory) {
  if (files.empty()) {
    // A droplet started by a double click, with nothing dropped on it.
    showErrorDialog(kErrorDialogTitle,
                    outcomeReason(command == Command::CauToWave
                                      ? ConversionOutcome::NoCauDropped
                                      : ConversionOutcome::NoDroppedFile,
                                  ""));
    return 1;
  }
  std::string failures;
  for (const std::string& file : files) {
    std::string outputPath;
    ConversionOutcome outcome =
        runCommandOnFile(command, file, outputDirectory, &outputPath);
    if (outcome == ConversionOutcome::Converted)
      continue;
    if (!failures.empty())
      failures += "\n";
    failures += fileNameOf(file) + ": " + outcomeReason(outcome, outputPath);
  }
  if (failures.empty())
    return 0;
  showErrorDialog(kErrorDialogTitle, failures);
  return 1;
}

int runQuorvel(int argc, char** argv) {
  const std::string programDirectory = directoryOf(executablePath());
  if (argc >= 2) {
    if (isHelpOption(argv[1])) {
      printToConsole(usageText());
      return 0;
    }
    if (std::string(argv[1]) == "--version") {
      printToConsole("Quorvel " QUORVEL_VERSION "\n");
      return 0;
    }
    if (std::optional<Command> command = commandNamed(argv[1]))
      return runBatch(*command, std::vector<std::string>(argv + 2, argv + argc),
                      programDirectory);
  }
  std::string outputPath;
  ConversionOutcome outcome = ConversionOutcome::NoDroppedFile;
  // Further arguments (several files dropped at once) are ignored: the
  // commands take batches.
  if (argc >= 2)
    outcome = convertDroppedFile(argv[1], programDirectory, &outputPath);
  showConversionError(outcome, outputPath);
  return 0;
}

int runDroplet(Command command, int argc, char** argv) {
  return runBatch(command, std::vector<std::string>(argv + 1, argv + argc),
                  directoryOf(executablePath()));
}
