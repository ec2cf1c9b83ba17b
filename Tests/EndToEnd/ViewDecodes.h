// The views through the tool on the simulated machine, and the two decodes they are compared in:
// the views' lines and dmidecode's.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Dmidecode.h"
#include "EndToEndTables.h"
#include "Guids.h"
#include "MachineFixture.h"
#include "ServicesLib.h"
#include "SmbiosTable.h"
#include "SmbiosView.h"
#include "VornDmi.h"

inline std::string Trim(const std::string &Text) {
  size_t First = Text.find_first_not_of(' ');
  size_t Last = Text.find_last_not_of(' ');
  return First == std::string::npos ? std::string() : Text.substr(First, Last - First + 1);
}

// The three lines every view of a structure starts with.
inline std::string Header(UINT8 Type, UINTN Number) {
  return "                          Type" + std::to_string(Type) +
         " message\n-------------------------------------------------------------------------\nNumber: " +
         std::to_string(Number) + "\n";
}

// Label and value of each line of one structure's view, split at the first colon; a line without one
// (the second bank of a module) continues the value before it.
typedef std::vector<std::pair<std::string, std::string>> VIEW_LINES;

// The blocks of a -viewall or -view output, one per structure.
inline std::vector<VIEW_LINES> ViewBlocks(const std::string &Output) {
  std::vector<VIEW_LINES> Blocks;
  size_t At = 0;
  while (At < Output.size()) {
    size_t End = Output.find('\n', At);
    std::string Line = Output.substr(At, End - At);
    At = End == std::string::npos ? Output.size() : End + 1;
    if (Line.rfind("Number: ", 0) == 0) {
      Blocks.emplace_back();
      continue;
    }
    // The next structure's title and dash line.
    if (Blocks.empty() || Line.rfind("---", 0) == 0 || Line.rfind("                          Type", 0) == 0) {
      continue;
    }
    size_t Colon = Line.find(':');
    if (Colon == std::string::npos) {
      if (!Blocks.back().empty()) {
        Blocks.back().back().second += "\n" + Line;
      }
      continue;
    }
    Blocks.back().emplace_back(Trim(Line.substr(0, Colon)), Trim(Line.substr(Colon + 1)));
  }
  return Blocks;
}

// The value of the first line labelled Label, or nullptr.
inline const std::string *FindLine(const VIEW_LINES &Lines, const std::string &Label) {
  for (const auto &Line : Lines) {
    if (Line.first == Label) {
      return &Line.second;
    }
  }
  return nullptr;
}

// One structure as dmidecode decodes it: its "Key: Value" lines and the items listed under a key.
struct DMI_RECORD {
  std::map<std::string, std::string> Values;
  std::map<std::string, std::vector<std::string>> Items;
};

// By handle.
inline std::map<UINT16, DMI_RECORD> DmiRecords(const std::string &Output) {
  std::map<UINT16, DMI_RECORD> Records;
  DMI_RECORD *Current = nullptr;
  std::string Key;
  size_t At = 0;
  while (At < Output.size()) {
    size_t End = Output.find('\n', At);
    std::string Line = Output.substr(At, End - At);
    At = End == std::string::npos ? Output.size() : End + 1;
    if (Line.rfind("Handle 0x", 0) == 0) {
      Current = &Records[(UINT16)strtoul(Line.c_str() + 7, nullptr, 16)];
    } else if (Current != nullptr && Line.rfind("\t\t", 0) == 0) {
      Current->Items[Key].push_back(Line.substr(2));
    } else if (Current != nullptr && Line.rfind("\t", 0) == 0) {
      size_t Colon = Line.find(':');
      Key = Line.substr(1, Colon - 1);
      Current->Values[Key] = Colon + 1 < Line.size() ? Trim(Line.substr(Colon + 1)) : std::string();
    }
  }
  return Records;
}

class ViewEndToEnd : public MachineFixture {
 protected:
  TOOL_RESULT Dmi(std::vector<std::string> Words) {
    Words.insert(Words.begin(), "VornDmi.efi");
    return ::RunTool(VornDmiMain, Words);
  }
  // Table becomes the machine's; the published 3.0 table afterwards.
  std::vector<UINT8> Load(const std::vector<UINT8> &Table, const SMBIOS_TABLE_VERSION &Version) {
    EXPECT_EQ(MachineStoreBaseTable(Table, &Version), EFI_SUCCESS);
    Reboot();
    return Table3();
  }
  std::string DmidecodeOf(const std::vector<UINT8> &Table, const SMBIOS_TABLE_VERSION &Version) {
    std::string Path = Directory + "/dump.bin";
    std::vector<UINT8> File = SmbiosDumpBuild(&Version, Table);
    FILE *Stream = fopen(Path.c_str(), "wb");
    EXPECT_NE(Stream, nullptr);
    fwrite(File.data(), 1, File.size(), Stream);
    fclose(Stream);
    return DmidecodeFromDump(Path);
  }
  // The full view and every key's field view of each structure of Types in Published, the machine's
  // table (the sanitizer build runs this too). A type without a view says so, in full and at every key.
  VOID ShowEveryKey(const std::vector<UINT8> &Published, const UINT8 *Types, UINTN TypeCount) {
    // One tool run leaves the SMBIOS protocol found; the views then run in this process.
    Dmi({"-view", "127", "0"});
    ServicesLibInit(nullptr, HostSystemTable());
    ASSERT_EQ(gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&mSmbiosProtocol), EFI_SUCCESS);
    mSmbiosVersionCode = 0;
    const std::string NotSupported = "This type not support or not exist\n";
    std::map<UINT8, UINT8> Numbers;
    for (const RAW &Raw : Structures(Published)) {
      if (std::find(Types, Types + TypeCount, Raw.Type) == Types + TypeCount) {
        continue;
      }
      SCOPED_TRACE("type " + std::to_string(Raw.Type));
      UINT8 Number = Numbers[Raw.Type]++;
      SMBIOS_STRUCTURE *Record = nullptr;
      ASSERT_EQ(FindStructure(Raw.Type, Number, &Record, nullptr), EFI_SUCCESS);
      ASSERT_EQ(Record->Handle, Raw.Handle);
      const VIEW_REGISTRY_ROW *Row = FindViewRow(Raw.Type);
      const BOOLEAN HasView = Row != nullptr && Row->View != nullptr;
      std::string Head = Header(Raw.Type, Number);
      std::string Output;
      HostConsoleCapture(&Output);
      ShowStructure(Raw.Type, Number, Record);
      if (Raw.Type == SMBIOS_TYPE_END_OF_TABLE) {
        EXPECT_EQ(Output.rfind("-------", 0), 0u) << Output;
      } else if (HasView) {
        EXPECT_EQ(Output.rfind(Head, 0), 0u) << Output;
      } else {
        EXPECT_EQ(Output, NotSupported);
      }
      // The type 10 field view has no Number line.
      std::string FieldHead = Raw.Type == 10 ? Head.substr(0, Head.find("Number: ")) : Head;
      for (UINTN Key = 0; Key <= 0xFF; Key++) {
        Output.clear();
        ShowStructureField(Raw.Type, Number, Record, (UINT8)Key);
        if (Raw.Type == SMBIOS_TYPE_END_OF_TABLE) {
          EXPECT_EQ(Output.rfind("-------", 0), 0u) << "key " << Key;
        } else if (Row != nullptr && Row->Field == ViewFieldLanguageMessage) {
          EXPECT_EQ(Output, "Type 13 shows the current language,not support offset\n");
        } else if (HasView && Row->Field != ViewFieldNone) {
          EXPECT_EQ(Output.rfind(FieldHead, 0), 0u) << "key " << Key << ": " << Output;
        } else {
          EXPECT_EQ(Output, NotSupported) << "key " << Key;
        }
      }
      HostConsoleCapture(nullptr);
    }
    mSmbiosProtocol = nullptr;
    mSmbiosVersionCode = 0;
  }
  // Every structure of Published, whatever its type, in full and at every key 0 to 255.
  VOID ShowEveryTypeAndKey(const std::vector<UINT8> &Published) {
    UINT8 Types[256];
    for (UINTN Type = 0; Type < 256; Type++) {
      Types[Type] = (UINT8)Type;
    }
    ShowEveryKey(Published, Types, 256);
  }
};
