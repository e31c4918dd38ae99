// A folder on a real exFAT file system, as on a USB stick: one that holds
// no unnamed temporary files, so that the program names its own.
#ifndef QUORVEL_TESTS_EXFAT_FOLDER_H_
#define QUORVEL_TESTS_EXFAT_FOLDER_H_

#include <filesystem>
#include <string>

/// Mounts a fresh exFAT file system of its own at a folder (through a loop
/// device and FUSE, which needs root), and unmounts it with the object.
class ExfatFolder {
 public:
  /// Mounts at folder, keeping the file system's image at image.
  ExfatFolder(const std::filesystem::path& folder, const std::filesystem::path& image);
  ~ExfatFolder();
  ExfatFolder(const ExfatFolder&) = delete;
  ExfatFolder& operator=(const ExfatFolder&) = delete;

  bool mounted() const { return mounted_; }
  /// Why it could not be mounted, for the test's skip message.
  const std::string& problem() const { return problem_; }

 private:
  std::filesystem::path folder_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string problem_;
};

#endif  // QUORVEL_TESTS_EXFAT_FOLDER_H_
