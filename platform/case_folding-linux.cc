// Letter case on Linux: whether a folder's file system takes Door.wav and
// door.wav for one name (FAT, exFAT, NTFS, ext4 with casefold), and names
// compared as it does.
#include "platform/linux_calls.h"
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>

namespace {

// The code points of a UTF-8 name, each in upper case as the C library's
// Unicode tables give it, which is how FAT, exFAT and NTFS fold a name (a
// byte that is no UTF-8 stands for itself).
std::u32string foldedName(const std::string& name) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  std::u32string folded;
  for (size_t at = 0; at < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[at]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3
                                          : lead >> 3 == 30 ? 4 : 0;
    char32_t point = lead;
    bool whole = length > 0 && at + length <= name.size();
    if (whole && length > 1) {
      point = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(name[at + k]);
        whole = whole && next >> 6 == 2;
        point = (point << 6) | (next & 0x3F);
      }
    }
    if (!whole) {
      folded += static_cast<char32_t>(0xDC00 + lead);  // a lone byte, kept apart
      ++at;
      continue;
    }
    folded += unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(point), unicode))
                      : (point < 0x80 ? static_cast<char32_t>(toupper(static_cast<int>(point)))
                                      : point);
    at += length;
  }
  return folded;
}

}  // namespace

bool folderFoldsCase(const std::string& directory) {
  // A file of the run's own, looked for by its name in upper case.
  OutputFile probe;
  if (!createOutputFile(directory, &probe) || probe.temporaryName.empty()) {
    // An unnamed file cannot be looked for: the folder asks ext4 itself.
    const int folder = descriptorOf(probe.folder);
    if (folder < 0)
      return false;
    const int entries = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    unsigned long flags = 0;
    const bool casefold = entries >= 0 && ioctl(entries, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags & FS_CASEFOLD_FL) != 0;
    if (entries >= 0)
      close(entries);
    return casefold;
  }
  std::string upper = probe.temporaryName;
  for (char& c : upper)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  struct stat status;
  return fstatat(descriptorOf(probe.folder), upper.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool namesSameFile(const std::string& first, const std::string& second, bool foldsCase) {
  return first == second || (foldsCase && foldedName(first) == foldedName(second));
}
