// The setup item lists of the SMM service stand-in: the four raw sections of VornSetupLists.bin (vornsim
// setupdb build --lists writes it), copied into reserved memory and handed to the SMM service with
// its own SubFunction, which takes them once per boot.
#include "MemoryLib.h"
#include "PlatformStub.h"
#include "PrintLib.h"
#include "SectionStream.h"
#include "ServicesLib.h"
#include "SmmStub.h"
#include "SoftwareSmiLib.h"

namespace {

const CHAR16 *const mListsFile = u"VornSetupLists.bin";
constexpr UINT64 kMaxListsFile = 1024 * 1024;

}  // namespace

VOID StubSetupListsHandOver(STUB_STATE *State) {
  UINT8 *Stream = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = StubReadFile(mListsFile, kMaxListsFile, &Stream, &Size);
  if (Status == EFI_NOT_FOUND) {
    Print(u"VornPlatformStub: no VornSetupLists.bin, no setup item lists\n");
    return;
  }
  UINTN BadOffset = 0;
  if (EFI_ERROR(Status) || EFI_ERROR(SectionStreamCheck(Stream, Size, &BadOffset))) {
    Print(u"VornPlatformStub: VornSetupLists.bin is not a section stream\n");
    if (Stream != nullptr) {
      gBS->FreePool(Stream);
    }
    return;
  }
  STUB_SETUP_LISTS Lists;
  ZeroMem(&Lists, sizeof(Lists));
  const UINT8 *Data[4] = {};
  UINTN Total = 0;
  for (UINTN List = 0; List < 4 && !EFI_ERROR(Status); List++) {
    UINTN ListSize = 0;
    Status = SectionStreamFind(Stream, Size, EFI_SECTION_RAW, List, &Data[List], &ListSize);
    Lists.Sizes[List] = (UINT32)ListSize;
    Total += ListSize;
  }
  // Reserved memory: it outlives this driver's boot and the SMM service reads it at run time.
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFFULL;
  if (!EFI_ERROR(Status)) {
    Status = gBS->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType, EFI_SIZE_TO_PAGES(Total + 1), &Address);
  }
  if (!EFI_ERROR(Status)) {
    UINT8 *Copy = (UINT8 *)(UINTN)Address;
    for (UINTN List = 0; List < 4; List++) {
      CopyMem(Copy, Data[List], Lists.Sizes[List]);
      Copy += Lists.Sizes[List];
    }
    Lists.Address = Address;
    SMI_FLASH_INFO *Mailbox = (SMI_FLASH_INFO *)(UINTN)State->Mailbox;
    Mailbox->SubFunction = STUB_SUBFN_SET_SETUP_LISTS;
    Mailbox->Status = EFI_NOT_READY;
    CopyMem(Mailbox->Data, &Lists, sizeof(Lists));
    SetSmiCommandPort((UINT16)State->SmiCommandPort);
    TriggerSmi(SW_SMI_SERVICE, Mailbox);
    Status = (EFI_STATUS)Mailbox->Status;
  }
  gBS->FreePool(Stream);
  Print(u"VornPlatformStub: setup item lists for the SMM service: %r\n", Status);
}
