// What a command line asks for: options first (a command, --info,
// --out FOLDER, --no-dialog, --help, --version; -- ends them), then the
// files. Explorer passes full paths only, so a drop never looks like an
// option. Every option is listed once, for parsing and for --help alike.
#ifndef QUORVEL_APP_ARGUMENTS_H_
#define QUORVEL_APP_ARGUMENTS_H_

#include <string>
#include <vector>

#include "commands/command.h"

/// How a command line can be wrong; nothing is converted.
enum class Refusal {
  None,
  UnknownOption,         ///< A word starting with -- that is no option.
  OptionAfterFiles,      ///< An option among the files.
  TwoCommands,           ///< More than one of --pcm16, --adpcm and --wav.
  TwoOutputFolders,      ///< --out given twice.
  NoOutputFolder,        ///< --out with nothing after it.
  OutputFolderUnusable,  ///< --out names no folder that is there.
  OutputFolderIsOption,  ///< --out followed by an option, not a folder.
  OutputFolderIsFile,    ///< --out names a file, not a folder.
  OutputFolderReadOnly,  ///< --out names a folder that takes no new files.
  ProgramFolderReadOnly,  ///< No --out, and the program's folder takes no new files.
  ProgramFolderUnknown,   ///< No --out, and the system does not say where the program is.
  FastWithoutAdpcm,      ///< --fast with another command, or none.
  MonoWithoutCommand,    ///< --mono with --wav or --info, or with no command.
  RateWithoutCommand,    ///< --rate with --wav or --info, or with no command.
  NoRate,                ///< --rate with no number after it.
  RateOutOfRange,        ///< --rate of other than a whole number of hertz in range.
  NoCauNamed,            ///< --info with no file after it.
  RefusalCount,          ///< Not a refusal: how many there are.
};

/// The message of refusal, naming word (the word or folder at fault)
/// where it names one; describing for a command line of --info, whose
/// messages say that nothing was described.
std::string refusalReason(Refusal refusal, const std::string& word, bool describing);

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
  SoundChanges changes;              ///< --mono and --rate HZ.
  std::vector<std::string> files;
  Refusal refusal = Refusal::None;  ///< For Refused.
  std::string refusedWord;  ///< The word at fault.
  bool describing = false;  ///< --info was asked for, refused or not.
};

/// Reads the program's arguments, the program's own name left out.
Arguments parseArguments(const std::vector<std::string>& words);

/// The option that asks for command: "--pcm16", "--adpcm" or "--wav".
std::string optionOf(Command command);

/// What --help prints.
std::string usageText();

#endif  // QUORVEL_APP_ARGUMENTS_H_
