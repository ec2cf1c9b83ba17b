// Banner and help of every tool mode, the interface-version gate and the reset countdown.
#include "FlashUpdate.h"

#include "DebugLib.h"
#include "Guids.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"

namespace {

// Each line goes to Print as the format string itself, so a percent sign added here would be read
// as a conversion. The last line ends in two newlines, which leaves a blank line before whatever
// is printed next.
constexpr const CHAR16 *mBanner[] = {
    u"**************************************************************\n",
    u"*                   Halvane Flash Update                     *\n",
    u"*   Copyright (c) 2026 the Vorn firmware tools developers.   *\n",
    u"*                    All rights reserved.                    *\n",
    u"**************************************************************\n\n",
};

// Tool modes as bits of a mask.
constexpr UINT16 MODES_ALL = 0xFFFF;
// The tool mode number is the bit position: mode 1 gives 0x02 and mode 2 gives 0x04.
constexpr UINT16 MODE_FULL_ONLY = 1U << TOOL_MODE_FULL;
constexpr UINT16 MODE_REDUCED_ONLY = 1U << TOOL_MODE_REDUCED;
// Clears just bit 2, giving 0xFFFB, so a mode number without a constant of its own still gets
// these lines.
constexpr UINT16 MODES_BUT_REDUCED = MODES_ALL & ~MODE_REDUCED_ONLY;

// A help line is printed when its mask shares a bit with the current tool mode.
struct HELP_LINE {
  const CHAR16 *Text;  // the description starts at column 38
  UINT16 Modes;
};

// Listed twice in the table under complementary masks, so each mode prints it exactly once.
constexpr const CHAR16 *HELP_LOGO = u"  -logo logo.jpg                      Only update Logo block\n";

// In the order they are printed; the logo line stands earlier in tool mode 2 than in the others.
constexpr HELP_LINE mCommandHelp[] = {
    {u"  -bfu  Imagefile                     Update flash region that defined in BIOS info\n", MODES_ALL},
    {u"  -bu   Imagefile                     Backup BIOS image to ImageFile\n", MODES_ALL},
    {u"  -bfu  Image.bin -bu Backup.bin      Backup BIOS image to Backup.bin and update with Image.bin\n", MODES_ALL},
    {HELP_LOGO, MODE_REDUCED_ONLY},
    {u"  -resvnvm  Imagefile                 Update BIOS image and reserve Setup variable\n", MODES_BUT_REDUCED},
    {u"  -resvsmbios  Imagefile              Update BIOS image and reserve smbios region\n", MODES_BUT_REDUCED},
    {u"  -lock                               Lock all flash region\n", MODES_ALL},
    {u"  -unlock                             Unlock all flash region\n", MODES_ALL},
    {u"  -locksts                            Query flash lock status\n", MODES_ALL},
    {u"  -rstpwd                             Reset password to no password\n", MODES_BUT_REDUCED},
    {u"  -v                                  Print version information\n", MODES_ALL},
    {u"  -h                                  Print help information\n", MODES_ALL},
    {u"  -fvsec                              Update fvsec space.\n", MODE_FULL_ONLY},
    {u"  -fvmain                             Update fvmain and fvmain backup space.\n", MODE_FULL_ONLY},
    {HELP_LOGO, MODES_BUT_REDUCED},
};

constexpr const CHAR16 *mOptionHelp[] = {
    u"         [-all]                       -all for Update all flash region in bios.fd,Only in -bfu\n",
    u"         [-reboot]                    OS will reboot if update success.Only support when update bios\n",
    u"         [-no-id-check]               Skip check input bios file bios id.Only support when update bios\n",
};

constexpr UINTN RESET_SECONDS = 5;
constexpr UINTN MICROSECONDS_PER_SECOND = 1000000;

}  // namespace

// The SMBIOS lookup is only a presence test: the returned interface is not used, and a failure
// ends the gate before FlashToolInit runs.
EFI_STATUS FlashToolVersionGate(VOID) {
  VOID *Smbios;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, &Smbios);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Cannot find smbios protocol !\n"));
    return Status;
  }
  return FlashToolInit();
}

VOID PrintBanner(VOID) {
  for (const CHAR16 *Line : mBanner) {
    Print(Line);
  }
}

// The text depends on mToolMode, so the mode has to be settled before this is called. Short mode
// stops after two usage lines and never reaches the tables.
VOID PrintHelp(const CHAR16 *ProgramName) {
  const CHAR16 *Name = ProgramName != nullptr ? ProgramName : u"flash";
  PrintBanner();
  Print(u"Usage: \n");
  if (mToolMode == TOOL_MODE_SHORT) {
    Print(u" %s -bfu bios.bin -all     Update full BIOS area\n", Name);
    Print(u" %s -bfu bios.bin          Update flash region that defined in BIOS info\n", Name);
    return;
  }
  Print(u" %s  Command Imagefile [Options]\n", Name);
  Print(u"Command:\n");
  // Masking with 0x0F keeps the shift within 0 to 15, so the result fits the 16-bit masks; mode 1
  // becomes 0x02, which selects the -fvsec and -fvmain lines.
  UINT16 Mode = (UINT16)(1U << (mToolMode & 0x0F));
  for (const HELP_LINE &Line : mCommandHelp) {
    if ((Line.Modes & Mode) != 0) {
      Print(Line.Text);
    }
  }
  Print(u"Options:\n");
  for (const CHAR16 *Line : mOptionHelp) {
    Print(Line);
  }
  Print(u"Example:\n\r");
  // OutputString writes the name as it stands, with no format processing.
  gST->ConOut->OutputString(gST->ConOut, (CHAR16 *)Name);
  Print(u" -bfu Image.bin\n");
  Print(u"Means update it with file Image.bin\n");
}

VOID ResetCountdown(VOID) {
  for (UINTN Second = RESET_SECONDS; Second > 0; Second--) {
    // The carriage return redraws the same line. This works because the count stays at one digit;
    // going from 10 to 9 would leave a stray character at the end.
    Print(u"\r  System will reset in %d second(s)", (UINT32)Second);
    gBS->Stall(MICROSECONDS_PER_SECOND);
  }
  // Control does not come back from here, so any cleanup has to be done before the countdown is
  // called.
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}
