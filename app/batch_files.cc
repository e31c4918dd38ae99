#include "app/batch_files.h"

#include <algorithm>
#include <set>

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

// The last part of path, cut at this platform's own separators alone: on
// Linux a folder's name may hold a backslash ("x\.."), which leads no
// way up there.
std::string lastPart(const std::string& path) {
  for (std::string::size_type end = path.size(); end > 0; --end)
    if (isDirectorySeparator(path[end - 1]))
      return path.substr(end);
  return path;
}

// True for the names that stand for no folder of their own in a tree.
bool isSelfOrParent(const std::string& name) {
  return name.empty() || name == "." || name == "..";
}

struct Walk {
  Command command;
  std::string root;                  // resolved
  std::vector<std::string> folders;  // resolved, from the root down to here
  std::set<std::string>* walked;     // fileIdentity of every folder of the batch so far
  std::vector<BatchFile>* files;
};

void refuse(Walk* walk, const std::string& path, const Outcome& refusal) {
  BatchFile refused;
  refused.path = path;
  refused.refusal = refusal;
  walk->files->push_back(refused);
}

void walkFolder(Walk* walk, const std::string& folder, const std::vector<std::string>& outputs) {
  std::vector<FolderEntry> entries;
  SystemReason reason = SystemReason::None;
  if (!folderEntries(folder, &entries, &reason)) {
    refuse(walk, folder, Outcome{ConversionOutcome::FolderUnlisted, systemReasonText(reason)});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    // A file, or a link to one, that the command does not take is passed
    // over wherever it leads.
    if (!entry.isFolder && !commandTakesName(walk->command, entry.name))
      continue;
    const std::string path = folder + folderSeparator() + entry.name;
    std::string resolved;
    if (entry.isLink || entry.isFolder)
      resolved = resolvedPath(path);
    if (entry.isLink) {
      const bool loops = std::find(walk->folders.begin(), walk->folders.end(), resolved) !=
                         walk->folders.end();
      if (resolved.empty() || !isWithin(resolved, walk->root) || loops) {
        refuse(walk, path, Outcome{ConversionOutcome::LinkNotFollowed, ""});
        continue;
      }
    }
    if (entry.isFolder) {
      // A folder that two links lead to is walked the first way only: a
      // tree of such links would otherwise be walked once for each of
      // its paths, twice as many at each level.
      const std::string identity = fileIdentity(path);
      if (!identity.empty() && !walk->walked->insert(identity).second)
        continue;
      std::vector<std::string> below = outputs;
      below.push_back(entry.name + folderSeparator());
      walk->folders.push_back(resolved);
      walkFolder(walk, path, below);
      walk->folders.pop_back();
    } else {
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
  std::set<std::string> walked;
  for (const std::string& path : given) {
    if (!isFolder(path)) {
      BatchFile file;
      file.path = path;
      files.push_back(file);
      continue;
    }
    const std::string folder = withoutTrailingSeparators(path);
    Walk walk{command, resolvedPath(folder), {}, &walked, &files};
    walk.folders.push_back(walk.root);
    const std::string identity = fileIdentity(folder);
    if (!identity.empty())
      walked.insert(identity);
    // The tree keeps the folder's own name, as a copy of it would; "." and
    // ".." are named by the folder they stand for, and a name that stands
    // for no folder (the root) adds none.
    std::string name = lastPart(folder);
    if (isSelfOrParent(name))
      name = lastPart(walk.root);
    std::vector<std::string> outputs;
    if (!isSelfOrParent(name))
      outputs.push_back(name + folderSeparator());
    walkFolder(&walk, folder, outputs);
  }
  return files;
}
