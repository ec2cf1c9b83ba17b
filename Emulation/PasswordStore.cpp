// Salted password hashes. The password itself is never kept: only its PBKDF2 hash and the salt.
#include "PasswordStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr UINTN kSaltSize = 16;
constexpr UINTN kHashSize = 32;
// Used for new hashes only. Each slot records its own count, so changing this leaves stored
// passwords verifiable.
constexpr UINT32 kIterations = 20000;
// Upper bound for a count read from a file; it also keeps the cast to int in Derive in range.
constexpr UINT32 kMaxIterations = 10000000;

// Must stay plain data: slots are zeroed, copied and wiped as raw bytes, and all zeros means no
// password set.
typedef struct {
  BOOLEAN Set;
  UINT32 Iterations;
  UINT8 Salt[kSaltSize];
  UINT8 Hash[kHashSize];
} PASSWORD_SLOT;

PASSWORD_SLOT mSlots[PASSWORD_KIND_COUNT];

// Indexed by password kind. These words are written to the file and matched when it is read, so
// renaming one makes existing files fail to decode.
const char *const mKindNames[PASSWORD_KIND_COUNT] = {"admin", "poweron"};

BOOLEAN Derive(const std::u16string &Password, const UINT8 *Salt, UINT32 Iterations, UINT8 *Hash) {
  // Hash the UTF-16LE bytes so that an 8-bit and a 16-bit form of the same text agree.
  std::string Bytes;
  // Low byte first whatever the host's byte order: 'A' (0041h) gives 41h 00h. A change here would
  // invalidate every stored hash.
  for (CHAR16 Char : Password) {
    Bytes.push_back((char)(Char & 0xFF));
    Bytes.push_back((char)(Char >> 8));
  }
  int Done = PKCS5_PBKDF2_HMAC(Bytes.data(), (int)Bytes.size(), Salt, (int)kSaltSize, (int)Iterations,
                               EVP_sha256(), (int)kHashSize, Hash);
  // OPENSSL_cleanse rather than memset, which a compiler may drop for a buffer about to be
  // destroyed.
  OPENSSL_cleanse(Bytes.data(), Bytes.size());
  return Done == 1;
}

std::string Hex(const UINT8 *Data, UINTN Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (UINTN Index = 0; Index < Size; Index++) {
    Text.push_back(Digits[Data[Index] >> 4]);
    Text.push_back(Digits[Data[Index] & 0x0F]);
  }
  return Text;
}

BOOLEAN ParseHex(const std::string &Text, UINT8 *Data, UINTN Size) {
  if (Text.size() != Size * 2) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Size; Index++) {
    unsigned Value;
    // sscanf alone would take a space or a sign as part of the two characters, so "+5" would read
    // as 5; the isxdigit tests reject that. Data may be partly filled when this fails.
    if (sscanf(Text.c_str() + Index * 2, "%2x", &Value) != 1 || !isxdigit((unsigned char)Text[Index * 2]) ||
        !isxdigit((unsigned char)Text[Index * 2 + 1])) {
      return FALSE;
    }
    Data[Index] = (UINT8)Value;
  }
  return TRUE;
}

}  // namespace

VOID PasswordStoreClear(VOID) { OPENSSL_cleanse(mSlots, sizeof(mSlots)); }

BOOLEAN PasswordIsSet(UINTN Kind) { return Kind < PASSWORD_KIND_COUNT && mSlots[Kind].Set; }

EFI_STATUS PasswordSet(UINTN Kind, const std::u16string &Password) {
  if (Kind >= PASSWORD_KIND_COUNT || Password.size() > PASSWORD_MAX_LENGTH) {
    return EFI_INVALID_PARAMETER;
  }
  // Built aside and copied in only at the end, so a failed salt or hash leaves the old password
  // valid. An empty password stores the all-zero slot, which clears the kind. Saving to the file
  // is left to the caller.
  PASSWORD_SLOT Slot;
  memset(&Slot, 0, sizeof(Slot));
  if (!Password.empty()) {
    Slot.Set = TRUE;
    Slot.Iterations = kIterations;
    if (RAND_bytes(Slot.Salt, (int)kSaltSize) != 1 || !Derive(Password, Slot.Salt, Slot.Iterations, Slot.Hash)) {
      return EFI_DEVICE_ERROR;
    }
  }
  mSlots[Kind] = Slot;
  return EFI_SUCCESS;
}

BOOLEAN PasswordVerify(UINTN Kind, const std::u16string &Password) {
  // A kind with no password set matches nothing, not even an empty password.
  if (!PasswordIsSet(Kind) || Password.size() > PASSWORD_MAX_LENGTH) {
    return FALSE;
  }
  UINT8 Hash[kHashSize];
  if (!Derive(Password, mSlots[Kind].Salt, mSlots[Kind].Iterations, Hash)) {
    return FALSE;
  }
  // CRYPTO_memcmp takes the same time wherever the hashes differ, so timing does not show how much
  // of a guess matched.
  BOOLEAN Match = CRYPTO_memcmp(Hash, mSlots[Kind].Hash, kHashSize) == 0;
  OPENSSL_cleanse(Hash, sizeof(Hash));
  return Match;
}

std::string PasswordStoreEncode(VOID) {
  // The leading '#' makes PasswordStoreDecode skip this line. With no password set it is the whole
  // file.
  std::string Text = "# Firmware passwords: salted PBKDF2-HMAC-SHA256 hashes, never the passwords.\n";
  for (UINTN Kind = 0; Kind < PASSWORD_KIND_COUNT; Kind++) {
    const PASSWORD_SLOT &Slot = mSlots[Kind];
    if (Slot.Set) {
      Text += std::string(mKindNames[Kind]) + " pbkdf2-sha256 " + std::to_string(Slot.Iterations) + " " +
              Hex(Slot.Salt, kSaltSize) + " " + Hex(Slot.Hash, kHashSize) + "\n";
    }
  }
  return Text;
}

BOOLEAN PasswordStoreDecode(const std::string &Text, std::string *Error) {
  // Entries are collected here and reach mSlots only once every line has parsed, so a damaged file
  // leaves the store as it was. Empty text is valid and clears both passwords.
  PASSWORD_SLOT Slots[PASSWORD_KIND_COUNT];
  memset(Slots, 0, sizeof(Slots));
  std::istringstream Lines(Text);
  std::string Line;
  UINTN Number = 0;
  while (std::getline(Lines, Line)) {
    Number++;
    if (Line.empty() || Line[0] == '#') {
      continue;
    }
    std::istringstream Words(Line);
    std::string Kind, Scheme, Iterations, Salt, Hash, Extra;
    Words >> Kind >> Scheme >> Iterations >> Salt >> Hash;
    std::string Where = "line " + std::to_string(Number) + ": ";
    // An empty Hash means fewer than five words, and a readable Extra means more. A line holding
    // only spaces is not empty, so it is refused here too.
    if (Hash.empty() || (Words >> Extra)) {
      *Error = Where + "expected '<kind> pbkdf2-sha256 <iterations> <salt> <hash>'";
      return FALSE;
    }
    UINTN Index = PASSWORD_KIND_COUNT;
    for (UINTN Candidate = 0; Candidate < PASSWORD_KIND_COUNT; Candidate++) {
      if (Kind == mKindNames[Candidate]) {
        Index = Candidate;
      }
    }
    if (Index == PASSWORD_KIND_COUNT) {
      *Error = Where + "unknown password kind '" + Kind + "'";
      return FALSE;
    }
    if (Slots[Index].Set) {
      *Error = Where + "second entry for '" + Kind + "'";
      return FALSE;
    }
    if (Scheme != "pbkdf2-sha256") {
      *Error = Where + "unknown scheme '" + Scheme + "'";
      return FALSE;
    }
    char *End = NULL;
    unsigned long Count = strtoul(Iterations.c_str(), &End, 10);
    // strtoul accepts a minus sign and wraps the value, hence the explicit test. Trailing
    // characters stop it before the terminator, and an overflow returns ULONG_MAX, which the limit
    // catches.
    if (*End != 0 || Iterations[0] == '-' || Count == 0 || Count > kMaxIterations) {
      *Error = Where + "bad iteration count '" + Iterations + "'";
      return FALSE;
    }
    if (!ParseHex(Salt, Slots[Index].Salt, kSaltSize) || !ParseHex(Hash, Slots[Index].Hash, kHashSize)) {
      *Error = Where + "bad salt or hash";
      return FALSE;
    }
    Slots[Index].Iterations = (UINT32)Count;
    // Also what lets a later line for the same kind be recognised as a duplicate.
    Slots[Index].Set = TRUE;
  }
  memcpy(mSlots, Slots, sizeof(mSlots));
  OPENSSL_cleanse(Slots, sizeof(Slots));
  return TRUE;
}
