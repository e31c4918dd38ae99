// The browser's platform: files are what the page's worker holds in
// memory (the dropped File objects, and what the converter writes), keyed
// by path. Reads go to the worker, which slices the File and reads the
// slice alone, so a large sound never sits in memory whole.
#include "platform/platform.h"

#include <emscripten.h>

#include <cstdio>

// The worker keeps Module.quorvelFiles: path -> Blob, for every input and
// every committed output, and Module.quorvelOutputs: id -> the parts of an
// output being written. Sizes and offsets cross as doubles, exact to 2^53.
EM_JS(int, quorvelOpenInput, (const char* path, double* length), {
  const blob = Module.quorvelFiles.get(UTF8ToString(path));
  if (!blob)
    return -1;
  const id = Module.quorvelNextId++;
  Module.quorvelOpenInputs.set(id, blob);
  HEAPF64[length >> 3] = blob.size;
  return id;
});

EM_JS(int, quorvelReadInput, (int id, double offset, unsigned char* buffer, int count), {
  const blob = Module.quorvelOpenInputs.get(id);
  const slice = new Uint8Array(Module.quorvelReader.readAsArrayBuffer(
      blob.slice(offset, offset + count)));
  HEAPU8.set(slice, buffer);
  if (Module.quorvelProgress)
    Module.quorvelProgress(offset + slice.length, blob.size);
  return slice.length;
});

EM_JS(void, quorvelCloseInput, (int id), { Module.quorvelOpenInputs.delete(id); });

EM_JS(int, quorvelCreateOutput, (), {
  const id = Module.quorvelNextId++;
  Module.quorvelOutputs.set(id, []);
  return id;
});

EM_JS(void, quorvelAppendOutput, (int id, const unsigned char* bytes, int count), {
  Module.quorvelOutputs.get(id).push(HEAPU8.slice(bytes, bytes + count));
});

// Writes over bytes already appended, which may span several parts.
EM_JS(void, quorvelWriteOutputAt, (int id, double offset, const unsigned char* bytes, int count), {
  let start = 0;
  for (const part of Module.quorvelOutputs.get(id)) {
    const end = start + part.length;
    for (let i = Math.max(offset, start); i < Math.min(offset + count, end); i++)
      part[i - start] = HEAPU8[bytes + i - offset];
    start = end;
  }
});

EM_JS(int, quorvelCommitOutput, (int id, const char* target, int replace), {
  const path = UTF8ToString(target);
  if (!replace && Module.quorvelFiles.has(path))
    return 0;
  Module.quorvelFiles.set(path, new Blob(Module.quorvelOutputs.get(id)));
  Module.quorvelOutputs.delete(id);
  return 1;
});

EM_JS(void, quorvelDiscardOutput, (int id), { Module.quorvelOutputs.delete(id); });

EM_JS(int, quorvelPathExists, (const char* path), {
  return Module.quorvelFiles.has(UTF8ToString(path)) ? 1 : 0;
});

std::string executablePath() {
  // Outputs go into this folder of the worker's, as they go beside the
  // program elsewhere.
  return "/program/quorvel";
}

bool isDirectorySeparator(char c) {
  return c == '/';
}

bool endsFolderPart(char c) {
  return c == '/' || c == '\\';
}

void removeLeftoversOfDeadRuns(const std::string&) {
  // The page's files live in memory and go with it.
}

bool folderFoldsCase(const std::string&) {
  return false;
}

bool namesSameFile(const std::string& first, const std::string& second, bool) {
  return first == second;
}

void showErrorDialog(const std::string& title, const std::string& text) {
  // The page lists every outcome itself; this is only for the console.
  fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

bool dialogsAreMessageBoxes() {
  return false;
}

void printToConsole(const std::string& text) {
  fputs(text.c_str(), stdout);
}

void showOnTerminal(const std::string&) {
  // The page shows its own count of converted and refused.
}

void showProgress(const std::string&) {
  // The page draws its own progress bar, from the reads of the input.
}

void clearProgress() {}

bool openInputFile(const std::string& path, InputFile* file) {
  double length = 0;
  const int id = quorvelOpenInput(path.c_str(), &length);
  if (id < 0)
    return false;
  file->handle = id;
  file->length = static_cast<uint64_t>(length);
  return true;
}

size_t readInputAt(const InputFile& file, uint64_t offset, void* buffer, size_t count) {
  if (count == 0)
    return 0;
  return static_cast<size_t>(quorvelReadInput(static_cast<int>(file.handle),
                                              static_cast<double>(offset),
                                              static_cast<unsigned char*>(buffer),
                                              static_cast<int>(count)));
}

// The page has no console to interrupt it.
void endRunOnConsoleInterrupt() {}

// The page hands over files that it holds whole: nothing writes to them.
bool inputFileChanged(const InputFile&) { return false; }

void closeInputFile(InputFile* file) {
  if (file->handle >= 0)
    quorvelCloseInput(static_cast<int>(file->handle));
  file->handle = -1;
}

bool createOutputFile(const std::string& directory, OutputFile* file) {
  file->directory = directory;
  file->handle = quorvelCreateOutput();
  // Nothing of it outlives the page's run: it is memory until committed.
  file->removedOnExit = true;
  return true;
}

bool appendOutput(OutputFile* file, const void* bytes, size_t count) {
  if (count > 0)
    quorvelAppendOutput(static_cast<int>(file->handle),
                        static_cast<const unsigned char*>(bytes), static_cast<int>(count));
  return true;
}

bool writeOutputAt(OutputFile* file, uint64_t offset, const void* bytes, size_t count) {
  quorvelWriteOutputAt(static_cast<int>(file->handle), static_cast<double>(offset),
                       static_cast<const unsigned char*>(bytes), static_cast<int>(count));
  return true;
}

CopyResult copyInputToOutput(const InputFile& input, uint64_t offset, uint64_t count,
                             OutputFile* output) {
  // A slice at a time, so that memory stays bounded whatever the size.
  const size_t kStep = 1 << 20;
  std::string buffer(kStep, '\0');
  while (count > 0) {
    const size_t want = count < kStep ? static_cast<size_t>(count) : kStep;
    const size_t got = readInputAt(input, offset, &buffer[0], want);
    if (got == 0)
      return CopyResult::InputEnded;
    appendOutput(output, buffer.data(), got);
    offset += got;
    count -= got;
  }
  return CopyResult::Copied;
}

CommitResult commitOutputFile(OutputFile* file, const std::string& target, bool replace) {
  const int committed = quorvelCommitOutput(static_cast<int>(file->handle), target.c_str(),
                                            replace ? 1 : 0);
  if (!committed)
    quorvelDiscardOutput(static_cast<int>(file->handle));
  file->handle = -1;
  return committed ? CommitResult::Committed : CommitResult::TargetExists;
}

void discardOutputFile(OutputFile* file) {
  if (file->handle >= 0)
    quorvelDiscardOutput(static_cast<int>(file->handle));
  file->handle = -1;
}

bool pathExists(const std::string& path) {
  return quorvelPathExists(path.c_str()) != 0;
}

bool isFolder(const std::string&) {
  // The page's files stand in one folder of its own, and --out has no
  // other.
  return false;
}

bool folderEntries(const std::string&, std::vector<FolderEntry>* entries,
                   SystemReason* reason) {
  // The page is handed files, never folders.
  entries->clear();
  *reason = SystemReason::Other;
  return false;
}

std::string fileIdentity(const std::string& path) {
  return path;
}

std::string resolvedPath(const std::string& path) {
  return path;
}

char folderSeparator() {
  return '/';
}

bool makeFolder(const std::string&, SystemReason* reason) {
  *reason = SystemReason::Other;
  return false;
}

unsigned availableCores() {
  // Each of the page's workers runs the converter on one thread; the page
  // shares a long --adpcm among several workers itself.
  return 1;
}
