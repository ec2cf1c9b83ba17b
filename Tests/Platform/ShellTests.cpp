// Where a shell application's words come from, the shell protocol cache and break event, and whole files.
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "FakeBootServices.h"
#include "Guids.h"
#include "MemoryLib.h"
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

// A shell whose file gives its bytes in pieces no larger than mPiece, with a stated size that may be
// wrong, and that can fail a read or claim more bytes than it was asked for.
std::string mFileBytes;
UINT64 mStatedSize = 0;
UINT64 mAttribute = 0;
UINTN mPiece = 1;
UINTN mPosition = 0;
UINTN mReads = 0;
UINTN mFailAtRead = 0;  // 0: never
BOOLEAN mClaimTooMuch = FALSE;

EFI_FILE_INFO *EFIAPI PieceGetFileInfo(SHELL_FILE_HANDLE) {
  EFI_FILE_INFO *Info = static_cast<EFI_FILE_INFO *>(AllocateZeroPool(sizeof(EFI_FILE_INFO)));
  Info->Size = sizeof(EFI_FILE_INFO);
  Info->FileSize = mStatedSize;
  Info->Attribute = mAttribute;
  return Info;
}

EFI_STATUS EFIAPI PieceReadFile(SHELL_FILE_HANDLE, UINTN *ReadSize, VOID *Buffer) {
  mReads++;
  if (mReads == mFailAtRead) {
    *ReadSize = 0;
    return EFI_DEVICE_ERROR;
  }
  UINTN Left = mFileBytes.size() - mPosition;
  UINTN Size = *ReadSize < mPiece ? *ReadSize : mPiece;
  Size = Size < Left ? Size : Left;
  memcpy(Buffer, mFileBytes.data() + mPosition, Size);
  mPosition += Size;
  *ReadSize = mClaimTooMuch && Size != 0 ? *ReadSize + 1 : Size;
  return EFI_SUCCESS;
}

struct WholeReadCase {
  const char *Name;
  UINTN FileSize;
  UINT64 StatedSize;
  UINTN Piece;
  UINTN MaxSize;
  UINTN FailAtRead;
  BOOLEAN ClaimTooMuch;
  UINT64 Attribute;
  EFI_STATUS Status;
};

// Only a read that brings nothing ends the file: a short read is read on from, whatever the size said.
TEST(ShellReadWholeFile, ShortReadsAndStatedSizes) {
  const WholeReadCase Cases[] = {
      {"one byte a read", 5000, 5000, 1, 10000, 0, FALSE, 0, EFI_SUCCESS},
      {"size unknown (a pipe)", 9000, 0, 333, 10000, 0, FALSE, 0, EFI_SUCCESS},
      {"stated too small: read on", 9000, 10, 4096, 10000, 0, FALSE, 0, EFI_SUCCESS},
      {"stated too large: what there is", 100, 5000, 4096, 10000, 0, FALSE, 0, EFI_SUCCESS},
      {"exactly the limit", 10000, 0, 4096, 10000, 0, FALSE, 0, EFI_SUCCESS},
      {"a byte past the limit", 10001, 0, 4096, 10000, 0, FALSE, 0, EFI_BAD_BUFFER_SIZE},
      {"stated past the limit", 10, 10001, 4096, 10000, 0, FALSE, 0, EFI_BAD_BUFFER_SIZE},
      {"empty, limit 0", 0, 0, 1, 0, 0, FALSE, 0, EFI_SUCCESS},
      {"a failed read in the middle", 5000, 5000, 1000, 10000, 3, FALSE, 0, EFI_DEVICE_ERROR},
      {"a shell that claims too much", 5000, 0, 1000, 10000, 0, TRUE, 0, EFI_DEVICE_ERROR},
      {"a directory", 0, 0, 1, 10000, 0, FALSE, EFI_FILE_DIRECTORY, EFI_UNSUPPORTED},
  };
  for (const WholeReadCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FakeFirmware Firmware;
    EFI_SHELL_PROTOCOL Shell{};
    Shell.GetFileInfo = PieceGetFileInfo;
    Shell.ReadFile = PieceReadFile;
    Firmware.Protocols[GuidKey(&gEfiShellProtocolGuid)] = &Shell;
    mFileBytes.assign(Case.FileSize, '\0');
    for (UINTN Index = 0; Index < Case.FileSize; Index++) {
      mFileBytes[Index] = (char)(Index * 7);
    }
    mStatedSize = Case.StatedSize;
    mAttribute = Case.Attribute;
    mPiece = Case.Piece;
    mPosition = 0;
    mReads = 0;
    mFailAtRead = Case.FailAtRead;
    mClaimTooMuch = Case.ClaimTooMuch;
    UINT8 *Data = nullptr;
    UINTN Size = 0;
    ASSERT_EQ(ShellReadWholeFile(reinterpret_cast<SHELL_FILE_HANDLE>(0x10), Case.MaxSize, &Data, &Size), Case.Status);
    if (Case.Status == EFI_SUCCESS) {
      ASSERT_NE(Data, nullptr);
      EXPECT_EQ(std::string((const char *)Data, Size), mFileBytes);
      FreePool(Data);
    } else {
      EXPECT_EQ(Data, nullptr);
    }
    // Nothing is left in the pool but what a success hands over (freed above).
    EXPECT_TRUE(Firmware.LivePool.empty());
  }
}

}  // namespace
