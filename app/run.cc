#include "app/run.h"

#include <chrono>
#include <memory>
#include <set>

#include "app/arguments.h"
#include "app/batch_files.h"
#include "app/batch_forecast.h"
#include "app/encoded_ahead.h"
#include "app/dialogs.h"
#include "app/failure_list.h"
#include "base/shown_text.h"
#include "commands/describe_cau.h"
#include "commands/make_adpcm_cau.h"
#include "converter/driver.h"
#include "output/output_names.h"
#include "output/paths.h"
#include "platform/platform.h"

namespace {

// Why the folder that --out names takes no outputs: not there, a file,
// or one that takes no new file; Refusal::None where it takes them.
// *usable is the folder, ending in a separator as the writers want.
Refusal refusalOfOutputFolder(const std::string& given, std::string* usable) {
  if (given.empty())
    return Refusal::OutputFolderUnusable;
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
// "1 sample", "3 files".
std::string countOf(uint64_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string folderAsWritten(std::string folder) {
  if (folder.size() > 1 && isDirectorySeparator(folder.back()))
    folder.pop_back();
  return folder;
}

// The folder that file's output goes into: outputDirectory and the
// sub-folders of its tree, made where they are not there yet; empty where
// one cannot be made, with why in reason. What killed runs left in a sub-folder is removed the
// first time the batch writes there, as in the output folder itself;
// cleaned holds the folders done so far.
std::string outputFolderOf(const BatchFile& file, const std::string& outputDirectory,
                           std::set<std::string>* cleaned, SystemReason* reason) {
  std::string folder = outputDirectory;
  for (const std::string& below : file.outputFolders) {
    folder += below;
    if (!makeFolder(folder, reason))
      return std::string();
  }
  if (!file.outputFolders.empty() && cleaned->insert(folder).second)
    removeLeftoversOfDeadRuns(folder);
  return folder;
}

// How far an --adpcm batch is, on a terminal: "37 of 200, 61 %", the
// share of the batch's work whose blocks are encoded, then the long file
// in turn's own figure and the time left, once there is a figure to
// reckon it from. A file's work is the bytes of its blocks, which is what
// the search takes time over: known once a feeder has opened it, and
// until then reckoned from its size by what the files of its kind opened
// so far hold a byte (an .ogg holds ten times the sound a byte that a
// .wav does, and taking sizes alone put the time left at twice the truth).
struct ShownBatch {
  const std::vector<BatchFile>* files = nullptr;
  std::vector<uint64_t> sizes;  // each file's bytes
  std::vector<bool> ogg;        // each file's kind
  size_t turn = 0;
  EncodingAhead* ahead = nullptr;
  const BatchForecast* forecast = nullptr;  // each file's work, once reckoned
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The share of a file's blocks that are encoded, 0 before it is opened.
double shareEncoded(const FileEncodedAhead& file) {
  const uint64_t count = file.blockCount;
  return count == 0 ? 0.0 : double(file.blocksDone) / double(count);
}

// The batch's work, all of it and what is encoded: the files before the
// turn, and shares of those that the feeders have in hand.
void workOfBatch(const ShownBatch& shown, double* total, double* done) {
  // Block bytes a byte of each kind, from the files opened so far; before
  // any, what 16-bit PCM and Vorbis at its usual rates hold.
  double blocks[2] = {0, 0}, bytes[2] = {0, 0};
  for (size_t k = 0; k < shown.sizes.size(); ++k)
    if (const uint64_t opened = shown.ahead->files[k]->blockBytes) {
      blocks[shown.ogg[k]] += double(opened);
      bytes[shown.ogg[k]] += double(shown.sizes[k]);
    }
  const double perByte[2] = {bytes[0] > 0 ? blocks[0] / bytes[0] : 0.25,
                             bytes[1] > 0 ? blocks[1] / bytes[1] : 2.5};
  // The work a block byte of the files reckoned so far, for the others.
  double reckoned = 0, reckonedBlocks = 0;
  for (size_t k = 0; k < shown.sizes.size(); ++k) {
    const FileForecast& forecast = *shown.forecast->files[k];
    if (forecast.known && shown.ahead->files[k]->blockBytes) {
      reckoned += forecast.work;
      reckonedBlocks += double(shown.ahead->files[k]->blockBytes);
    }
  }
  const double workPerByte = reckonedBlocks > 0 ? reckoned / reckonedBlocks : 1.0;
  *total = *done = 0;
  for (size_t k = 0; k < shown.sizes.size(); ++k) {
    const FileEncodedAhead& file = *shown.ahead->files[k];
    const uint64_t opened = file.blockBytes;
    const FileForecast& forecast = *shown.forecast->files[k];
    const double work =
        forecast.known
            ? forecast.work.load()
            : (opened ? double(opened) : double(shown.sizes[k]) * perByte[shown.ogg[k]]) *
                  workPerByte;
    *total += work;
    if (k < shown.turn)
      *done += work;
    else if (k <= shown.turn + shown.ahead->reach)
      *done += work * shareEncoded(file);
  }
}

// "37 of 200, 61 %", where the batch stands.
std::string batchPosition(const ShownBatch& shown) {
  double total = 0, done = 0;
  workOfBatch(shown, &total, &done);
  const double share = total == 0 ? 0.0 : done / total;
  return std::to_string(shown.turn + 1) + " of " + std::to_string(shown.sizes.size()) + ", " +
         std::to_string(static_cast<int>(share * 100)) + " %";
}

void showBatchProgress(void* context) {
  const ShownBatch& shown = *static_cast<const ShownBatch*>(context);
  std::string line = batchPosition(shown);
  // A long file holds the batch up: its name and its own figure.
  const FileEncodedAhead& inTurn = *shown.ahead->files[shown.turn];
  if (inTurn.blockCount > availableCores())
    line += " - " + shownName(fileNameOf(inTurn.path)) + " " +
            std::to_string(static_cast<int>(shareEncoded(inTurn) * 100)) + " %";
  double total = 0, done = 0;
  workOfBatch(shown, &total, &done);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - shown.started).count();
  if (elapsed >= 0.25 && done > 0 && done < total)
    line += " - " + minutesAndSeconds(elapsed * (total - done) / done) + " left";
  showProgress(line);
}

// The bytes of the file at path, 0 where it cannot be opened.
uint64_t bytesOfFile(const std::string& path) {
  InputFile file;
  return openInputFile(path, &file) ? file.length : 0;
}

}  // namespace

int runBatch(Command command, const std::vector<std::string>& given,
             const std::string& outputDirectory, const SoundChanges& changes) {
  if (given.empty()) {
    // A droplet started by a double click, with nothing dropped on it.
    showReason(command == Command::CauToWave ? ConversionOutcome::NoCauDropped
                                             : ConversionOutcome::NoDroppedFile);
    return 1;
  }
  const std::vector<BatchFile> files = batchFiles(command, given);
  // An --adpcm batch shares one set of encoders among its files, and
  // encodes the next files while it writes one, so that many short sounds
  // keep every core busy. Files are still written one by one, in order.
  const bool shareEncoders =
      (command == Command::Adpcm || command == Command::AdpcmFast) && files.size() > 1 &&
      availableCores() > 1;
  std::unique_ptr<AdpcmEncoderPool> encoders;
  std::unique_ptr<BatchForecast> forecast;
  std::unique_ptr<EncodingAhead> ahead;
  ShownBatch shown;
  if (shareEncoders) {
    encoders = std::make_unique<AdpcmEncoderPool>();
    startEncoderPool(encoders.get(), availableCores());
    std::vector<std::string> paths;
    std::vector<bool> wanted;
    for (const BatchFile& file : files) {
      paths.push_back(file.path);
      wanted.push_back(file.refusal.code == ConversionOutcome::Converted &&
                       commandTakesName(command, file.path));
      shown.sizes.push_back(wanted.back() ? bytesOfFile(file.path) : 0);
      shown.ogg.push_back(hasExtensionInAnyCase(file.path, "ogg"));
    }
    forecast = std::make_unique<BatchForecast>();
    startBatchForecast(forecast.get(), paths, wanted, changes);
    shown.forecast = forecast.get();
    ahead = std::make_unique<EncodingAhead>();
    ahead->fast = command == Command::AdpcmFast;
    ahead->changes = changes;
    startEncodingAhead(ahead.get(), paths, wanted, encoders.get());
    shown.files = &files;
    shown.ahead = ahead.get();
  }
  // Each failure is listed by the path as it was given, so that two files
  // of the same name in different folders can be told apart.
  std::vector<Failure> failures;
  std::vector<std::pair<std::string, std::string>> written;  // output, input
  // Asked once of the folder: whether Door.cau and door.cau are one file.
  const bool foldsCase = files.size() > 1 && folderFoldsCase(outputDirectory);
  std::set<std::string> cleaned;
  // What resampling clipped at full scale: said once, on the summary line.
  uint64_t clippedFiles = 0, clippedSamples = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string& file = files[k].path;
    // How far a batch is, on a terminal only (a long --adpcm shows its own
    // figure meanwhile): hundreds of small files take a while too.
    std::string position =
        files.size() > 1 ? std::to_string(k + 1) + " of " + std::to_string(files.size()) : "";
    if (ahead) {
      shown.turn = k;
      position = batchPosition(shown);
    }
    if (!position.empty())
      showProgress(position);
    // Whatever happens to the file, its blocks are let go of after it.
    struct Release {
      EncodingAhead* ahead;
      size_t k;
      ~Release() {
        if (ahead)
          releaseEncodedAhead(ahead, k);
      }
    } release{ahead.get(), k};
    if (files[k].refusal.code != ConversionOutcome::Converted) {
      failures.push_back({file, outcomeReason(files[k].refusal.code, files[k].refusal.named)});
      continue;
    }
    SystemReason unmadeBecause = SystemReason::None;
    const std::string folder =
        outputFolderOf(files[k], outputDirectory, &cleaned, &unmadeBecause);
    if (folder.empty()) {
      const std::string unmade = outputDirectory + files[k].outputFolders.back();
      failures.push_back({file, outcomeReason(unwritableOutcome(unmadeBecause),
                                              shownName(unmade))});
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
    const FileEncodedAhead* encoded =
        ahead && !outputPath.empty()
            ? awaitEncodedAhead(ahead.get(), k, showBatchProgress, &shown)
            : nullptr;
    Outcome outcome =
        encoded ? joinAdpcmStretches(*encoded->opened, encoded->blocks.data(),
                                     encoded->blocks.size(), outputPath, changes)
                : runCommandOnFile(command, file, outputPath, position, encoders.get(), changes);
    if (encoded)
      outcome.clippedSamples = encoded->clippedSamples;
    if (outcome.code == ConversionOutcome::Converted) {
      written.emplace_back(outputPath, file);
      if (outcome.clippedSamples > 0) {
        ++clippedFiles;
        clippedSamples += outcome.clippedSamples;
      }
    } else
      failures.push_back({file, outcomeReason(outcome.code, shownName(outcome.named))});
  }
  clearProgress();
  // Where it all went, for a person at a terminal: the program's own
  // folder is seldom where they stand.
  std::string summary = std::to_string(written.size()) + " converted into " +
                        shownName(outputDirectory.empty() ? "." : outputDirectory);
  if (!failures.empty())
    summary += ", " + std::to_string(failures.size()) + " refused";
  if (clippedFiles > 0)
    summary += "; --rate clipped " + countOf(clippedSamples, "sample") + " at full scale, in " +
               countOf(clippedFiles, "file");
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
  // A damaged file is described, its fault on a line of its own, and
  // makes the exit code 1, so that a script can check a folder.
  bool anyDamaged = false;
  for (const std::string& file : files) {
    std::string description;
    const Fault fault = describeCauFile(file, shownName(file), &description);
    if (!description.empty())
      shown += (shown.empty() ? "" : "\n") + description;
    else if (fault)
      failures.push_back({file, outcomeReason(*fault, "")});
    anyDamaged = anyDamaged || fault;
  }
  printToConsole(shown);
  if (!failures.empty())
    showFailures(failures);
  return anyDamaged ? 1 : 0;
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
  // Without a folder of the program's (no /proc, say) a path made of an
  // empty one would name the root or the current folder.
  const std::string programFolder = directoryOf(executablePath());
  std::string outputFolder = programFolder;
  if (arguments.outputFolder.empty() && programFolder.empty()) {
    showRefusal(Refusal::ProgramFolderUnknown, "");
    return arguments.request == Request::PlainDrop ? 0 : 1;
  }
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
    if (refusalOfOutputFolder(programFolder, &outputFolder) != Refusal::None) {
      showRefusal(Refusal::ProgramFolderReadOnly, folderAsWritten(outputFolder));
      return 1;
    }
  } else {
    removeLeftoversOfDeadRuns(outputFolder);
  }
  if (arguments.request == Request::RunCommand)
    return runBatch(arguments.command, arguments.files, outputFolder, arguments.changes);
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
