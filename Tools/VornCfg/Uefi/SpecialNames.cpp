// The five names VornCfg handles itself, through UEFI variables, before any item of the database: one
// table for -r, -w, -dump, -rf and -wf. A word or line names one only when its name is exactly one of them.
#include "VornCfg.h"

namespace {

constexpr SPECIAL_NAME mSpecialNames[] = {
    {"BootOrder", ReadBootOrder, u"ReadBootOrder fail\n", WriteBootOrder, TRUE, SPECIAL_LINE::Numbers},
    {"UefiBootGroupOrder", ReadUefiBootGroupOrder, u"ReadUefiBootGroupOrder fail\n", WriteUefiGroupOrder, TRUE,
     SPECIAL_LINE::GroupWords},
    {"LegacyBootGroupOrder", ReadLegacyBootGroupOrder, u"ReadLegacyBootGroupOrder fail\n", WriteLegacyGroupOrder,
     TRUE, SPECIAL_LINE::GroupWords},
    {"PlatformLang", ReadPlatformLang, u"ReadPlatformLang fail\n", WritePlatformLang, FALSE, SPECIAL_LINE::Language},
    // A -w word of it sets the language from the codes; the codes themselves are the firmware's.
    {"PlatformLangCodes", ReadPlatformLangSupport, u"ReadPlatformLangSupport fail\n", WritePlatformLang, FALSE,
     SPECIAL_LINE::ReadOnly},
};

// The names no item of the machine's database may have are these very names.
constexpr BOOLEAN SameNames() {
  if (ARRAY_SIZE(mSpecialNames) != ARRAY_SIZE(kSetupReservedNames)) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < ARRAY_SIZE(mSpecialNames); Index++) {
    if (!SetupNamesEqual(mSpecialNames[Index].Name, kSetupReservedNames[Index])) {
      return FALSE;
    }
  }
  return TRUE;
}
static_assert(SameNames(), "special names");

template <typename CHAR>
const SPECIAL_NAME *Find(const CHAR *Name, UINTN Length) {
  for (const SPECIAL_NAME &Special : mSpecialNames) {
    UINTN Index = 0;
    while (Index < Length && Special.Name[Index] != 0 && (UINT32)Name[Index] == (UINT8)Special.Name[Index]) {
      Index++;
    }
    if (Index == Length && Special.Name[Index] == 0) {
      return &Special;
    }
  }
  return nullptr;
}

}  // namespace

const SPECIAL_NAME *FindSpecialName(const CHAR16 *Name, UINTN Length) { return Find(Name, Length); }

const SPECIAL_NAME *FindSpecialNameAscii(const CHAR8 *Name, UINTN Length) { return Find(Name, Length); }

const SPECIAL_NAME *SpecialNameAt(UINTN Index) {
  return Index < ARRAY_SIZE(mSpecialNames) ? &mSpecialNames[Index] : nullptr;
}
