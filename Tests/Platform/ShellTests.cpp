// Where a shell application's words come from, and the shell protocol cache and break event.
#include <gtest/gtest.h>

#include "FakeBootServices.h"
#include "Guids.h"
#include "ServicesLib.h"
#include "ShellLib.h"

namespace {

// Runs ShellGetArguments against a fake firmware whose image handle offers the newer parameters
// protocol, the older shell interface, both or neither. The result is compared by pointer, so the
// two argument arrays must stay separate objects. A second test follows ShellProtocol through one
// system table, where the shell appears late, and then on to a second table that has none.
CHAR16 mNewName[] = u"VornDmi";
CHAR16 mNewWord[] = u"-new";
CHAR16 *mNewArgv[] = {mNewName, mNewWord};
CHAR16 mOldName[] = u"vorndmi";
CHAR16 *mOldArgv[] = {mOldName};

struct ArgumentCase {
  const char *Name;
  BOOLEAN HasParameters;
  BOOLEAN HasOlderShell;
  EFI_STATUS Status;
  UINTN Argc;
  CHAR16 **Argv;
};

TEST(ShellArguments, ProtocolSelection) {
  const ArgumentCase Cases[] = {
      {"parameters only", TRUE, FALSE, EFI_SUCCESS, 2, mNewArgv},
      {"older shell only", FALSE, TRUE, EFI_SUCCESS, 1, mOldArgv},
      {"both: parameters win", TRUE, TRUE, EFI_SUCCESS, 2, mNewArgv},
      // The status of the second open, not the first.
      {"neither", FALSE, FALSE, EFI_NOT_FOUND, 0, nullptr},
  };
  for (const ArgumentCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmware Firmware;
    EFI_SHELL_PARAMETERS_PROTOCOL Parameters{};
    Parameters.Argv = mNewArgv;
    Parameters.Argc = 2;
    EFI_SHELL_INTERFACE Older{};
    Older.Argv = mOldArgv;
    Older.Argc = 1;
    if (Case.HasParameters) {
      Firmware.HandleProtocols[GuidKey(&gEfiShellParametersProtocolGuid)] = &Parameters;
    }
    if (Case.HasOlderShell) {
      Firmware.HandleProtocols[GuidKey(&gEfiShellInterfaceGuid)] = &Older;
    }
    // Set for every row, even those that have the protocol. In the "older shell only" row the
    // EFI_UNSUPPORTED of the first open must be swallowed and the call still return EFI_SUCCESS.
    Firmware.OpenFailure[GuidKey(&gEfiShellParametersProtocolGuid)] = EFI_UNSUPPORTED;
    Firmware.OpenFailure[GuidKey(&gEfiShellInterfaceGuid)] = EFI_NOT_FOUND;

    // A call that reports success without storing a count leaves 99, which matches no row.
    UINTN Argc = 99;
    CHAR16 **Argv = nullptr;
    EXPECT_EQ(ShellGetArguments(Firmware.ImageHandle, &Argc, &Argv), Case.Status);
    if (Case.Status == EFI_SUCCESS) {
      EXPECT_EQ(Argc, Case.Argc);
      EXPECT_EQ(Argv, Case.Argv);
    }
  }
}

TEST(ShellProtocol, CachedPerSystemTableAndBreakEvent) {
  EFI_EVENT Break = reinterpret_cast<EFI_EVENT>(0x77);
  EFI_SHELL_PROTOCOL Shell{};
  Shell.ExecutionBreak = Break;
  {
    FakeFirmware Firmware;
    EXPECT_EQ(ShellProtocol(), nullptr);
    EXPECT_FALSE(ShellExecutionBreakSignalled());

    Firmware.Protocols[GuidKey(&gEfiShellProtocolGuid)] = &Shell;
    // The event's status changes while the shell pointer stays the same, so the break state has to
    // be asked for on each call and not remembered with the pointer.
    Firmware.EventStatus[Break] = EFI_NOT_READY;
    EXPECT_EQ(ShellProtocol(), &Shell) << "a shell that turns up later is found";
    EXPECT_FALSE(ShellExecutionBreakSignalled());
    Firmware.EventStatus[Break] = EFI_SUCCESS;
    EXPECT_TRUE(ShellExecutionBreakSignalled());
    UINTN Located = Firmware.LocateCalls;
    ShellProtocol();
    EXPECT_EQ(Firmware.LocateCalls, Located) << "cached";
  }
  // A new system table without a shell must not hand out the old pointer.
  FakeFirmware Fresh;
  EXPECT_EQ(ShellProtocol(), nullptr);
  EXPECT_FALSE(ShellExecutionBreakSignalled());
}

}  // namespace
