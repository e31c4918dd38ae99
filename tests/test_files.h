// Folders and files that a test makes and removes again.
#ifndef QUORVEL_TESTS_TEST_FILES_H_
#define QUORVEL_TESTS_TEST_FILES_H_

#include <filesystem>
#include <set>
#include <string>

/// A fresh folder, removed with all it holds when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The folder's path with a trailing separator.
  std::string withSeparator() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);

/// The file's bytes; "<missing>" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// The names of the entries of a folder.
std::set<std::string> listDirectory(const std::filesystem::path& path);

#endif  // QUORVEL_TESTS_TEST_FILES_H_
