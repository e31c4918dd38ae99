/*
 * Turns the words of a command line into one Arguments value, either a request to carry out or a
 * refusal, and words the refusals and the --help text. Two constant tables drive it: one is
 * indexed by refusal, the other is searched for parsing and walked again for --help, so a new
 * option starts as a row there. Parsing stops at the first fault with a fresh result, and a second
 * pass over the same words then restores what even a refused line must keep. The disk is not
 * consulted here: refusals that depend on the state of a folder are only worded here. Nothing is
 * kept between calls.
 */
#include "app/arguments.h"

#include "codecs/resampler_design.h"

namespace {

// One row of the table below. refusalReason fills only the first {} of a reason, and changes the
// ending for --info only where the text closes with exactly "Nothing was converted."
struct RefusalText {
  Refusal refusal;
  const char* reason;
};

// As the outcomes' texts, these are quoted word for word by guides,
// scripts and the tests; {} stands for the word or folder at fault.
constexpr RefusalText kRefusalTexts[] = {
    {Refusal::None, ""},
    {Refusal::UnknownOption,
     "Unknown option {}: quorvel --help lists the options. Nothing was converted."},
    {Refusal::OptionAfterFiles,
     "Options go before the files, and {} came after one. Nothing was converted."},
    {Refusal::TwoCommands,
     "One command at a time: {} came after another. Nothing was converted."},
    {Refusal::TwoOutputFolders,
     "One output folder at a time: {} came twice. Nothing was converted."},
    {Refusal::NoOutputFolder,
     "--out needs a folder after it: quorvel --out FOLDER FILE... Nothing was "
     "converted."},
    {Refusal::OutputFolderUnusable,
     "The output folder {} does not exist, or takes no new files. Nothing was "
     "converted."},
    {Refusal::OutputFolderIsOption,
     "--out needs a folder after it, and {} is an option: quorvel --out FOLDER FILE... "
     "Nothing was converted."},
    {Refusal::OutputFolderIsFile,
     "The output folder {} is a file, not a folder: quorvel --out FOLDER FILE... Nothing was "
     "converted."},
    {Refusal::OutputFolderReadOnly,
     "The output folder {} takes no new files (it is read-only, or full): give --out another "
     "folder. Nothing was converted."},
    {Refusal::ProgramFolderReadOnly,
     "The outputs go beside the program, and its folder {} takes no new files (it is "
     "read-only, or full): give --out a folder to write into, as in quorvel --out . FILE... "
     "Nothing was converted."},
    {Refusal::ProgramFolderUnknown,
     "The outputs go beside the program, and the system does not say which folder that is "
     "(as where /proc is not mounted): give --out a folder to write into, as in quorvel --out "
     ". FILE... Nothing was converted."},
    {Refusal::FastWithoutAdpcm,
     "--fast goes with --adpcm: quorvel --adpcm --fast FILE... Nothing was converted."},
    {Refusal::MonoWithoutCommand,
     "--mono goes with --pcm16 or --adpcm: quorvel --adpcm --mono FILE... Nothing was "
     "converted."},
    {Refusal::RateWithoutCommand,
     "--rate goes with --pcm16 or --adpcm: quorvel --adpcm --rate 22050 FILE... Nothing was "
     "converted."},
    {Refusal::NoRate,
     "--rate needs a rate in hertz after it: quorvel --adpcm --rate 22050 FILE... Nothing was "
     "converted."},
    {Refusal::RateOutOfRange,
     "--rate takes a whole number of hertz from 1000 to 192000, and {} is none. Nothing was "
     "converted."},
    {Refusal::NoCauNamed, "--info needs .cau files after it: quorvel --info FILE.cau..."},
};

// Evaluated while compiling, because refusalReason indexes the table by the refusal's number
// without searching. If the rows of UnknownOption (1) and OptionAfterFiles (2) changed places,
// index 1 would meet the value 2 and the build would stop.
constexpr bool listsEveryRefusalInOrder() {
  size_t index = 0;
  for (const RefusalText& entry : kRefusalTexts) {
    if (static_cast<size_t>(entry.refusal) != index)
      return false;
    ++index;
  }
  // The loop cannot notice rows missing at the end; the count can. With the last row gone, index
  // would end at 17 while RefusalCount is 18.
  return index == static_cast<size_t>(Refusal::RefusalCount);
}
static_assert(listsEveryRefusalInOrder(), "kRefusalTexts lists every refusal, in order");

// What parseWords does on meeting an option. Spellings may share a kind, as --help, -h and /? do,
// and a new kind needs its own case in the switch there.
enum class OptionKind {
  Command, Info, Fast, Mono, Rate, OutputFolder, NoDialog, Help, Version, EndOfOptions
};

struct OptionSpelling {
  const char* word;
  OptionKind kind;
  // The row of --info holds Pcm16, which parseWords copies as well, so the command alone does not
  // tell --info from --pcm16; the request does.
  Command command;  ///< For OptionKind::Command.
  /// How --help shows it; null for a spelling that another's text names.
  const char* usage;
  /// What it does, in lines of --help's second column.
  const char* summary;
};

// Every option, in the order --help gives them: those that make a run of
// their own under "Usage:", the others under "Options:".
const OptionSpelling kOptions[] = {
    {"--pcm16", OptionKind::Command, Command::Pcm16, "quorvel --pcm16 FILE...",
     "any .wav or .ogg, or a folder of them, as\n16-bit PCM"},
    {"--adpcm", OptionKind::Command, Command::Adpcm, "quorvel --adpcm FILE...",
     "any .wav or .ogg, or a folder of them, as\nthe game's IMA ADPCM"},
    {"--fast", OptionKind::Fast, Command::AdpcmFast, "--fast",
     "with --adpcm: a search many times faster, a few\ntenths of a dB further from the sound"},
    {"--mono", OptionKind::Mono, Command::Pcm16, "--mono",
     "with --pcm16 or --adpcm: one channel, the mean\nof the sound's (5.1 and 7.1 too)"},
    {"--rate", OptionKind::Rate, Command::Pcm16, "--rate HZ",
     "with --pcm16 or --adpcm: resampled to HZ\n(1000 to 192000), as sox's rate -v; also\n"
     "--rate=HZ"},
    {"--wav", OptionKind::Command, Command::CauToWave, "quorvel --wav FILE...",
     ".cau files, or a folder of them, back to\n.wav files"},
    {"--info", OptionKind::Info, Command::Pcm16, "quorvel --info FILE...",
     "what each .cau file holds, and whether the\ngame can play it"},
    {"--help", OptionKind::Help, Command::Pcm16, "quorvel --help", "this text (also -h and /?)"},
    {"-h", OptionKind::Help, Command::Pcm16, nullptr, nullptr},
    {"/?", OptionKind::Help, Command::Pcm16, nullptr, nullptr},
    {"--version", OptionKind::Version, Command::Pcm16, "quorvel --version", "the version"},
    {"--out", OptionKind::OutputFolder, Command::Pcm16, "--out FOLDER",
     "write every output into FOLDER (it must exist)\ninstead of the folder that holds this "
     "program;\nalso --out=FOLDER"},
    {"--no-dialog", OptionKind::NoDialog, Command::Pcm16, "--no-dialog",
     "messages on the error output, never in a\nmessage box (for scripts on Windows)"},
    {"--", OptionKind::EndOfOptions, Command::Pcm16, "--",
     "what follows is files, even if it starts with --"},
};

// Matches the whole word, case included: "--ADPCM" and "--out=x" both give null, and parseWords
// tests the = forms by their prefix. The pointer leads into the constant table, so it stays valid.
const OptionSpelling* optionSpelled(const std::string& word) {
  for (const OptionSpelling& option : kOptions)
    if (word == option.word)
      return &option;
  return nullptr;
}

// One entry of --help: its usage in the first column, its summary's lines
// in the second.
std::string helpEntry(const std::string& usage, const std::string& summary) {
  const size_t column = 29;
  std::string entry = "  " + usage;
  // "--mono" with its indent is 8 characters and gets 21 spaces to reach column 29. A usage that
  // fills the column still gets one space, and the test keeps the unsigned subtraction from
  // wrapping.
  entry += std::string(entry.size() < column ? column - entry.size() : 1, ' ');
  for (char c : summary)
    entry += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
  return entry + "\n";
}

// A rate as --rate takes it: digits alone, 1000 to 192000; 0 where not.
uint32_t rateIn(const std::string& word) {
  // Six digits are enough for 192000, and 999999 fits easily in 32 bits, so the sum below cannot
  // overflow. Leading zeros count towards the length: "022050" is read as 22050, "0022050" is
  // refused.
  if (word.empty() || word.size() > 6)
    return 0;
  uint32_t rate = 0;
  for (char c : word) {
    if (c < '0' || c > '9')
      return 0;
    rate = rate * 10 + static_cast<uint32_t>(c - '0');
  }
  // 0 can stand for a fault because it lies below the lowest rate. The messages and --help spell
  // the limits out as text, so a change of these constants must be made there too.
  return rate >= kLowestResampledRate && rate <= kHighestResampledRate ? rate : 0;
}

// Starts from a fresh Arguments, so the files, folder and flags read before the fault are dropped;
// parseArguments sets noDialog and describing again afterwards.
Arguments refused(Refusal why, const std::string& word) {
  Arguments arguments;
  arguments.request = Request::Refused;
  arguments.refusal = why;
  arguments.refusedWord = word;
  return arguments;
}

// The words read in order, the first fault refusing them all.
Arguments parseWords(const std::vector<std::string>& words) {
  Arguments arguments;
  // These are judged only after the loop, since options may come in any order: "--fast --adpcm" is
  // as good as "--adpcm --fast".
  bool help = false, version = false, optionsEnded = false, haveCommand = false, info = false;
  bool fast = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // After -- no word is looked up, so even "--adpcm" is then a file.
    const OptionSpelling* option = optionsEnded ? nullptr : optionSpelled(word);
    if (optionsEnded) {
      arguments.files.push_back(word);
    } else if (!arguments.files.empty()) {
      // "quorvel door.wav --adpcm" would otherwise make a plain copy and
      // say nothing of --adpcm, and "door.wav --ADPCM" a plain copy of a
      // file that is not there. A file whose name starts with -- comes
      // after --.
      if (option || word.compare(0, 6, "--out=") == 0 || word.compare(0, 7, "--rate=") == 0)
        return refused(Refusal::OptionAfterFiles, word);
      // Only two dashes are refused here: in "a.wav -b.wav" the second word is a file, though as
      // the first word it would be an unknown option.
      if (word.compare(0, 2, "--") == 0)
        return refused(Refusal::UnknownOption, word);
      arguments.files.push_back(word);
    } else if (option) {
      switch (option->kind) {
        case OptionKind::EndOfOptions:
          optionsEnded = true;
          break;
        case OptionKind::Help:
          // Reading goes on after --help, so a later fault still wins: "--help --bogus" is
          // refused.
          help = true;
          break;
        case OptionKind::Version:
          version = true;
          break;
        case OptionKind::NoDialog:
          arguments.noDialog = true;
          break;
        case OptionKind::Fast:
          fast = true;
          break;
        case OptionKind::Mono:
          arguments.changes.mono = true;
          break;
        case OptionKind::Rate:
          // The test for the last word comes first, so that words[i + 1] is never read past the
          // end. "--rate -5" passes this test and is refused below as out of range.
          if (i + 1 == words.size() || words[i + 1].empty() ||
              words[i + 1].compare(0, 2, "--") == 0)
            return refused(Refusal::NoRate, word);
          // Stepping i past the value keeps the loop from taking it for a file. A second --rate
          // replaces the first, unlike a second --out.
          arguments.changes.rate = rateIn(words[++i]);
          if (arguments.changes.rate == 0)
            return refused(Refusal::RateOutOfRange, words[i]);
          break;
        case OptionKind::Command:
        case OptionKind::Info:
          // --info counts as a command here, and the same command given twice is refused too.
          if (haveCommand)
            return refused(Refusal::TwoCommands, word);
          haveCommand = true;
          info = option->kind == OptionKind::Info;
          arguments.command = option->command;
          break;
        case OptionKind::OutputFolder:
          if (i + 1 == words.size() || words[i + 1].empty())
            return refused(Refusal::NoOutputFolder, word);
          // "--out --adpcm a.wav" forgot the folder; a folder whose name
          // starts with -- is given as --out=--folder.
          if (optionSpelled(words[i + 1]) || words[i + 1].compare(0, 2, "--") == 0)
            return refused(Refusal::OutputFolderIsOption, words[i + 1]);
          // Which of two folders was meant, only the user knows.
          if (!arguments.outputFolder.empty())
            return refused(Refusal::TwoOutputFolders, word);
          arguments.outputFolder = words[++i];
          break;
      }
    } else if (word.compare(0, 7, "--rate=") == 0) {
      if (word.size() == 7)
        return refused(Refusal::NoRate, "--rate");
      arguments.changes.rate = rateIn(word.substr(7));
      if (arguments.changes.rate == 0)
        return refused(Refusal::RateOutOfRange, word.substr(7));
    } else if (word.compare(0, 6, "--out=") == 0) {
      // Six characters are the bare prefix. Unlike the two-word form, the value is not checked for
      // being an option.
      if (word.size() == 6)
        return refused(Refusal::NoOutputFolder, "--out");
      // A folder that is not empty serves as the sign that --out was given, which holds because
      // both forms refuse an empty one. "--out a --out=b" is therefore caught as well.
      if (!arguments.outputFolder.empty())
        return refused(Refusal::TwoOutputFolders, "--out");
      arguments.outputFolder = word.substr(6);
    } else if (word.size() > 1 && word[0] == '-') {
      // -adpcm, -o: options mistyped with one dash, never a file before
      // the first (a file whose name starts with a dash comes after --).
      return refused(Refusal::UnknownOption, word);
    } else {
      // The first file to arrive here moves all later words to the stricter branch above. A lone
      // "-" counts as a file.
      arguments.files.push_back(word);
    }
  }
  // --mono mixes what --pcm16 and --adpcm read.
  const bool readsSamples = haveCommand && !info && arguments.command != Command::CauToWave;
  // --help and --version waive this check and the two after it, as no sound is read then.
  if (arguments.changes.mono && !help && !version && !readsSamples)
    return refused(Refusal::MonoWithoutCommand, "--mono");
  // A rate of 0 means that --rate was not given, since a value that reads as 0 has already been
  // refused.
  if (arguments.changes.rate != 0 && !help && !version && !readsSamples)
    return refused(Refusal::RateWithoutCommand, "--rate");
  // --fast is a level of --adpcm alone.
  if (fast && !help && !version) {
    // --info must be ruled out by its flag, and the command must still be plain Adpcm, which
    // becomes AdpcmFast only below.
    if (!haveCommand || info || arguments.command != Command::Adpcm)
      return refused(Refusal::FastWithoutAdpcm, "--fast");
    arguments.command = Command::AdpcmFast;
  }
  // The order decides between several: --help goes before --version, and both before a command.
  // info is tested before haveCommand because --info sets both. With no words at all the result is
  // PlainDrop with no files.
  arguments.request = help          ? Request::Help
                      : version     ? Request::Version
                      : info        ? Request::Info
                      : haveCommand ? Request::RunCommand
                                    : Request::PlainDrop;
  return arguments;
}

}  // namespace

// refusal must be one of the table's rows; RefusalCount would index past its end.
std::string refusalReason(Refusal refusal, const std::string& word, bool describing) {
  std::string reason = kRefusalTexts[static_cast<size_t>(refusal)].reason;
  const std::string::size_type slot = reason.find("{}");
  if (slot != std::string::npos)
    reason.replace(slot, 2, word);
  // --info converts nothing in any case: it says what it did not do.
  const std::string converted = "Nothing was converted.";
  // The length test keeps the subtraction from wrapping on a short reason, such as the empty one
  // of None. The text of NoCauNamed has another ending and stays as it is.
  if (describing && reason.size() >= converted.size() &&
      reason.compare(reason.size() - converted.size(), converted.size(), converted) == 0)
    reason.replace(reason.size() - converted.size(), converted.size(), "Nothing was described.");
  return reason;
}

// Only rows of kind Command are considered, so AdpcmFast, whose row is of kind Fast, gives an
// empty string.
std::string optionOf(Command command) {
  for (const OptionSpelling& option : kOptions)
    if (option.kind == OptionKind::Command && option.command == command)
      return option.word;
  return std::string();
}

Arguments parseArguments(const std::vector<std::string>& words) {
  Arguments arguments = parseWords(words);
  // Even a command line that is refused says so where the script looks,
  // and in the words of what it was asked to do.
  for (const std::string& word : words) {
    // Stops where parseWords ends the options, so a file named "--info" after -- sets nothing.
    // Values need no skipping: neither --out nor --rate accepts a following word that starts with
    // two dashes.
    if (word == "--")
      break;
    // In "--bogus --no-dialog a.wav" parseWords stops at the first word, and only this pass sees
    // the second.
    if (word == "--no-dialog")
      arguments.noDialog = true;
    if (word == "--info")
      arguments.describing = true;
  }
  return arguments;
}

std::string usageText() {
  std::string commands, options;
  for (const OptionSpelling& option : kOptions) {
    // -h and /? have a null usage, from which no std::string may be built; the text of --help
    // names them.
    if (!option.usage)
      continue;
    // A usage that begins with "quorvel " is a run of its own and goes under "Usage:"; "--rate HZ"
    // goes under "Options:". Each list keeps the table's order.
    const std::string usage = option.usage;
    (usage.compare(0, 8, "quorvel ") == 0 ? commands : options) +=
        helpEntry(usage, option.summary);
  }
  return "Quorvel " QUORVEL_VERSION
         ": sounds for Trespasser, as .cau files.\n"
         "\n"
         "Usage:\n" +
         helpEntry("quorvel FILE.wav",
                   "the plain drop: a .wav that the game plays as it\n"
                   "is (PCM, or IMA ADPCM in 1028- or 2056-byte\n"
                   "blocks) gets a .cau header, its samples unchanged") +
         commands +
         "\n"
         "Options:\n" +
         options +
         "Options go before the files, in any order:\n"
         "  quorvel --out mods/sounds --adpcm *.wav\n"
         "\n"
         "--pcm16 and --adpcm take PCM of 8 to 32 bits, float, A-law, mu-law, IMA\n"
         "ADPCM and Microsoft ADPCM, mono or stereo, and Ogg Vorbis, and keep the\n"
         "sample rate unless --rate is given. --wav never replaces a .wav that is\n"
         "there already. A file that fails is listed with its reason, the others\n"
         "are converted; a command's exit code is then 1, and the plain drop's is\n"
         "always 0. A command line that is wrong converts nothing; the exit code is\n"
         "then 2.\n";
}
