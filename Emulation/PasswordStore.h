// The firmware's administrator and power-on passwords, kept as salted PBKDF2-HMAC-SHA256 hashes
// only; shared by SystemPasswordProtocol and the ECh service.
#pragma once

#include <string>

#include "Uefi.h"

#define PASSWORD_KIND_ADMIN 0
#define PASSWORD_KIND_POWERON 1
#define PASSWORD_KIND_COUNT 2

// The longest password taken, in characters.
#define PASSWORD_MAX_LENGTH 4095

VOID PasswordStoreClear(VOID);
BOOLEAN PasswordIsSet(UINTN Kind);
// Passwords are UTF-16; an 8-bit password (the ECh service) is widened character by character.
// An empty password clears. EFI_INVALID_PARAMETER for a bad kind or an over-long password,
// EFI_DEVICE_ERROR when no random salt could be made.
EFI_STATUS PasswordSet(UINTN Kind, const std::u16string &Password);
BOOLEAN PasswordVerify(UINTN Kind, const std::u16string &Password);

// The `passwords` file: one line per set password, "<kind> pbkdf2-sha256 <iterations> <salt> <hash>".
std::string PasswordStoreEncode(VOID);
// Replaces the store with a file's contents; FALSE with "line N: reason" when it is damaged.
BOOLEAN PasswordStoreDecode(const std::string &Text, std::string *Error);
