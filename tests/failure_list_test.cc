// The text of a batch's one dialog: folders named once, and a list cut to
// what a message box shows on a small screen.
#include "app/failure_list.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureList, NamesEachFolderOnceAboveItsFiles) {
  const struct {
    const char* what;
    std::vector<Failure> failures;
    std::string shown;
  } cases[] = {
      {"bare names, as given", {{"door.wav", "Its name does not end in .wav."}},
       "door.wav: Its name does not end in .wav."},
      {"one folder",
       {{"mods/a.wav", "Could not be read."}, {"mods/b.wav", "Could not be read."}},
       "In mods:\n  a.wav: Could not be read.\n  b.wav: Could not be read."},
      {"a folder again after another, and a bare name after a folder",
       {{"x/a.wav", "R."}, {"y/b.wav", "R."}, {"x/c.wav", "R."}, {"d.wav", "R."}},
       "In x:\n  a.wav: R.\nIn y:\n  b.wav: R.\nIn x:\n  c.wav: R.\nd.wav: R."},
      {"the root folder", {{"/a.wav", "R."}}, "In /:\n  a.wav: R."},
      {"a control character in a folder's name",
       {{"bad\x1b[2J/a.wav", "R."}}, "In bad\\x1B[2J:\n  a.wav: R."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureList(c.failures, true), c.shown);
    EXPECT_EQ(failureList(c.failures, false), c.shown);
  }
}

TEST(FailureList, AReasonTooLongForABoxsLineKeepsItsIndent) {
  const std::vector<Failure> failures = {
      {"mods/door.wav", "Not a wave file: it does not start with the RIFF and WAVE tags."},
      {"bell.wav", "Not a wave file: it does not start with the RIFF and WAVE tags."}};
  EXPECT_EQ(failureList(failures, true),
            "In mods:\n"
            "  door.wav: Not a wave file: it does not start\n"
            "      with the RIFF and WAVE tags.\n"
            "bell.wav: Not a wave file: it does not start\n"
            "    with the RIFF and WAVE tags.");
  // The error output leaves the wrapping to the terminal.
  EXPECT_EQ(failureList(failures, false),
            "In mods:\n"
            "  door.wav: Not a wave file: it does not start with the RIFF and WAVE tags.\n"
            "bell.wav: Not a wave file: it does not start with the RIFF and WAVE tags.");
}

TEST(FailureList, ALongListEndsInACountOfTheRest) {
  // Reasons that wrap into two lines of the box: 17 fit beside the count.
  std::vector<Failure> failures;
  const std::string reason = "Not a wave file: it does not start with the RIFF and WAVE tags.";
  for (int i = 0; i < 25; ++i)
    failures.push_back({"sound" + std::to_string(i) + ".wav", reason});
  const std::string list = failureList(failures, true);
  EXPECT_EQ(list.substr(list.rfind('\n') + 1), "and 8 more: quorvel --no-dialog lists them all");
  EXPECT_EQ(list.find("sound17.wav"), std::string::npos);
  EXPECT_NE(list.find("sound16.wav"), std::string::npos);
  // On the error output, every file has its line.
  const std::string whole = failureList(failures, false);
  EXPECT_NE(whole.find("sound24.wav"), std::string::npos);
  EXPECT_EQ(whole.find("more"), std::string::npos);
  // A list that fits is never cut.
  failures.resize(17);
  EXPECT_EQ(failureList(failures, true).find("more"), std::string::npos);
}

}  // namespace
