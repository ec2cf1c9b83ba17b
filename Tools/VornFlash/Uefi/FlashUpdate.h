// VornFlash: what its parts share — the run state the entry routine owns, the state of the whole process,
// and the routines of each part (image layout, policy, password and lock, the update commands).
#pragma once

#include "FirmwareImageLayout.h"
#include "Protocol/Shell.h"
#include "Protocol/VornFirmware.h"
#include "SetupItemDb.h"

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

// One run, owned by the entry routine.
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
} FLASH_RUN;

// ---- Process state (FlashUpdate.cpp), reset at the start of every run ----
extern VORN_SMI_FLASH_PROTOCOL *mFlashProtocol;
extern SYSTEM_PASSWORD_PROTOCOL *mSystemPassword;
extern EFI_SHELL_PROTOCOL *mShellProtocol;
// Set by -rstpwd: the password is asked for whatever the tool mode and the policy say.
extern BOOLEAN mForcePassword;
// FlashInfo: the flash size and where a full image starts (FlashVariables.cpp).
extern UINT32 mFlashSize;
extern UINT64 mFullImageOffset;
// The update routines' copy of the flash; freed by the final block.
extern UINT8 *mFlashScratch;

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
// The blocks FindBiosInfo keeps for the rest of the run; they point into the buffer it searched.
typedef struct {
  const BIOS_INFO_HEADER *Header;
  const BIOS_INFO_BLOCK *FvMain;
  const BIOS_INFO_BLOCK *BackupFvMain;
  const BIOS_INFO_BLOCK *FvLogo;
  const BIOS_INFO_BLOCK *FvSec;
  const BIOS_INFO_BLOCK *SignBlock;
} BIOS_INFO_RECORD;
extern BIOS_INFO_RECORD mBiosInfo;

// Searches Buffer for the BiosInfo table, prints a line for each known block and fills mBiosInfo.
// EFI_NOT_FOUND after a message when there is none; EFI_VOLUME_CORRUPTED after a message, with no block
// kept, when its blocks do not fit the buffer (or the flash, once FlashInfo was read).
EFI_STATUS FindBiosInfo(const VOID *Buffer, UINT64 Size);
// FindBiosInfo without a line printed, for the engine's own look at an image.
EFI_STATUS ReadBiosInfoQuietly(const VOID *Buffer, UINT64 Size);
// TRUE when both buffers carry a BIOS id after their FvMain start and the new key is not above the
// current one. Leaves mBiosInfo on the current flash copy.
BOOLEAN IsNotNewerBios(const VOID *NewImage, UINT64 NewSize, const VOID *CurrentFlash, UINT64 CurrentSize);
// The blocks of the table FindBiosInfo accepted, in table order (0 when it kept none).
UINT32 BiosInfoBlockCount(VOID);
const BIOS_INFO_BLOCK *BiosInfoBlock(UINT32 Index);
// A block's flash offset (address minus base address), its size, and its name with a NUL after at most
// 32 characters.
UINT64 BiosBlockOffset(const BIOS_INFO_BLOCK *Block);
VOID BiosBlockName(const BIOS_INFO_BLOCK *Block, CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1]);
// EFI_NOT_FOUND after "The BiosInfo table has no %s block\n" when Block is NULL.
EFI_STATUS RequireBiosBlock(const BIOS_INFO_BLOCK *Block, const CHAR16 *What);

// ---- Variables of the firmware (FlashVariables.cpp) ----
// FlashInfo into mFlashSize and mFullImageOffset; the GetVariable status, or EFI_VOLUME_CORRUPTED after
// a message when it is too short to hold the flash size.
EFI_STATUS ReadFlashInfo(VOID);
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
// One record in the system event log after a successful update in tool mode 1; every outcome is a line.
VOID InsertEventLogRecord(VOID);
// The record into the 64 KiB log area at Offset, with Area as its copy: the header checked (the area
// erased when it is not ours), the record in the first free slot, written and read back.
EFI_STATUS InsertEventLogRecordInto(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, UINT8 *Area);

// ---- The update engine (UpdateEngine.cpp) ----
// Areas are compared, erased and written in blocks of this size, from the area's start.
#define FLASH_AREA_BLOCK_SIZE 0x10000U
// Size bytes of Source to the flash at Offset: each 64 KiB block is read and compared, and only a block
// that differs is erased, written and read back (a mismatch is EFI_DEVICE_ERROR). The tail's 64 KiB block
// gets the area's bytes, FFh up to Offset + OwnSize (the rest of the area's own flash block) and, after
// that, what the flash held there (another block's data); a tail block that holds that already is not
// touched. Progress lines, then "\r%s Success!\n" or "\r%s Fail!\n" with Title.
EFI_STATUS WriteFlashAreaWithin(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                                UINT64 OwnSize, const CHAR16 *Title);
// A firmware volume inside an area, in whole 64 KiB blocks from the area's start (offsets in the area):
// while any of its blocks changes, the flash holds no valid signature over it.
typedef struct {
  UINT64 Start;
  UINT64 End;
} FLASH_VOLUME_GUARD;
// WriteFlashAreaWithin with a guarded volume (NULL: none). An unchanged volume costs reads only; a changed
// one is written with its first block's signature FFh (when only later blocks change, that block is
// written again before them), then the signature, read back: while any of its blocks changes, the flash
// shows FFFFFFFFh as the signature.
EFI_STATUS WriteGuardedArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                            UINT64 OwnSize, const CHAR16 *Title, const FLASH_VOLUME_GUARD *Guard);
// The image's FvMain as a guard, when the image has a table and its FvMain is whole blocks of the image.
BOOLEAN FindVolumeGuard(const UINT8 *Image, UINT64 Size, FLASH_VOLUME_GUARD *Guard);
// An area that is its own flash block: every byte of the flash after it is kept.
EFI_STATUS WriteFlashArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                          const CHAR16 *Title);
// The FvMain block of Image with its volume signature last: while the body is written the flash holds
// FFFFFFFFh there. A volume the flash holds already is left alone. Image is changed only while it runs.
EFI_STATUS WriteFvMainArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT8 *Image, const BIOS_INFO_BLOCK *Block);
// One block of the image's table: FvMain with WriteFvMainArea, any other with WriteFlashArea.
EFI_STATUS WriteTableBlock(FLASH_RUN *Run, const BIOS_INFO_BLOCK *Block);
