// A bank image: the firmware's bytes kept, the flash tool's layout written into the padding after them.
#include "FirmwareImageBank.h"

#include <cstring>

namespace {

constexpr UINT64 S = FIRMWARE_BANK_SECTOR;

std::vector<FIRMWARE_IMAGE_LAYOUT_BLOCK> BankLayout(UINT64 Firmware) {
  const UINT64 Main = (FIRMWARE_BANK_LAYOUT_SIZE - 6 * S) / 2 / S * S;
  return {
      {BIOS_BLOCK_FV_SEC, 0, Firmware, FIRMWARE_IMAGE_FV_SEC_TITLE, FALSE, FALSE},
      {BIOS_BLOCK_SETUP_VARIABLES, Firmware + 1 * S, S, u"  Update setup variables .....", TRUE, TRUE},
      {BIOS_BLOCK_SMBIOS, Firmware + 2 * S, S, u"  Update SMBIOS region .......", FALSE, TRUE},
      {BIOS_BLOCK_EVENT_LOG, Firmware + 3 * S, S, u"  Update event log area ......", FALSE, TRUE},
      {BIOS_BLOCK_SIGNATURE, Firmware + 4 * S, S, u"  Update Sign Addr ...........", FALSE, TRUE},
      {BIOS_BLOCK_FV_LOGO, Firmware + 5 * S, S, u"  Update FvLogo ..............", TRUE, TRUE},
      {BIOS_BLOCK_FV_MAIN, Firmware + 6 * S, Main, u"  Update FvMain ..............", TRUE, TRUE},
      {BIOS_BLOCK_FV_MAIN_BACKUP, Firmware + 6 * S + Main, Main, u"  Update backup FvMain .......", TRUE, TRUE},
  };
}

std::string Hex(UINT64 Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "%llXh", (unsigned long long)Value);
  return Text;
}

}  // namespace

BOOLEAN FirmwareImageBuildOnBank(const std::vector<UINT8> &Bank, const FIRMWARE_IMAGE_OPTIONS *Options,
                                 std::vector<UINT8> *Image, std::string *Error) {
  if (Bank.empty() || Bank.size() % S != 0 || Bank.size() != Options->Size) {
    *Error = "a flash bank is whole sectors of " + Hex(S) + " bytes, not " + Hex(Bank.size());
    return FALSE;
  }
  UINT64 End = Bank.size();
  while (End > 0 && Bank[End - 1] == Bank.back()) {
    End--;
  }
  if (End == 0) {
    *Error = "the bank holds no firmware: every byte is " + Hex(Bank.back());
    return FALSE;
  }
  const UINT64 Firmware = (End + S - 1) / S * S;
  if (Bank.size() - Firmware < FIRMWARE_BANK_LAYOUT_SIZE) {
    *Error = "the firmware ends at " + Hex(End) + ": no room for the " + Hex(FIRMWARE_BANK_LAYOUT_SIZE) +
             " bytes of the layout after it";
    return FALSE;
  }
  // The table is the first signature a reader finds: the firmware must hold none.
  for (UINT64 Offset = 0; Offset + sizeof(UINT32) <= Firmware; Offset++) {
    UINT32 Value;
    memcpy(&Value, Bank.data() + Offset, sizeof(Value));
    if (Value == BIOS_INFO_SIGNATURE) {
      *Error = "the firmware holds a BiosInfo signature at " + Hex(Offset);
      return FALSE;
    }
  }
  *Image = Bank;
  memset(Image->data() + Firmware, 0xFF, FIRMWARE_BANK_LAYOUT_SIZE);
  FirmwareImagePutLayout(*Image, BankLayout(Firmware), Firmware + FIRMWARE_IMAGE_TABLE_OFFSET, Options);
  return TRUE;
}
