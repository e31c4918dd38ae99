/*
 * Gives tests a temporary folder that lasts as long as its object, and reads and writes whole
 * files in binary, byte for byte.
 */
#include "tests/test_files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp fills in the X's in place, so it needs a writable buffer with a closing null, which
  // the copied characters lack.
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    throw std::runtime_error("cannot make a temporary folder");
  path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code to fill, a failed cleanup does not throw out of the destructor.
  std::error_code ignored;
  // A test may leave a folder without write or search rights behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives this text, not an exception; an empty file gives "".
  if (!in)
    return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

std::set<std::string> listDirectory(const std::filesystem::path& path) {
  std::set<std::string> names;
  // Subfolders are listed by name but not entered.
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.insert(entry.path().filename().string());
  return names;
}
