// A bank image: the firmware's bytes kept, the flash tool's layout written into the padding after them.
#include "FirmwareImageBank.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<FIRMWARE_IMAGE_LAYOUT_BLOCK> BankLayout(UINT64 Firmware, UINT64 S, UINT64 LayoutSize) {
  const UINT64 Main = (LayoutSize - 6 * S) / 2 / S * S;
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
                                 std::vector<UINT8> *Image, std::string *Error, UINT64 S, UINT64 LayoutSize) {
  if (S < FIRMWARE_BANK_MIN_SECTOR || (S & (S - 1)) != 0 || LayoutSize % S != 0 ||
      LayoutSize / S < FIRMWARE_BANK_MIN_LAYOUT_SECTORS) {
    *Error = "a layout of " + Hex(LayoutSize) + " bytes in sectors of " + Hex(S) + " bytes cannot be made";
    return FALSE;
  }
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
  if (Bank.size() - Firmware < LayoutSize) {
    *Error = "the firmware ends at " + Hex(End) + ": no room for the " + Hex(LayoutSize) +
             " bytes of the layout after it";
    return FALSE;
  }
  // The table is the first signature a reader finds: the firmware must hold none.
  const UINT8 Signature[] = {'$', 'B', 'I', '$'};
  const auto Found = std::search(Bank.begin(), Bank.begin() + (std::ptrdiff_t)Firmware, Signature, Signature + 4);
  if (Found != Bank.begin() + (std::ptrdiff_t)Firmware) {
    *Error = "the firmware holds a BiosInfo signature at " + Hex((UINT64)(Found - Bank.begin()));
    return FALSE;
  }
  *Image = Bank;
  memset(Image->data() + Firmware, 0xFF, LayoutSize);
  FirmwareImagePutLayout(*Image, BankLayout(Firmware, S, LayoutSize), Firmware + FIRMWARE_IMAGE_TABLE_OFFSET, Options);
  return TRUE;
}
