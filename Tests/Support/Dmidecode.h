// dmidecode as a peer: what it prints for a dump file (the project installs it; VORN_DMIDECODE names it).
#pragma once

#include <string>

// Whether dmidecode was found when the tests were configured.
bool DmidecodeAvailable();
// dmidecode --from-dump Path, standard output and standard error together.
std::string DmidecodeFromDump(const std::string &Path);
// The first complaint dmidecode makes about a table in Output, or an empty string.
std::string DmidecodeComplaint(const std::string &Output);
