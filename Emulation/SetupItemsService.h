// The setup items database of the running firmware: the database file in a firmware volume and the
// lists of the ECh service (size queries 02h, block reads 43h, 44h, 46h, 49h).
#pragma once

#include <string>

#include "SetupItemsBuilder.h"

// The description in the machine directory.
#define SETUP_ITEMS_FILE "setup-items.json"

// At boot: the firmware volumes (the database file in the second one when the machine has a description)
// and the ECh SubFunctions. A description that cannot be opened stops the boot with one message naming the
// file; it is read and built when the volume or a list is first asked for, and one that cannot be built then
// prints that message and leaves the machine without a database.
EFI_STATUS SetupItemsFirmwareStart(VOID);
// Makes Image the running database as it is, unchecked (tests build faulty ones); NULL: no database.
VOID SetupItemsFirmwareUse(const SETUP_DB_IMAGE *Image);
// At a cold boot, as a firmware's setup driver does: every variable of the database that is missing (a
// volatile one is gone after every reset) is created with its defaults.
VOID SetupItemsCreateMissingVariables(VOID);
// Puts the defaults of every variable of a built database into the variable store.
VOID SetupItemsPutDefaults(const SETUP_DB_DESCRIPTION *Description, const SETUP_DB_IMAGE *Image);
// Makes Text (a checked description) the machine's description; the variables get their defaults.
EFI_STATUS SetupItemsInstall(const std::string &Text);
