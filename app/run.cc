#include "app/run.h"

#include "app/arguments.h"
#include "app/batch_files.h"
#include "app/dialogs.h"
#include "app/failure_list.h"
#include "base/shown_text.h"
#include "commands/describe_cau.h"
#include "converter/driver.h"
#include "output/paths.h"
#include "platform/platform.h"

namespace {

// Why the folder that --out names takes no outputs: not there, a file,
// or one that takes no new file; Refusal::None where it takes them.
// *usable is the folder, ending in a separator as the writers want.
Refusal refusalOfOutputFolder(const std::string& given, std::string* usable) {
  std::string folder = given;
  if (!isDirectorySeparator(folder.back()))
    folder += '/';
  *usable = folder;
  if (!pathExists(given))
    return Refusal::OutputFolderUnusable;
  if (!isFolder(given))
    return Refusal::OutputFolderIsFile;
  // What killed runs left goes first, so that it never fills the names
  // that the probe would take.
  removeLeftoversOfDeadRuns(folder);
  // A file started there and left uncommitted, which leaves nothing.
  OutputFile probe;
  return createOutputFile(folder, &probe) ? Refusal::None : Refusal::OutputFolderReadOnly;
}

// folder as people write it, without the separator that ends it.
std::string folderAsWritten(std::string folder) {
  if (folder.size() > 1 && isDirectorySeparator(folder.back()))
    folder.pop_back();
  return folder;
}

// The folder that file's output goes into: outputDirectory and the
// sub-folders of its tree, made where they are not there yet; empty where
// one cannot be made.
std::string outputFolderOf(const BatchFile& file, const std::string& outputDirectory) {
  std::string folder = outputDirectory;
  for (const std::string& below : file.outputFolders) {
    folder += below;
    if (!makeFolder(folder))
      return std::string();
  }
  return folder;
}

}  // namespace

int runBatch(Command command, const std::vector<std::string>& given,
             const std::string& outputDirectory) {
  if (given.empty()) {
    // A droplet started by a double click, with nothing dropped on it.
    showReason(command == Command::CauToWave ? ConversionOutcome::NoCauDropped
                                             : ConversionOutcome::NoDroppedFile);
    return 1;
  }
  const std::vector<BatchFile> files = batchFiles(command, given);
  // Each failure is listed by the path as it was given, so that two files
  // of the same name in different folders can be told apart.
  std::vector<Failure> failures;
  std::vector<std::pair<std::string, std::string>> written;  // output, input
  // Asked once of the folder: whether Door.cau and door.cau are one file.
  const bool foldsCase = files.size() > 1 && folderFoldsCase(outputDirectory);
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string& file = files[k].path;
    // How far a batch is, on a terminal only (a long --adpcm shows its own
    // figure meanwhile): hundreds of small files take a while too.
    const std::string position =
        files.size() > 1 ? std::to_string(k + 1) + " of " + std::to_string(files.size()) : "";
    if (!position.empty())
      showProgress(position);
    if (files[k].linkNotFollowed) {
      failures.push_back({file, outcomeReason(ConversionOutcome::LinkNotFollowed, "")});
      continue;
    }
    const std::string folder = outputFolderOf(files[k], outputDirectory);
    if (folder.empty()) {
      const std::string shown = outputDirectory + files[k].outputFolders.back();
      failures.push_back({file, outcomeReason(ConversionOutcome::OutputUnwritable,
                                              shownName(shown))});
      continue;
    }
    const std::string outputPath = commandOutputPath(command, file, folder);
    // A second door.wav must not replace the door.cau that this run made of
    // the first: it is listed with the first one's path instead.
    const std::string* earlierInput = nullptr;
    for (const auto& earlier : written)
      if (!outputPath.empty() && namesSameFile(earlier.first, outputPath, foldsCase))
        earlierInput = &earlier.second;
    if (earlierInput) {
      failures.push_back(
          {file, outcomeReason(ConversionOutcome::SameOutputName, shownName(*earlierInput))});
      continue;
    }
    const Outcome outcome = runCommandOnFile(command, file, outputPath, position);
    if (outcome.code == ConversionOutcome::Converted)
      written.emplace_back(outputPath, file);
    else
      failures.push_back({file, outcomeReason(outcome.code, shownName(outcome.named))});
  }
  clearProgress();
  // Where it all went, for a person at a terminal: the program's own
  // folder is seldom where they stand.
  std::string summary = std::to_string(written.size()) + " converted into " +
                        shownName(outputDirectory.empty() ? "." : outputDirectory);
  if (!failures.empty())
    summary += ", " + std::to_string(failures.size()) + " refused";
  if (failures.empty()) {
    showOnTerminal(summary);
    return 0;
  }
  showFailures(failures);
  showOnTerminal(summary);
  return 1;
}

int describeCauFiles(const std::vector<std::string>& files) {
  if (files.empty()) {
    showRefusal(Refusal::NoCauNamed, "");
    return 2;
  }
  std::vector<Failure> failures;
  std::string shown;
  for (const std::string& file : files) {
    std::string description;
    const Fault fault = describeCauFile(file, shownName(file), &description);
    if (!fault)
      shown += (shown.empty() ? "" : "\n") + description;
    else
      failures.push_back({file, outcomeReason(*fault, "")});
  }
  printToConsole(shown);
  if (failures.empty())
    return 0;
  showFailures(failures);
  return 1;
}

namespace {

// The whole run, given the words of its command line.
int runWords(const std::vector<std::string>& words) {
  endRunOnConsoleInterrupt();
  const Arguments arguments = parseArguments(words);
  if (arguments.noDialog)
    showDialogsOnErrorOutput();
  switch (arguments.request) {
    case Request::Help:
      printToConsole(usageText());
      return 0;
    case Request::Version:
      printToConsole("Quorvel " QUORVEL_VERSION "\n");
      return 0;
    case Request::Refused:
      showRefusal(arguments.refusal, arguments.refusedWord, arguments.describing);
      return 2;
    case Request::Info:
      return describeCauFiles(arguments.files);
    case Request::PlainDrop:
    case Request::RunCommand:
      break;
  }
  std::string outputFolder = directoryOf(executablePath());
  if (!arguments.outputFolder.empty()) {
    // Checked before anything is read, so that a typing error converts
    // nothing rather than some files.
    const Refusal refusal = refusalOfOutputFolder(arguments.outputFolder, &outputFolder);
    if (refusal != Refusal::None) {
      showRefusal(refusal, arguments.outputFolder);
      return 1;
    }
  } else if (arguments.request == Request::RunCommand && !arguments.files.empty()) {
    // An installed program's folder is often one that takes no files: say
    // so once, with the way out, rather than fail every file alike. The
    // plain drop's one message says it already.
    if (refusalOfOutputFolder(outputFolder, &outputFolder) != Refusal::None) {
      showRefusal(Refusal::ProgramFolderReadOnly, folderAsWritten(outputFolder));
      return 1;
    }
  } else {
    removeLeftoversOfDeadRuns(outputFolder);
  }
  if (arguments.request == Request::RunCommand)
    return runBatch(arguments.command, arguments.files, outputFolder);
  // Further files (several dropped at once) are ignored: the commands take
  // batches.
  const Outcome outcome = arguments.files.empty()
                              ? Outcome{ConversionOutcome::NoDroppedFile, ""}
                              : convertDroppedFile(arguments.files[0], outputFolder);
  showConversionError(outcome.code, outcome.named);
  return 0;
}

}  // namespace

int runQuorvel(int argc, char** argv) {
  return runWords(std::vector<std::string>(argv + 1, argv + argc));
}

int runDroplet(Command command, int argc, char** argv) {
  // The program with the droplet's command given first: a script's
  // --no-dialog and --out are honoured, and Explorer's full paths are
  // never taken for options.
  std::vector<std::string> words = {optionOf(command)};
  words.insert(words.end(), argv + 1, argv + argc);
  return runWords(words);
}
