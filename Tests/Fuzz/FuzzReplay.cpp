// The main of a fuzz target outside the fuzzing build: runs the target once over every file named on
// the command line (a directory stands for the files in it), so that the seeds and the inputs of fixed
// faults run as a test with any compiler.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"

int main(int ArgumentCount, char **Arguments) {
  std::vector<std::filesystem::path> Files;
  for (int Index = 1; Index < ArgumentCount; Index++) {
    std::filesystem::path Path = Arguments[Index];
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error)) {
      for (const std::filesystem::directory_entry &Entry : std::filesystem::directory_iterator(Path)) {
        if (Entry.is_regular_file()) {
          Files.push_back(Entry.path());
        }
      }
    } else if (std::filesystem::is_regular_file(Path, Error)) {
      Files.push_back(Path);
    } else {
      fprintf(stderr, "%s: no such file or directory\n", Path.c_str());
      return 2;
    }
  }
  std::sort(Files.begin(), Files.end());
  for (const std::filesystem::path &File : Files) {
    std::ifstream Stream(File, std::ios::binary);
    if (!Stream) {
      fprintf(stderr, "%s: cannot read it\n", File.c_str());
      return 2;
    }
    std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
  }
  printf("%zu inputs ran\n", Files.size());
  return 0;
}
