/*
 * Calls the converter's path, conversion and message functions directly, without starting the
 * program. The outputPathFor table mixes Windows and POSIX paths, while directoryOf is held to the
 * separator of the platform the tests run on. Only the conversion test needs a folder on disk, and
 * it passes that folder as the output directory too, so one listing shows whether anything was
 * written.
 */
#include "converter/driver.h"
#include "output/paths.h"

#include <gtest/gtest.h>

#include "tests/test_files.h"

namespace {

TEST(OutputPathFor, TakesTheFileNameIntoTheProgramDirectory) {
  const struct {
    const char* input;
    const char* programDirectory;
    const char* expected;
  } cases[] = {
      // Only the final ".wav" goes, and the input's folder plays no part.
      {"C:\\In\\door.slam.wav", "D:\\Tools\\", "D:\\Tools\\door.slam.cau"},
      {"door.wav", "/opt/quorvel/", "/opt/quorvel/door.cau"},
      {".wav", "/opt/quorvel/", "/opt/quorvel/.cau"},
      {"door.wav", "", "door.cau"},
      // A forward slash separates folders too: the output never lands
      // below the program directory.
      {"sub/door.wav", "/opt/quorvel/", "/opt/quorvel/door.cau"},
      {"C:/In/door.wav", "D:\\Tools\\", "D:\\Tools\\door.cau"},
      {"../../etc/door.wav", "/opt/quorvel/", "/opt/quorvel/door.cau"},
      {"C:\\In/sub\\door.wav", "D:\\Tools\\", "D:\\Tools\\door.cau"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outputPathFor(c.input, c.programDirectory), c.expected) << c.input;
}

TEST(DirectoryOf, CutsAfterTheLastSeparatorOfThisPlatform) {
  // The separator stays on the result because the output name is put straight after it: "/" and
  // "door.cau" make "/door.cau". A bare name gives "", which outputPathFor turns into a plain
  // relative name.
  EXPECT_EQ(directoryOf("/opt/quorvel/bin/quorvel"), "/opt/quorvel/bin/");
  EXPECT_EQ(directoryOf("/quorvel"), "/");
  EXPECT_EQ(directoryOf("quorvel"), "");
  EXPECT_EQ(directoryOf(""), "");
  // Here a backslash belongs to the folder's name.
  EXPECT_EQ(directoryOf("/opt/we\\ird/quorvel"), "/opt/we\\ird/");
}

// Neither file exists, so the differing outcomes show that the name is judged before a missing
// file is reported.
TEST(ConvertDroppedFile, AMissingFileIsUnreadableOnlyWhenItsNameEndsInWav) {
  TemporaryDirectory dir;
  EXPECT_EQ(convertDroppedFile((dir.path() / "gone.wav").string(), dir.withSeparator()).code,
            ConversionOutcome::InputUnreadable);
  EXPECT_EQ(convertDroppedFile((dir.path() / "gone.txt").string(), dir.withSeparator()).code,
            ConversionOutcome::NotWave);
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

TEST(OutcomeMessage, OnlyAConversionShowsNothing) {
  EXPECT_EQ(outcomeMessage(ConversionOutcome::Converted, ""), "");
  EXPECT_EQ(outcomeMessage(ConversionOutcome::OutputUnwritable, "D:\\T\\a.cau"),
            "No .cau file created. Could not write D:\\T\\a.cau");
  // An empty text means that nothing is shown, so a failure without its own wording would go
  // unnoticed by the user.
  for (ConversionOutcome outcome :
       {ConversionOutcome::BadBlockAlignment, ConversionOutcome::BadAdpcmType,
        ConversionOutcome::NotWave, ConversionOutcome::NoDroppedFile,
        ConversionOutcome::InputUnreadable, ConversionOutcome::InputDamaged})
    EXPECT_NE(outcomeMessage(outcome, ""), "") << static_cast<int>(outcome);
}

}  // namespace
