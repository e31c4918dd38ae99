#include "platform/windows_path.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtendedWindowsPath, MakesPathsAbsoluteWithoutRewritingNames) {
  const struct {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* expected;
  } cases[] = {
      {L"door.wav", L"C:\\Mods", L"\\\\?\\C:\\Mods\\door.wav"},
      {L"sub/door.wav", L"C:\\Mods\\", L"\\\\?\\C:\\Mods\\sub\\door.wav"},
      {L".\\sub\\..\\sub\\door.wav", L"C:\\Mods", L"\\\\?\\C:\\Mods\\sub\\door.wav"},
      {L"..\\..\\..\\door.wav", L"C:\\Mods", L"\\\\?\\C:\\door.wav"},
      {L"C:\\In\\\\door.wav", L"D:\\", L"\\\\?\\C:\\In\\door.wav"},
      {L"C:/In/door.wav", L"D:\\", L"\\\\?\\C:\\In\\door.wav"},
      // Device-like names, trailing dots and spaces are names like others.
      {L"aux.wav", L"C:\\Mods", L"\\\\?\\C:\\Mods\\aux.wav"},
      {L"Aux.Input.wav", L"C:\\Mods", L"\\\\?\\C:\\Mods\\Aux.Input.wav"},
      {L"con", L"C:\\Mods", L"\\\\?\\C:\\Mods\\con"},
      {L"Vol.\\door.wav", L"C:\\Mods", L"\\\\?\\C:\\Mods\\Vol.\\door.wav"},
      {L"Vol \\door.wav ", L"C:\\Mods", L"\\\\?\\C:\\Mods\\Vol \\door.wav "},
      // A drive-relative path joins the drive's own current folder, which
      // the caller passes; a rooted one the current drive's root.
      {L"Z:door.wav", L"Z:\\home\\me", L"\\\\?\\Z:\\home\\me\\door.wav"},
      {L"\\Mods\\door.wav", L"C:\\Other", L"\\\\?\\C:\\Mods\\door.wav"},
      // Shares.
      {L"\\\\server\\share\\a\\..\\door.wav", L"C:\\", L"\\\\?\\UNC\\server\\share\\door.wav"},
      {L"//server/share/door.wav", L"C:\\", L"\\\\?\\UNC\\server\\share\\door.wav"},
      {L"door.wav", L"\\\\server\\share\\Mods", L"\\\\?\\UNC\\server\\share\\Mods\\door.wav"},
      // A prefix given is kept, in either slash direction.
      {L"\\\\?\\Z:\\a\\aux.wav", L"C:\\", L"\\\\?\\Z:\\a\\aux.wav"},
      {L"//?/Z:/a/door.wav", L"C:\\", L"\\\\?\\Z:\\a\\door.wav"},
      {L"\\\\.\\COM1", L"C:\\", L"\\\\.\\COM1"},
      // A base folder that carries the prefix itself (a long current folder).
      {L"door.wav", L"\\\\?\\C:\\Long", L"\\\\?\\C:\\Long\\door.wav"},
      {L"door.wav", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\door.wav"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(extendedWindowsPath(c.path, c.base) == c.expected)
        << std::string(c.path, c.path + wcslen(c.path));
  }
}

TEST(ExtendedWindowsPath, TellsDriveRelativePaths) {
  EXPECT_TRUE(isDriveRelativeWindowsPath(L"Z:door.wav"));
  EXPECT_TRUE(isDriveRelativeWindowsPath(L"c:"));
  EXPECT_FALSE(isDriveRelativeWindowsPath(L"Z:\\door.wav"));
  EXPECT_FALSE(isDriveRelativeWindowsPath(L"Z:/door.wav"));
  EXPECT_FALSE(isDriveRelativeWindowsPath(L"door.wav"));
  EXPECT_FALSE(isDriveRelativeWindowsPath(L"1:door.wav"));
}

}  // namespace
