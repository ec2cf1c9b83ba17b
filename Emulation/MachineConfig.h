// machine.conf: "key = value" lines, '#' comments. Numbers are decimal or 0x hex, switches on|off,
// ignore-subfunctions a comma-separated list of hex SubFunction codes.
#pragma once

#include <string>

#include "Machine.h"

// Strict number: decimal or 0x/0X hex digits only, at most Max.
BOOLEAN MachineParseNumber(const std::string &Text, UINT64 Max, UINT64 *Value);
// Strict hex (optional 0x), at most Max.
BOOLEAN MachineParseHex(const std::string &Text, UINT64 Max, UINT64 *Value);
BOOLEAN MachineParseSwitch(const std::string &Text, BOOLEAN *Value);

// Sets one key from its text; FALSE with a reason for an unknown key or a bad value.
BOOLEAN MachineConfigSet(MACHINE_CONFIG *Config, const std::string &Key, const std::string &Value,
                         std::string *Error);
// Parses a whole file over the defaults; FALSE with "line N: reason".
BOOLEAN MachineConfigParse(const std::string &Text, MACHINE_CONFIG *Config, std::string *Error);
std::string MachineConfigFormat(const MACHINE_CONFIG *Config);
