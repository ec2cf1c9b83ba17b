// File access of the machine directory: one clear message per failure, atomic replacement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Uefi.h"

// Prints "vorn: machine file <Path>: <Reason>" on standard error.
VOID MachineFileError(const std::string &Path, const std::string &Reason);

// Reads a whole file. Missing and not Required: EFI_NOT_FOUND without a message. Any other
// failure prints the message and returns EFI_DEVICE_ERROR (EFI_NOT_FOUND when required and missing).
EFI_STATUS MachineReadFile(const std::string &Path, std::vector<UINT8> *Bytes, BOOLEAN Required);
// MachineReadFile into a buffer that is not filled first: the running state runs to megabytes.
EFI_STATUS MachineReadFileBuffer(const std::string &Path, std::unique_ptr<UINT8[]> *Bytes, UINTN *Size,
                                 BOOLEAN Required);
// The size of a file MachineReadFile would read, with its checks and messages, without reading it.
EFI_STATUS MachineFileSize(const std::string &Path, UINT64 *Size, BOOLEAN Required);
// Writes a temporary file in the same directory, flushes it and renames it over Path; a file that
// already holds Bytes is left as it is.
EFI_STATUS MachineWriteFile(const std::string &Path, const std::vector<UINT8> &Bytes);
// Writes every byte of Bytes to Fd, again after an interrupted or partial write; 0, or the errno of the
// write that failed (ENOSPC for one that took nothing).
int MachineWriteAll(int Fd, const std::vector<UINT8> &Bytes);
EFI_STATUS MachineWriteText(const std::string &Path, const std::string &Text);
// Removes a file; a missing one is fine.
EFI_STATUS MachineRemoveFile(const std::string &Path);
BOOLEAN MachineFileExists(const std::string &Path);
// Creates a directory and its parents.
EFI_STATUS MachineMakeDirectory(const std::string &Path);
