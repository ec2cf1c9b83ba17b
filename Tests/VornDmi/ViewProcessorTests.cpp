// Processor (type 4) and cache (type 7) views.
#include "ViewFixture.h"

namespace {

// The whole text expected at 3.3, where all gates are open. The one-byte counts and the later "2"
// counts are printed side by side, 04 next to 104, and neither replaces the other. The family line
// refers to the second family field, whose own line further down gives the name.
const char *const kProcessorBody =
    "Socket Designation       :CPU0\n"
    "Processor Type           :Central Processor\n"
    "Processor Family         :Obtain from the Processor Family 2 field\n"
    "Processor Manufacturer   :Vornix\n"
    "Processor ID             :000306A9 BFEBFBFF\n"
    "Processor Version        :Vornix Core 9\n"
    "Voltage                  :1.2 V\n"
    "External Clock           :100  MHz\n"
    "Max Speed                :3800 MHz\n"
    "Current Speed            :3400 MHz\n"
    "CPU Socket               :Socketed\n"
    "Status                   :CPU Enabled\n"
    "Processor Upgrade        :Socket LGA775\n"
    "L1 Cache Handle          :0010\n"
    "L2 Cache Handle          :0011\n"
    "L3 Cache Handle          :0012\n"
    "Serial Number            :SN-0001\n"
    "Assert Tag               :AT-0001\n"
    "Part Number              :PN-0001\n"
    "Core Count               :04\n"
    "Core Enabled             :04\n"
    "Thread Count             :18\n"
    "Processor Characteristics:Use param /view Type Number 38 show filed info\n"
    "Processor Family 2       :ARM\n"
    "Core Count2              :104\n"
    "Core Enabled2            :100\n"
    "Thread Count2            :208\n";

// Compares the complete output, so line order, padding and the two spaces before the first MHz all
// count.
TEST_F(ViewTest, ProcessorFullView) {
  EXPECT_EQ(FullOf(Processor(), 3, 3), ViewHeader(4, 0) + kProcessorBody);
}

// Which groups each version shows: the 2.0, 2.3 and 2.5 gates are separate.
TEST_F(ViewTest, ProcessorVersionGates) {
  // One flag for each group of lines that appears together. The rows sit at or next to the gates:
  // 1.9 and 2.0 for the handles, 2.4 and 2.5 for the counts, 2.5 and 2.6 for the second family.
  struct {
    UINT8 Major, Minor;
    BOOLEAN Handles, Strings, Counts, Family2, Counts2;
  } const Cases[] = {
      {1, 9, FALSE, FALSE, FALSE, FALSE, FALSE}, {2, 0, TRUE, FALSE, FALSE, FALSE, FALSE},
      {2, 4, TRUE, TRUE, FALSE, FALSE, FALSE},   {2, 5, TRUE, TRUE, TRUE, FALSE, FALSE},
      {2, 6, TRUE, TRUE, TRUE, TRUE, FALSE},     {3, 0, TRUE, TRUE, TRUE, TRUE, TRUE},
  };
  for (const auto &Case : Cases) {
    mSmbios.Boot();
    // The same bytes are used for each row, so a line can disappear just because of the version
    // passed in.
    std::string Output = FullOf(Processor(), Case.Major, Case.Minor);
    std::string Version = std::to_string(Case.Major) + "." + std::to_string(Case.Minor);
    EXPECT_EQ(Output.find("L3 Cache Handle") != std::string::npos, Case.Handles) << Version;
    EXPECT_EQ(Output.find("Part Number") != std::string::npos, Case.Strings) << Version;
    // The two spaces after "Count" are needed: without them the search would also match "Thread
    // Count2" and could not tell the two groups apart.
    EXPECT_EQ(Output.find("Thread Count  ") != std::string::npos, Case.Counts) << Version;
    EXPECT_EQ(Output.find("Processor Characteristics") != std::string::npos, Case.Counts) << Version;
    // The padding and colon belong to the search text, because the value of the "Processor Family"
    // line itself contains "Processor Family 2 field" and would match a shorter one.
    EXPECT_EQ(Output.find("Processor Family 2       :") != std::string::npos, Case.Family2) << Version;
    EXPECT_EQ(Output.find("Thread Count2") != std::string::npos, Case.Counts2) << Version;
    // The position must equal the header's length, so the first field follows the header directly
    // and no gate may print anything ahead of it.
    EXPECT_EQ(Output.find("Socket Designation       :CPU0\n"), ViewHeader(4, 0).size()) << Version;
  }
}

// One field set to a value, the line its field view prints.
struct FIELD_CASE {
  // Where PutField writes, which is not always where the view looks: one cache case changes 12h
  // and asks for key 15, as that key prints a group of fields.
  UINT8 Offset;
  // In bytes; the tables use 1, 2 and 4 to match the field, so that neighbouring fields keep their
  // values.
  UINT8 Width;
  UINT64 Value;
  UINT8 Key;
  const char *Line;
};

TEST_F(ViewTest, ProcessorNamedValues) {
  // With the top bit set the voltage is the low seven bits in tenths: 8Ch gives 0Ch, 12, or 1.2 V.
  // B2h gives 50, or 5.0 V, the highest accepted, and B3h is Unknown. 80h holds zero and 02h has
  // the top bit clear; both print the detail prompt. Second family values from 1FFh up share one
  // text that shows 100, not the value. 18h and 118h must stay apart as AMD Duron and ARM. In the
  // status byte bit 6 is the socket flag and the low three bits the status: 44h is socketed and
  // idle.
  const FIELD_CASE Cases[] = {
      {0x11, 1, 0x8C, 17, "Voltage                  :1.2 V\n"},
      {0x11, 1, 0xB2, 17, "Voltage                  :5.0 V\n"},
      {0x11, 1, 0x81, 17, "Voltage                  :0.1 V\n"},
      {0x11, 1, 0xB3, 17, "Voltage                  :Unknown\n"},
      {0x11, 1, 0xB4, 17, "Voltage                  :Unknown\n"},
      {0x11, 1, 0x80, 17, "Voltage                  :Press [ENTER] for detail\n"},
      {0x11, 1, 0x02, 17, "Voltage                  :Press [ENTER] for detail\n"},
      {0x06, 1, 0xFE, 6, "Processor Family         :Obtain from the Processor Family 2 field\n"},
      {0x06, 1, 0x14, 6, "Processor Family         :Reserved [14]\n"},
      {0x06, 1, 0xFF, 6, "Processor Family         :Reserved [FF]\n"},
      {0x06, 1, 0x7D, 6, "Processor Family         :Reserved 7D\n"},
      {0x06, 1, 0x8A, 6, "Processor Family         :Quad-Core AMD Opteron (TM) \n"},
      {0x28, 2, 0x0118, 40, "Processor Family 2       :ARM\n"},
      {0x28, 2, 0x01F4, 40, "Processor Family 2       :Video Processor\n"},
      {0x28, 2, 0x0101, 40, "Processor Family 2       :Reserved [101]\n"},
      {0x28, 2, 0x01FE, 40, "Processor Family 2       :Reserved [1FE]\n"},
      {0x28, 2, 0x01FF, 40, "Processor Family 2       :Reserved [100]\n"},
      {0x28, 2, 0x0200, 40, "Processor Family 2       :Reserved [100]\n"},
      {0x28, 2, 0xFFFF, 40, "Processor Family 2       :Reserved [100]\n"},
      // Below 100h the value means what the family byte means, never an entry of the 100h range.
      {0x28, 2, 0x0018, 40, "Processor Family 2       :AMD Duron\n"},
      {0x28, 2, 0x0014, 40, "Processor Family 2       :Reserved [14]\n"},
      {0x05, 1, 0x06, 5, "Processor Type           :Video Processor\n"},
      {0x05, 1, 0x09, 5, "Processor Type           :None\n"},
      {0x19, 1, 0x00, 25, "Processor Upgrade        :None\n"},
      {0x19, 1, 0x20, 25, "Processor Upgrade        :None\n"},
      {0x19, 1, 0x18, 25, "Processor Upgrade        :Socket F(1207)\n"},
      {0x18, 1, 0x07, 24, "CPU Socket               :Not Socketed\nStatus                   :Other\n"},
      {0x18, 1, 0x44, 24, "CPU Socket               :Socketed\nStatus                   :CPU is Idle\n"},
  };
  for (const FIELD_CASE &Case : Cases) {
    mSmbios.Boot();
    // A fresh copy for each case, so one changed field never carries over to the next.
    std::vector<UINT8> Formatted = ProcessorFormatted();
    PutField(Formatted, Case.Offset, Case.Width, Case.Value);
    // std::hex makes a failure show the value the way the table writes it.
    EXPECT_EQ(FieldOf(SmbiosStructure(Formatted, kProcessorStrings), 3, 3, Case.Key), ViewHeader(4, 0) + Case.Line)
        << std::hex << Case.Value;
  }
}

struct KEY_CASE {
  UINT8 Major, Minor;
  UINT8 Key;
  // The text expected after the header. An empty string means the header alone; nullptr means the
  // test just looks for the characteristics title.
  const char *Body;
};

TEST_F(ViewTest, ProcessorFieldKeys) {
  // Any of the keys 26, 28 and 30 prints all three handles, so the group is expected whole
  // whichever member is asked for. The strings and both sets of counts work the same way.
  const char *const Handles = "L1 Cache Handle          :0010\nL2 Cache Handle          :0011\n"
                              "L3 Cache Handle          :0012\n";
  const char *const Strings = "Serial Number            :SN-0001\nAssert Tag               :AT-0001\n"
                              "Part Number              :PN-0001\n";
  const char *const Counts = "Core Count               :04\nCore Enabled             :04\n"
                             "Thread Count             :18\n";
  // These labels have no padding before the colon, unlike the same fields in the full view, so the
  // text cannot be taken from kProcessorBody.
  const char *const Counts2 = "Core Count2 :104\nCore Enabled2 :100\nThread Count2 :208\n";
  // Each gate is checked on both sides: the handles show at 2.0 and not at 1.9, the strings at 2.3
  // and not at 2.2, the second family at 2.6 and not at 2.5. A closed gate leaves the header
  // alone, while a key that starts no field, such as 27 inside the first handle, gives
  // kOffsetMessage. Key 9 fails for the same reason, lying within the processor ID.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Socket Designation       :CPU0\n"},
      {3, 3, 6, "Processor Family         :Obtain from the Processor Family 2 field\n"},
      {3, 3, 7, "Processor Manufacturer   :Vornix\n"},
      {3, 3, 8, "Processor ID             :000306A9 BFEBFBFF\n"},
      {3, 3, 16, "Processor Version        :Vornix Core 9\n"},
      {3, 3, 18, "External Clock           :100  MHz\n"},
      {3, 3, 20, "Max Speed                :3800 MHz\n"},
      {3, 3, 22, "Current Speed            :3400 MHz\n"},
      {3, 3, 26, Handles}, {3, 3, 28, Handles}, {3, 3, 30, Handles}, {2, 0, 30, Handles}, {1, 9, 26, ""},
      {3, 3, 32, Strings}, {3, 3, 34, Strings}, {2, 3, 33, Strings}, {2, 2, 32, ""},
      {3, 3, 35, Counts}, {3, 3, 37, Counts}, {2, 4, 36, ""},
      {3, 3, 38,
       "                       *Processor_Characteristics*\n"
       "Reserved                 :NO\nUnknown                  :NO\n64-bit Capable           :YES\n"
       "Multi-Core               :YES\nHardware Thread          :YES\nExecute Protection       :YES\n"
       "Enhanced Virtualization  :YES\nPower/Performance Control:YES\n"},
      // The characteristics list has no version gate.
      {2, 0, 38, nullptr},
      {3, 3, 40, "Processor Family 2       :ARM\n"}, {2, 5, 40, ""},
      {3, 0, 42, Counts2}, {3, 3, 44, Counts2}, {3, 3, 46, Counts2}, {2, 8, 46, ""},
      {3, 3, 27, kOffsetMessage}, {3, 3, 0, kOffsetMessage}, {3, 3, 2, kOffsetMessage},
      {3, 3, 9, kOffsetMessage}, {3, 3, 48, kOffsetMessage}, {3, 3, 255, kOffsetMessage},
  };
  for (const KEY_CASE &Case : Cases) {
    mSmbios.Boot();
    std::string Output = FieldOf(Processor(), Case.Major, Case.Minor, Case.Key);
    // Handled before the comparison below, since appending a null pointer to a std::string is
    // undefined behaviour.
    if (Case.Body == nullptr) {
      EXPECT_NE(Output.find("*Processor_Characteristics*"), std::string::npos);
      continue;
    }
    EXPECT_EQ(Output, ViewHeader(4, 0) + Case.Body) << "key " << (int)Case.Key << " on " << (int)Case.Major << "."
                                                     << (int)Case.Minor;
  }
}

// Zero-filled, with offsets 00h to 1Ah, enough for both four-byte sizes at the end. Byte 1, the
// Length, is not set here, so these bytes have to pass through SmbiosStructure before a view reads
// them.
std::vector<UINT8> CacheFormatted() {
  std::vector<UINT8> Bytes(0x1B, 0);
  Bytes[0] = 7;
  PutField(Bytes, 0x04, 1, 1);
  // 01A9h packs five fields: bits 0 to 2 hold 1 and print as level 02, one more than stored; bit 3
  // is socketed; bits 5 and 6 hold 1, External; bit 7 is enabled; bits 8 and 9 hold 1, Write Back.
  PutField(Bytes, 0x05, 2, 0x01A9);
  // Bit 15 selects 64 KB units and the other bits count them: 40h is 64, and 64 * 64 gives 4096
  // KB. The installed size 0200h has the bit clear, so its 512 units are 1 KB each.
  PutField(Bytes, 0x07, 2, 0x8040);
  PutField(Bytes, 0x09, 2, 0x0200);
  PutField(Bytes, 0x0B, 2, 0x0021);
  PutField(Bytes, 0x0D, 2, 0x0060);
  PutField(Bytes, 0x0F, 1, 0x1A);
  PutField(Bytes, 0x10, 1, 0x05);
  PutField(Bytes, 0x11, 1, 0x05);
  PutField(Bytes, 0x12, 1, 0x07);
  PutField(Bytes, 0x13, 4, 0x00000040);
  // The top bit is set to show that the view prints the number as it is stored, 80000010, and does
  // not turn it into a size as it does for the two-byte fields.
  PutField(Bytes, 0x17, 4, 0x80000010);
  return Bytes;
}

std::vector<UINT8> CacheStructure() { return SmbiosStructure(CacheFormatted(), {"L2 Cache"}); }

// The version is 3.1, the lowest used here at which the size-2 lines appear. The older sizes are
// converted to decimal KB, while the speed, 1A, and the size-2 values stay hexadecimal.
TEST_F(ViewTest, CacheFullView) {
  EXPECT_EQ(FullOf(CacheStructure(), 3, 1),
            ViewHeader(7, 0) +
                "Socket Designation                   :L2 Cache\n"
                "Operational Mode                     :Write Back                \n"
                "Cache Memory                         :Enabled \n"
                "Location, relative to the CPU module :External\n"
                "Cache Socketed                       :Socketed\n"
                "Cache Level                          :02\n"
                "Maximum Size                         :4096 KB\n"
                "Installed Size                       :512 KB\n"
                "Supported SRAM Type                  :Use param /view Type Number 11 show filed info\n"
                "Current SRAM                         :Use param /view Type Number 13 show filed info\n"
                "Cache Speed                          :1A ns\n"
                "Error Correction                     :Single-bit ECC\n"
                "System Cache                         :Unified    \n"
                "Associativity                        :8-Way            \n"
                "Maximum Cache Size 2                 :0040 KB\n"
                "Install Cache Size 2                 :80000010 KB\n");

  // 3.0 drops the size-2 lines, 2.0 the four 2.1 lines as well.
  mSmbios.Boot();
  std::string Output = FullOf(CacheStructure(), 3, 0);
  // "Cache Size 2" occurs in both the maximum and the install line, so one search covers the two.
  EXPECT_EQ(Output.find("Cache Size 2"), std::string::npos);
  EXPECT_NE(Output.find("Associativity"), std::string::npos);
  mSmbios.Boot();
  Output = FullOf(CacheStructure(), 2, 0);
  // The speed is the first of the 2.1 lines and "Current SRAM" the last line before them, so the
  // two checks fix where the output stops.
  EXPECT_EQ(Output.find("Cache Speed"), std::string::npos);
  EXPECT_NE(Output.find("Current SRAM"), std::string::npos);
}

TEST_F(ViewTest, CacheFieldValues) {
  // Unlike the full view, keys 7 and 9 print the unit and the raw count: FFFFh is 64KB and 7FFF.
  // Configuration 0002h has level 2, shown as 03, and zeros elsewhere. 03C7h has level 7, shown as
  // 08, mode 3, Unknown, and location 2, which prints an empty value. For SRAM types each bit is
  // one line: 0041h sets bits 0 and 6, Other and Asynchronous. Keys 15 to 18 print the same four
  // lines, and 19 and 23 the same two.
  const FIELD_CASE Cases[] = {
      {0x07, 2, 0x8040, 7, "Maximum Granularity                  :64KB\nMaximum Size                         :0040 KB\n"},
      {0x07, 2, 0x0040, 7, "Maximum Granularity                  :01KB\nMaximum Size                         :0040 KB\n"},
      {0x09, 2, 0xFFFF, 9,
       "Installed Granularity                :64KB\nInstalled Size                       :7FFF KB\n"},
      {0x05, 2, 0x0002, 5,
       "Operational Mode                     :Write Through             \n"
       "Cache Memory                         :Disabled\n"
       "Location, relative to the CPU module :Internal\n"
       "Cache Socketed                       :Not Socketed\n"
       "Cache Level                          :03\n"},
      {0x05, 2, 0x03C7, 5,
       "Operational Mode                     :Unknown                   \n"
       "Cache Memory                         :Enabled \n"
       "Location, relative to the CPU module :\n"
       "Cache Socketed                       :Not Socketed\n"
       "Cache Level                          :08\n"},
      {0x12, 1, 0x0E, 18,
       "Cache Speed                          :1A ns\nError Correction                     :Single-bit ECC\n"
       "System Cache                         :Unified    \nAssociativity                        :20-Way           \n"},
      {0x12, 1, 0x0F, 15,
       "Cache Speed                          :1A ns\nError Correction                     :Single-bit ECC\n"
       "System Cache                         :Unified    \nAssociativity                        :Other            \n"},
      {0x10, 1, 0x07, 16,
       "Cache Speed                          :1A ns\nError Correction                     :None          \n"
       "System Cache                         :Unified    \nAssociativity                        :8-Way            \n"},
      {0x11, 1, 0x06, 17,
       "Cache Speed                          :1A ns\nError Correction                     :Single-bit ECC\n"
       "System Cache                         :Other      \nAssociativity                        :8-Way            \n"},
      {0x0B, 2, 0x0041, 11,
       "                       *Supported SRAM Type*\n"
       "Other Type         :YES\nUnknown Type       :NO\nNon-Burst Type     :NO\nBurst Type         :NO\n"
       "Pipeline Burst Type:NO\nSynchronous Type   :NO\nAsynchronous Type  :YES\n"},
      // Bits above the last name are not listed.
      {0x0D, 2, 0xFF82, 13,
       "                       *Current SRAM Type*\n"
       "Other Type         :NO\nUnknown Type       :YES\nNon-Burst Type     :NO\nBurst Type         :NO\n"
       "Pipeline Burst Type:NO\nSynchronous Type   :NO\nAsynchronous Type  :NO\n"},
      {0x13, 4, 0x00000040, 19, "Maximum Cache Size 2 : 0040 KB\nInstall Cache Size 2 : 80000010 KB\n"},
      {0x17, 4, 0x00000001, 23, "Maximum Cache Size 2 : 0040 KB\nInstall Cache Size 2 : 0001 KB\n"},
      {0x04, 1, 0x01, 6, kOffsetMessage},
      {0x04, 1, 0x01, 27, kOffsetMessage},
  };
  for (const FIELD_CASE &Case : Cases) {
    mSmbios.Boot();
    // Starts again from the full set of bytes, because group keys also print the neighbours of the
    // changed field and those must keep their known values.
    std::vector<UINT8> Formatted = CacheFormatted();
    PutField(Formatted, Case.Offset, Case.Width, Case.Value);
    EXPECT_EQ(FieldOf(SmbiosStructure(Formatted, {"L2 Cache"}), 3, 1, Case.Key), ViewHeader(7, 0) + Case.Line)
        << "key " << (int)Case.Key;
  }
}

TEST_F(ViewTest, CacheFieldGates) {
  // The keys are valid, so a version that is too low gives the header alone and not the offset
  // message. Keys 19 and 23 are still closed at 3.0, keys 15 and 18 are closed at 2.0 and 15 opens
  // at 2.1. The designation at key 4 is already shown at 2.0.
  const KEY_CASE Cases[] = {
      {3, 0, 19, ""}, {3, 0, 23, ""}, {2, 0, 15, ""}, {2, 0, 18, ""},
      {2, 1, 15, "Cache Speed                          :1A ns\nError Correction                     :Single-bit ECC\n"
                 "System Cache                         :Unified    \nAssociativity                        :8-Way            \n"},
      {2, 0, 4, "Socket Designation                   :L2 Cache\n"},
  };
  for (const KEY_CASE &Case : Cases) {
    mSmbios.Boot();
    EXPECT_EQ(FieldOf(CacheStructure(), Case.Major, Case.Minor, Case.Key), ViewHeader(7, 0) + Case.Body)
        << "key " << (int)Case.Key;
  }
}

}  // namespace
