#include "app/batch_files.h"

#include <algorithm>

#include "output/paths.h"
#include "platform/platform.h"

namespace {

// path without the separators it ends in ("sounds/" is "sounds"); a root
// stays as it is.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && isDirectorySeparator(path.back()))
    path.pop_back();
  return path;
}

// True when path lies in the tree at root (both resolved) or is it.
bool isWithin(const std::string& path, const std::string& root) {
  if (path == root)
    return true;
  const std::string below = isDirectorySeparator(root.back()) ? root : root + folderSeparator();
  return path.compare(0, below.size(), below) == 0;
}

struct Walk {
  Command command;
  std::string root;                  // resolved
  std::vector<std::string> folders;  // resolved, from the root down to here
  std::vector<BatchFile>* files;
};

void walkFolder(Walk* walk, const std::string& folder, const std::vector<std::string>& outputs) {
  std::vector<FolderEntry> entries = folderEntries(folder);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    const std::string path = folder + folderSeparator() + entry.name;
    std::string resolved;
    if (entry.isLink || entry.isFolder)
      resolved = resolvedPath(path);
    if (entry.isLink) {
      const bool loops = std::find(walk->folders.begin(), walk->folders.end(), resolved) !=
                         walk->folders.end();
      if (resolved.empty() || !isWithin(resolved, walk->root) || loops) {
        BatchFile refused;
        refused.path = path;
        refused.linkNotFollowed = true;
        walk->files->push_back(refused);
        continue;
      }
    }
    if (entry.isFolder) {
      std::vector<std::string> below = outputs;
      below.push_back(entry.name + folderSeparator());
      walk->folders.push_back(resolved);
      walkFolder(walk, path, below);
      walk->folders.pop_back();
    } else if (commandTakesName(walk->command, entry.name)) {
      BatchFile file;
      file.path = path;
      file.outputFolders = outputs;
      walk->files->push_back(file);
    }
  }
}

}  // namespace

std::vector<BatchFile> batchFiles(Command command, const std::vector<std::string>& given) {
  std::vector<BatchFile> files;
  for (const std::string& path : given) {
    if (!isFolder(path)) {
      BatchFile file;
      file.path = path;
      files.push_back(file);
      continue;
    }
    const std::string folder = withoutTrailingSeparators(path);
    Walk walk{command, resolvedPath(folder), {}, &files};
    walk.folders.push_back(walk.root);
    // The tree keeps the folder's own name, as a copy of it would; "." and
    // ".." are named by the folder they stand for.
    std::string name = fileNameOf(folder);
    if (name.empty() || name == "." || name == "..")
      name = fileNameOf(walk.root);
    std::vector<std::string> outputs;
    if (!name.empty())
      outputs.push_back(name + folderSeparator());
    walkFolder(&walk, folder, outputs);
  }
  return files;
}
