#include "app/arguments.h"

#include <optional>

namespace {

std::optional<Command> commandNamed(const std::string& word) {
  if (word == "--pcm16")
    return Command::Pcm16;
  if (word == "--adpcm")
    return Command::Adpcm;
  if (word == "--wav")
    return Command::CauToWave;
  return std::nullopt;
}

bool isHelpOption(const std::string& word) {
  return word == "--help" || word == "-h" || word == "/?";
}

bool isOption(const std::string& word) {
  return commandNamed(word) || isHelpOption(word) || word == "--version" ||
         word == "--out" || word == "--";
}

Arguments refused(ConversionOutcome why, const std::string& word) {
  Arguments arguments;
  arguments.request = Request::Refused;
  arguments.refusal = why;
  arguments.refusedWord = word;
  return arguments;
}

}  // namespace

Arguments parseArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  bool help = false, version = false, optionsEnded = false, haveCommand = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded) {
      arguments.files.push_back(word);
    } else if (!arguments.files.empty()) {
      // "quorvel door.wav --adpcm" would otherwise make a plain copy and
      // say nothing of --adpcm, and "door.wav --ADPCM" a plain copy of a
      // file that is not there. A file whose name starts with -- comes
      // after --.
      if (isOption(word))
        return refused(ConversionOutcome::OptionAfterFiles, word);
      if (word.compare(0, 2, "--") == 0)
        return refused(ConversionOutcome::UnknownOption, word);
      arguments.files.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (isHelpOption(word)) {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (std::optional<Command> command = commandNamed(word)) {
      if (haveCommand)
        return refused(ConversionOutcome::TwoCommands, word);
      haveCommand = true;
      arguments.command = *command;
    } else if (word == "--out") {
      if (i + 1 == words.size() || words[i + 1].empty())
        return refused(ConversionOutcome::NoOutputFolder, word);
      // Which of two folders was meant, only the user knows.
      if (!arguments.outputFolder.empty())
        return refused(ConversionOutcome::TwoOutputFolders, word);
      arguments.outputFolder = words[++i];
    } else if (word.size() > 1 && word[0] == '-') {
      // -adpcm, -o: options mistyped with one dash, never a file before
      // the first (a file whose name starts with a dash comes after --).
      return refused(ConversionOutcome::UnknownOption, word);
    } else {
      arguments.files.push_back(word);
    }
  }
  arguments.request = help        ? Request::Help
                      : version   ? Request::Version
                      : haveCommand ? Request::RunCommand
                                    : Request::PlainDrop;
  return arguments;
}
