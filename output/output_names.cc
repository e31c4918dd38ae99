/*
 * Tests and replaces the extension of a path's file name; fileNameOf cuts the folders off first,
 * so a dot in a folder's name never counts.
 */
#include "output/output_names.h"

#include "output/paths.h"

namespace {

char lowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool hasExtensionInAnyCase(const std::string& path, const std::string& extension) {
  const std::string name = fileNameOf(path);
  // Checked before the index is formed, which would otherwise wrap below zero for a short name.
  if (name.size() < extension.size() + 1 ||
      name[name.size() - extension.size() - 1] != '.')
    return false;
  for (size_t i = 0; i < extension.size(); ++i)
    if (lowerCase(name[name.size() - extension.size() + i]) != lowerCase(extension[i]))
      return false;
  return true;
}

std::string renamedOutputPath(const std::string& inputPath,
                              const std::string& outputDirectory,
                              const std::string& extension) {
  const std::string name = fileNameOf(inputPath);
  const std::string::size_type dot = name.rfind('.');
  // Only the last dot cuts: "a.b.wav" keeps "a.b".
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  return outputDirectory + base + "." + extension;
}
