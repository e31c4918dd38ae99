// What a command line asks for: options first (a command, --info,
// --out FOLDER, --no-dialog, --help, --version; -- ends them), then the
// files. Explorer passes full paths only, so a drop never looks like an
// option. Every option is listed once, for parsing and for --help alike.
#ifndef QUORVEL_APP_ARGUMENTS_H_
#define QUORVEL_APP_ARGUMENTS_H_

#include <string>
#include <vector>

#include "base/conversion_outcome.h"
#include "commands/command.h"

enum class Request {
  PlainDrop,   ///< No command: the first file is the dropped one.
  RunCommand,  ///< A command over every file.
  Info,        ///< What each .cau file holds, printed.
  Help,
  Version,
  Refused,     ///< The words do not make a command line; see refusal.
};

struct Arguments {
  Request request = Request::PlainDrop;
  Command command = Command::Pcm16;  ///< For RunCommand.
  std::string outputFolder;          ///< As given after --out; empty: none.
  bool noDialog = false;             ///< --no-dialog: messages on the error output.
  std::vector<std::string> files;
  ConversionOutcome refusal = ConversionOutcome::NoFault;  ///< For Refused.
  std::string refusedWord;  ///< The word at fault.
};

/// Reads the program's arguments, the program's own name left out.
Arguments parseArguments(const std::vector<std::string>& words);

/// What --help prints.
std::string usageText();

#endif  // QUORVEL_APP_ARGUMENTS_H_
