// Every type 0 to 255 in full and at every key 0 to 255 on the tables with the quirks of real firmware
// and on those shaped like real machines' ports and management devices: whatever a table holds, each
// view stays inside its record and says what it does not show (the sanitizer build runs this too).
#include "SmbiosQuirkTables.h"
#include "ViewDecodes.h"
#include "ViewDumps.h"

namespace {

class ViewSweepEndToEnd : public ViewEndToEnd {};

TEST_F(ViewSweepEndToEnd, EveryTypeAndKeyOnTheQuirkTables) {
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    std::vector<UINT8> Table;
    SMBIOS_TABLE_VERSION Version;
    std::string Error;
    ASSERT_TRUE(SmbiosDumpParse(Quirk.Dump, &Table, &Version, &Error)) << Error;
    ShowEveryTypeAndKey(Load(Table, Version));
  }
}

TEST_F(ViewSweepEndToEnd, EveryTypeAndKeyOnThePortAndManagementTables) {
  for (const VIEW_DUMP &Dump : ViewDumps()) {
    SCOPED_TRACE(Dump.Name);
    ShowEveryTypeAndKey(Load(Dump.Table, Dump.Version));
  }
}

}  // namespace
