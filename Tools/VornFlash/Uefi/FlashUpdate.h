// VornFlash: what its parts share — the run state the entry routine owns, the state of the whole process,
// and the routines of each part (image layout, policy, password and lock, the update commands).
#pragma once

#include "FirmwareImageLayout.h"
#include "Protocol/Shell.h"
#include "Protocol/VornFirmware.h"
#include "SetupItemDb.h"
#include "UpdatePlan.h"

EFI_STATUS EFIAPI VornFlashMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

#define FLASH_TOOL_VERSION u"1.18.0"

// FlashToolCommand; 5 and 6 are never used.
#define FLASH_COMMAND_BIOS 0
#define FLASH_COMMAND_FV_MAIN 1
#define FLASH_COMMAND_LOGO 2
#define FLASH_COMMAND_KEEP_SETUP 3    // -resvnvm
#define FLASH_COMMAND_KEEP_SMBIOS 4   // -resvsmbios
#define FLASH_COMMAND_BACKUP_ONLY 7
#define FLASH_COMMAND_FV_SEC 8
#define FLASH_COMMAND_NONE 0xFF

// CHAR16 units of ImagePath and BackupPath, the NUL included.
#define FLASH_PATH_LENGTH 256
// The allocation -pwd copies its password into: at most 511 characters.
#define FLASH_PASSWORD_BYTES 1024

#define TOOL_MODE_FULL 1
#define TOOL_MODE_REDUCED 2
#define TOOL_MODE_SHORT 3

// A firmware image's layout as the tool reads it: the BiosInfo table inside one buffer (the image, or a
// copy of the flash) and the blocks the tool treats apart. The pointers point into that buffer.
typedef struct {
  const UINT8 *Buffer;
  UINT64 Size;
  const BIOS_INFO_HEADER *Header;  // NULL: no table
  UINT32 BlockCount;
  // The later of two blocks of one type; NULL when the table has none.
  const BIOS_INFO_BLOCK *FvMain;
  const BIOS_INFO_BLOCK *BackupFvMain;
  const BIOS_INFO_BLOCK *FvLogo;
  const BIOS_INFO_BLOCK *FvSec;
  const BIOS_INFO_BLOCK *SignBlock;
} BIOS_LAYOUT;

// Why a buffer has no usable table; ParseBiosInfo's callers print it.
typedef enum {
  BIOS_INFO_OK,
  BIOS_INFO_MISSING,        // no "$BI$"
  BIOS_INFO_CUT,            // the header does not fit
  BIOS_INFO_TOO_MANY,       // more blocks than the buffer holds
  BIOS_INFO_BELOW_BASE,     // a block's address below the base address
  BIOS_INFO_OUTSIDE_IMAGE,  // a block outside the buffer
  BIOS_INFO_OUTSIDE_FLASH,  // a block outside the flash
} BIOS_INFO_PROBLEM_KIND;

typedef struct {
  BIOS_INFO_PROBLEM_KIND Kind;
  UINT64 TableOffset;
  UINT32 Index;   // the block at fault
  UINT32 Type;
  UINT64 Value;   // its address, or its size
  UINT64 Offset;  // its flash offset
  UINT64 Limit;   // the base address, the buffer's size or the flash's size
} BIOS_INFO_PROBLEM;

// The run: what the entry routine owns and passes down to every step.
typedef struct {
  UINT32 FlashToolCommand;
  UINT32 AllFlag;
  UINT32 RebootFlag;
  UINT8 IdCheck;
  UINT32 BackupFlag;
  CHAR16 ImagePath[FLASH_PATH_LENGTH];
  CHAR16 BackupPath[FLASH_PATH_LENGTH];
  EFI_STATUS Status;  // what the run returns; each step that has a status stores it here
  UINT8 Updated;      // an update command wrote the flash successfully
  EFI_TPL SavedTpl;   // 0 while the TPL is not raised
  SHELL_FILE_HANDLE ImageHandle;  // the image file, open from its read to the final block
  UINT8 *ImageBuffer;             // the whole image file
  UINT64 ImageSize;
  VORN_SMI_FLASH_PROTOCOL *FlashProtocol;
  EFI_SHELL_PROTOCOL *Shell;      // NULL when the shell has none
  // FlashInfo: the flash size and where a full image starts.
  UINT32 FlashSize;
  UINT64 FullImageOffset;
  UINT8 *FlashScratch;            // a copy of the whole flash, once read; freed by the final block
} FLASH_RUN;

// ---- Process state (FlashUpdate.cpp, UpdatePassword.cpp), reset at the start of every run ----
extern SYSTEM_PASSWORD_PROTOCOL *mSystemPassword;
// Set by -rstpwd: the password is asked for whatever the tool mode and the policy say.
extern BOOLEAN mForcePassword;

// ---- Banner, help, version gate, reset countdown (FlashUpdateCommon.cpp) ----
// EFI_SMBIOS_PROTOCOL and the ToolInfoRecord: the tool mode, and EFI_UNSUPPORTED after the two version
// lines when the firmware speaks a newer interface.
EFI_STATUS FlashToolVersionGate(VOID);
VOID PrintBanner(VOID);
// The help of the tool mode; ProgramName NULL prints "flash".
VOID PrintHelp(const CHAR16 *ProgramName);
// Five seconds of countdown, then a cold reset; does not return.
VOID ResetCountdown(VOID);

// ---- Image layout (BiosInfo.cpp) ----
// The first BiosInfo table of Buffer into *Layout, checked: the whole table inside the buffer and every
// block inside the buffer and (FlashSize not 0) the flash. Nothing is printed; a table with a block
// outside is not kept (Layout->Header NULL) and *Problem says why. EFI_NOT_FOUND without a table,
// EFI_VOLUME_CORRUPTED for one that does not fit.
EFI_STATUS ParseBiosInfo(const VOID *Buffer, UINT64 Size, UINT32 FlashSize, BIOS_LAYOUT *Layout,
                         BIOS_INFO_PROBLEM *Problem);
// The line that says what is wrong with a table.
VOID PrintBiosInfoProblem(const BIOS_INFO_PROBLEM *Problem);
// ParseBiosInfo, then the problem or a line for each known block, as the tool shows a table it searched.
EFI_STATUS FindBiosInfo(const VOID *Buffer, UINT64 Size, UINT32 FlashSize, BIOS_LAYOUT *Layout);
// TRUE when the new image's BIOS id is not above the flash's. Both tables are shown. The flash's key is
// the lower of its signed volumes' keys; while the main volume is signed and its backup is not, or
// neither is (an update was cut short), the check is skipped after a line; while only the backup is
// signed, an image of its version is let in (it finishes the cut update).
BOOLEAN IsNotNewerBios(const VOID *NewImage, UINT64 NewSize, const VOID *CurrentFlash, UINT64 CurrentSize,
                       UINT32 FlashSize);
// Index of a layout's table; NULL past its end.
const BIOS_INFO_BLOCK *LayoutBlock(const BIOS_LAYOUT *Layout, UINT32 Index);
// A block's flash offset (address minus base address), its size, and its name with a NUL after at most
// 32 characters.
UINT64 BiosBlockOffset(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Block);
UINT64 BiosBlockSize(const BIOS_INFO_BLOCK *Block);
UINT32 BiosBlockType(const BIOS_INFO_BLOCK *Block);
VOID BiosBlockName(const BIOS_INFO_BLOCK *Block, CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1]);
// EFI_NOT_FOUND after "The BiosInfo table has no %s block\n" when Block is NULL.
EFI_STATUS RequireBiosBlock(const BIOS_INFO_BLOCK *Block, const CHAR16 *What);
// The version key of the first BIOS id on a 16-byte step from the FvMain start; FALSE when there is none.
BOOLEAN LayoutBiosIdKey(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Volume, UINT64 *Key);
// TRUE when the buffer holds the volume signature at the block's start + 28h.
BOOLEAN VolumeSignatureValid(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Volume);

// ---- Variables of the firmware (FlashVariables.cpp) ----
// FlashInfo into Run->FlashSize and Run->FullImageOffset; the GetVariable status, or EFI_VOLUME_CORRUPTED
// after a message when it is too short to hold the flash size.
EFI_STATUS ReadFlashInfo(FLASH_RUN *Run);
// BiosUpdateOptions: bit 2 always, bit 0 when the BIOS id check is to be skipped.
EFI_STATUS WriteBiosUpdateOptions(BOOLEAN SkipIdCheck);

// ---- Update policy (UpdatePolicy.cpp), loaded in tool mode 1 ----
typedef struct {
  const CHAR8 *Name;
  UINT64 Value;
} UPDATE_POLICY_ENTRY;
#define UPDATE_POLICY_NEED_PASSWORD 0   // "UpdataBiosNeedSVP"
#define UPDATE_POLICY_PREVENT_ROLLBACK 1  // "PreventBiosRollBack"
#define UPDATE_POLICY_COUNT 2
extern UPDATE_POLICY_ENTRY mUpdatePolicy[UPDATE_POLICY_COUNT];
// TRUE once the database and its variables were read; until then no password is waived.
extern BOOLEAN mUpdatePolicyLoaded;
// Reads both values from the setup items database; failures print their messages and leave them 0.
UPDATE_POLICY_ENTRY *LoadUpdatePolicy(VOID);
// The tables section, the variables it describes and the names and option records of sections 1 and 2.
EFI_STATUS LocatSetupItemsDb(VOID);
// The value of the item named in Param->NameString (entries 0 to N take part) into Param->ModifyValue.
// EFI_UNSUPPORTED when no database was loaded; the lookup's status (after its message) otherwise.
EFI_STATUS GetValue(VARIABLE_PARAM *Param);
// Frees the database and puts both values back to 0.
VOID ReleaseUpdatePolicy(VOID);
// Drops what an earlier run in this process left without freeing it (a run that ended in a reset).
VOID ForgetUpdatePolicy(VOID);

// ---- Password and lock (UpdatePassword.cpp, FlashLock.cpp) ----
// EFI_SUCCESS when no password is needed or the right one was given; EFI_INVALID_PARAMETER otherwise.
EFI_STATUS CheckUpdatePassword(VOID);
// Clears both passwords after the check; EFI_ABORTED when either stays.
EFI_STATUS ResetPassword(VOID);
// Value 1 locks, 0 unlocks, after the password check.
EFI_STATUS SetFlashLockVariable(UINT32 Value);
// The lock state into *State. A missing variable is created unlocked (State untouched); a variable that
// cannot be read sets *State to 1: an unknown state counts as locked.
EFI_STATUS GetFlashLockVariable(UINT32 *State);

// ---- The update commands (UpdateEngine.cpp, Backup.cpp, EventLog.cpp) ----
// Each stores its status in Run->Status and sets Run->Updated when it wrote the flash successfully.
VOID BiosUpdate(FLASH_RUN *Run);
VOID FvMainUpdate(FLASH_RUN *Run);
VOID FvSecUpdate(FLASH_RUN *Run);
VOID LogoUpdate(FLASH_RUN *Run);
// -resvnvm and -resvsmbios: every block of the image's table but the kept one.
VOID PreservingUpdate(FLASH_RUN *Run);
// The flash into Run->BackupPath. An error: the file could not be prepared, and the entry routine
// returns it at once; otherwise Run->Status is the copy's (an error: no update follows).
EFI_STATUS BackupFlash(FLASH_RUN *Run);
// TRUE after a message (Run->Status set) when the backup file is the image or picture of the run: the
// copy would overwrite it before it is read.
BOOLEAN BackupIsImage(FLASH_RUN *Run);
// One record in the system event log after a successful update in tool mode 1; every outcome is a line.
VOID InsertEventLogRecord(FLASH_RUN *Run);
// The record into the 64 KiB log area at Offset, with Area as its copy: the header checked (the area
// erased when it is not ours), the record in the first free slot, written and read back.
EFI_STATUS InsertEventLogRecordInto(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, UINT8 *Area);

// ---- What the update commands share (UpdateEngine.cpp) ----
// The whole flash into Run->FlashScratch, once per run; FALSE after a message (Run->Status set).
BOOLEAN ReadWholeFlash(FLASH_RUN *Run);
// An area of the request; FALSE after a message when the request is full.
BOOLEAN AddArea(FLASH_REQUEST *Request, UINT64 Offset, UINT64 Size, const UINT8 *Source, UINT64 FillEnd,
                const CHAR16 *Title);
// The blocks of a layout of type TypeA or TypeB as ranges (Base added to their offsets).
// FALSE after a message when there are more than the request holds.
BOOLEAN AddLayoutRanges(FLASH_RANGE *Ranges, UINT32 *Count, const BIOS_LAYOUT *Layout, UINT32 TypeA, UINT32 TypeB,
                        UINT64 Base);
// The blocks of the image's table that Wanted names, in table order, with the image's and the flash's
// volumes guarded and the Kept ranges refused; Updated when every one was written.
VOID UpdateTableBlocks(FLASH_RUN *Run, const BIOS_LAYOUT *Layout, BOOLEAN (*Wanted)(UINT32 Type, UINT32 Command),
                       const FLASH_RANGE *Kept, UINT32 KeptCount);

