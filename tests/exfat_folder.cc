#include "tests/exfat_folder.h"

#include <stdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// What command printed on standard output; false when it failed.
bool outputOf(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return false;
  char buffer[256];
  output->clear();
  while (fgets(buffer, sizeof buffer, pipe))
    *output += buffer;
  while (!output->empty() && output->back() == '\n')
    output->pop_back();
  return pclose(pipe) == 0;
}

}  // namespace

ExfatFolder::ExfatFolder(const std::filesystem::path& folder,
                         const std::filesystem::path& image)
    : folder_(folder) {
  if (geteuid() != 0) {
    problem_ = "mounting an exFAT file system needs root";
    return;
  }
  // A sparse image: it takes on disk only what the test writes.
  const std::string quoted = "'" + image.string() + "'";
  if (std::system(("truncate -s 512M " + quoted + " && mkfs.exfat " + quoted +
                   " >/dev/null 2>&1").c_str()) != 0) {
    problem_ = "mkfs.exfat (exfatprogs) is not installed";
    return;
  }
  // exfat-fuse takes block devices only.
  if (!outputOf("losetup -f --show " + quoted + " 2>/dev/null", &loopDevice_) ||
      loopDevice_.empty()) {
    loopDevice_.clear();
    problem_ = "this machine gives the test no loop device";
    return;
  }
  mounted_ = std::system(("mount.exfat-fuse " + loopDevice_ + " '" + folder.string() +
                          "' >/dev/null 2>&1").c_str()) == 0;
  if (!mounted_)
    problem_ = "exfat-fuse or FUSE is missing";
}

ExfatFolder::~ExfatFolder() {
  if (mounted_)
    umount2(folder_.c_str(), MNT_DETACH);
  if (!loopDevice_.empty())
    if (std::system(("losetup -d " + loopDevice_ + " >/dev/null 2>&1").c_str()) != 0) {
      // Detached once FUSE lets go of it.
    }
}
