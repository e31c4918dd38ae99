// What the end-to-end tests expect to see: the program's messages, word
// for word, and checks of a run's dialogs.
#ifndef QUORVEL_TESTS_EXPECTED_RUNS_H_
#define QUORVEL_TESTS_EXPECTED_RUNS_H_

#include <gtest/gtest.h>

#include "tests/program_runner.h"

inline const char kNotWave[] = "No .cau file created. Dropped file was not a wave file!";
inline const char kBadAlignment[] =
    "Incorrect block alignment (no .cau file exported).  "
    "Selected .wav incompatible with Trespasser.";
inline const char kBadType[] =
    "Incorrect adpcm .wav type (no .cau file exported).  "
    "Selected .wav incompatible with Trespasser.";
inline const char kDamaged[] =
    "No .cau file created. Dropped .wav file is damaged or incomplete.";
inline const char kUnreadable[] = "No .cau file created. Could not read the dropped file.";
inline const char kNoFile[] =
    "No .cau file created. Drop a .wav file onto this program to convert it.";

/// Ended with exit code 0, having shown and printed nothing.
inline void expectSilentSuccess(const RunResult& result) {
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.dialogs.empty()) << result.dialogs.front().text;
  EXPECT_EQ(result.otherOutput, "");
}

/// Ended with exitCode (the plain drop's 0 unless told), having shown
/// exactly one dialog with text.
inline void expectOneDialog(const RunResult& result, const std::string& text,
                            int exitCode = 0) {
  EXPECT_EQ(result.exitCode, exitCode);
  ASSERT_EQ(result.dialogs.size(), 1u);
  EXPECT_EQ(result.dialogs[0], errorDialog(text));
  EXPECT_EQ(result.otherOutput, "");
}

#endif  // QUORVEL_TESTS_EXPECTED_RUNS_H_
