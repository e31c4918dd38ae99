#include "converter/driver.h"

#include "commands/commands.h"
#include "converter/cau_writer.h"
#include "converter/paths.h"
#include "converter/wave_probe.h"
#include "platform/platform.h"

std::string outputPathFor(const std::string& inputPath,
                          const std::string& programDirectory) {
  std::string name = fileNameOf(inputPath);
  std::string base = name.substr(0, name.size() < 4 ? 0 : name.size() - 4);
  return programDirectory + base + ".cau";
}

ConversionOutcome convertDroppedFile(const std::string& inputPath,
                                     const std::string& programDirectory,
                                     std::string* outputPath) {
  // The verdict needs both the header and the name, so the file is read
  // even when its name will turn it away.
  WaveProbe probe = readWaveProbe(inputPath);
  std::optional<std::string> extension = pathExtension(inputPath);
  if (!probe.opened && isWaveExtension(extension))
    return ConversionOutcome::InputUnreadable;
  SourceKind kind = classifySource(probe, extension);
  if (kind != SourceKind::Pcm && kind != SourceKind::Adpcm)
    return rejectionOutcome(kind);
  *outputPath = outputPathFor(inputPath, programDirectory);
  return writeCauFile(inputPath, *outputPath, kind);
}

void showConversionError(ConversionOutcome outcome,
                         const std::string& outputPath) {
  if (outcome == ConversionOutcome::Converted)
    return;
  showErrorDialog(kErrorDialogTitle, outcomeMessage(outcome, outputPath));
}

int runQuorvel(int argc, char** argv) {
  if (argc >= 2) {
    Command command = commandNamed(argv[1]);
    if (command != Command::PlainDrop)
      return runCommand(command, std::vector<std::string>(argv + 2, argv + argc),
                        directoryOf(executablePath()));
  }
  std::string outputPath;
  ConversionOutcome outcome = ConversionOutcome::NoDroppedFile;
  // Further arguments (several files dropped at once) are ignored: the
  // commands take batches.
  if (argc >= 2)
    outcome = convertDroppedFile(argv[1], directoryOf(executablePath()),
                                 &outputPath);
  showConversionError(outcome, outputPath);
  return 0;
}

int runDroplet(Command command, int argc, char** argv) {
  return runCommand(command, std::vector<std::string>(argv + 1, argv + argc),
                    directoryOf(executablePath()));
}
