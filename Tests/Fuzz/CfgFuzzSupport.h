// What the configuration tool's fuzz targets stand on: a machine reduced to a variable store, a firmware
// volume with a setup items database and a firmware that answers its lists through the mailbox.
#pragma once

#include "SetupItemsBuilder.h"
#include "SmiFlashInfo.h"
#include "Uefi.h"

// The four lists as a firmware hands them out; a failing list answers its size query with an error.
typedef struct {
  std::vector<UINT8> Names, Options, Comments, Texts;
  BOOLEAN CommentsFail, TextsFail;
} FUZZ_SETUP_LISTS;
// Answers a size query (02h) or a chunk read (43h, 44h, 46h, 49h) from Lists; FALSE for any other
// request. A chunk read must ask for 4096 bytes inside its list.
BOOLEAN FuzzAnswerListRequest(const FUZZ_SETUP_LISTS *Lists, SMI_FLASH_INFO *Box);

// Once per process: memory, services, the volume and the service for Json's database (a checked one).
VOID FuzzCfgStart(const char *Json);
// An empty variable store with the database's variables at their defaults.
VOID FuzzCfgResetVariables(VOID);
// Loads the database as VornCfg's start-up does (the mailbox set, the hash index built); FALSE when it fails.
BOOLEAN FuzzCfgLoad(UINT8 ToolMode);
// Releases it and forgets the mailbox.
VOID FuzzCfgUnload(VOID);
// Every variable of the store, for comparing before and after.
std::vector<std::vector<UINT8>> FuzzCfgVariables(VOID);
