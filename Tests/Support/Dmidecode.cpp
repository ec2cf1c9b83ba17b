/*
 * Runs the dmidecode named at build time on a dump file and searches its output for complaints.
 * Without it, or when the pipe cannot be opened, the output is empty.
 */
#include "Dmidecode.h"

#include <cstdio>

bool DmidecodeAvailable() {
#ifdef VORN_DMIDECODE
  return true;
#else
  return false;
#endif
}

std::string DmidecodeFromDump(const std::string &Path) {
#ifdef VORN_DMIDECODE
  std::string Command = std::string(VORN_DMIDECODE) + " --from-dump '" + Path + "' 2>&1";
  std::string Output;
  FILE *Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    return Output;
  }
  char Buffer[4096];
  size_t Count;
  while ((Count = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) {
    Output.append(Buffer, Count);
  }
  pclose(Pipe);
  return Output;
#else
  (void)Path;
  return std::string();
#endif
}

std::string DmidecodeComplaint(const std::string &Output) {
  // The order of this list decides, not the position in Output.
  for (const char *Complaint : {"Invalid", "Wrong", "TRUNCATED", "BAD INDEX", "out of spec", "<OUT OF SPEC>"}) {
    if (Output.find(Complaint) != std::string::npos) {
      return Complaint;
    }
  }
  return std::string();
}
