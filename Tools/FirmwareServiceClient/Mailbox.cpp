// Service requests through the mailbox (SMI ECh): single values and chunked block reads.
#include "ClientInternal.h"

#include "MemoryLib.h"
#include "PrintLib.h"

UINT64 ServiceRequestPreset(UINT32 SubFunction, UINT64 NoAnswer) {
  mSmiFlashInfo->SubFunction = SubFunction;
  mSmiFlashInfo->Status = NoAnswer;
  TriggerSmi(SW_SMI_SERVICE, mSmiFlashInfo);
  return mSmiFlashInfo->Status;
}

UINT64 ServiceRequest(UINT32 SubFunction) { return ServiceRequestPreset(SubFunction, EFI_NOT_READY); }

EFI_STATUS MailboxQueryValue(UINT32 Index, UINT32 *Value) {
  WriteUnaligned<UINT32>(mSmiFlashInfo->Data, Index);
  if (ServiceRequest(SUBFN_QUERY_VALUE) != 0) {
    return EFI_NOT_FOUND;
  }
  *Value = ReadUnaligned<UINT32>(mSmiFlashInfo->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET);
  return EFI_SUCCESS;
}

EFI_STATUS MailboxReadChunks(UINT32 Code, UINT32 TotalSize, UINT32 From, UINT32 To, VOID *Buffer) {
  UINT8 *Target = (UINT8 *)Buffer;
  for (UINT32 Offset = From; Offset < To; Offset += SMI_FLASH_INFO_CHUNK_SIZE) {
    mSmiFlashInfo->Offset = Offset;
    // The firmware always gets a full chunk size, also for the last, shorter chunk.
    mSmiFlashInfo->Size = SMI_FLASH_INFO_CHUNK_SIZE;
    if (ServiceRequest(Code) != 0) {
      Print(u"SubFunction: %X return failed\n", Code);
      return EFI_ABORTED;
    }
    UINT32 Length = TotalSize - Offset;
    if (Length > SMI_FLASH_INFO_CHUNK_SIZE) {
      Length = SMI_FLASH_INFO_CHUNK_SIZE;
    }
    CopyMem(Target + Offset, mSmiFlashInfo->Data, Length);
  }
  return EFI_SUCCESS;
}

EFI_STATUS MailboxReadBlock(UINT32 Code, UINT32 TotalSize, VOID *Buffer) {
  return MailboxReadChunks(Code, TotalSize, 0, TotalSize, Buffer);
}
