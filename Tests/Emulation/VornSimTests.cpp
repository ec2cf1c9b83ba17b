// vornsim as a program: its commands on a machine in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>

#include "Dmidecode.h"
#include "EmulationTestSupport.h"
#include "SmbiosQuirkTables.h"

namespace {

struct SIM_RESULT {
  int Code;
  std::string Out;
  std::string Err;
};

class VornSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Template = (std::filesystem::temp_directory_path() / "vornsim-XXXXXX").string();
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back(0);
    ASSERT_NE(mkdtemp(Name.data()), nullptr);
    Directory = Name.data();
    Machine = Directory + "/machine";
  }
  void TearDown() override {
    std::error_code Error;
    std::filesystem::remove_all(Directory, Error);
  }

  SIM_RESULT Sim(const std::vector<std::string> &Args, const std::string &Input = "") {
    WriteWholeFile(Directory + "/in", Input);
    std::string Command = "VORN_MACHINE='" + Machine + "' " VORNSIM_PATH;
    for (const std::string &Arg : Args) {
      Command += " '" + Arg + "'";
    }
    Command += " <'" + Directory + "/in' >'" + Directory + "/out' 2>'" + Directory + "/err'";
    int Raw = system(Command.c_str());
    SIM_RESULT Result;
    Result.Code = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    std::vector<UINT8> Out = ReadWholeFile(Directory + "/out");
    std::vector<UINT8> Err = ReadWholeFile(Directory + "/err");
    Result.Out.assign(Out.begin(), Out.end());
    Result.Err.assign(Err.begin(), Err.end());
    return Result;
  }

  std::string FileText(const char *Name) {
    std::vector<UINT8> Bytes = ReadWholeFile(Machine + "/" + Name);
    return std::string(Bytes.begin(), Bytes.end());
  }

  std::string Directory;
  std::string Machine;
};

TEST_F(VornSimTest, InitCreatesTheSampleAndRefusesToOverwriteIt) {
  SIM_RESULT Result = Sim({"init"});
  EXPECT_EQ(Result.Code, 0) << Result.Err;
  EXPECT_TRUE(std::filesystem::exists(Machine + "/smbios-base.bin"));
  Result = Sim({"init"});
  EXPECT_EQ(Result.Code, 1);
  EXPECT_NE(Result.Err.find("already exists"), std::string::npos) << Result.Err;
  EXPECT_EQ(Sim({"set", "tool-mode", "2"}).Code, 0);
  EXPECT_EQ(Sim({"init", "--force"}).Code, 0);
  EXPECT_NE(FileText("machine.conf").find("tool-mode = 0"), std::string::npos);
}

TEST_F(VornSimTest, BadWordsGiveAUsageLineAndExitCode2) {
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {"bogus"},
      {"init", "--fast"},
      {"show", "extra"},
      {"set", "tool-mode", "16"},
      {"set", "smi-port", "12x"},
      {"set", "legacy-copies", "yes"},
      {"set", "colour", "red"},
      {"ignore-subfunction", "zz", "on"},
      {"ignore-subfunction", "15", "maybe"},
      {"password", "set", "root"},
      {"smbios", "load"},
  };
  for (const auto &Args : Cases) {
    SIM_RESULT Result = Sim(Args);
    EXPECT_EQ(Result.Code, 2) << testing::PrintToString(Args);
    EXPECT_NE(Result.Err.find("usage: vornsim"), std::string::npos) << Result.Err;
  }
  // None of them made a machine.
  EXPECT_FALSE(std::filesystem::exists(Machine + "/machine.conf"));
}

TEST_F(VornSimTest, HelpWordsAllPrintTheCommandList) {
  const std::string List = Sim({"help"}).Out;
  EXPECT_NE(List.find("vornsim smbios load FILE"), std::string::npos) << List;
  for (const char *Word : {"help", "--help", "-h"}) {
    SIM_RESULT Result = Sim({Word});
    EXPECT_EQ(Result.Code, 0) << Word;
    EXPECT_EQ(Result.Out, List) << Word;
    EXPECT_EQ(Result.Err, "") << Word;
  }
  for (const char *Word : {"--helpx", "-H", "--"}) {
    EXPECT_NE(Sim({Word}).Err.find("unknown command"), std::string::npos) << Word;
  }
  EXPECT_FALSE(std::filesystem::exists(Machine + "/machine.conf"));
}

TEST_F(VornSimTest, SetAndIgnoreChangeTheDescription) {
  EXPECT_EQ(Sim({"set", "smi-port", "0x1234"}).Code, 0);
  EXPECT_EQ(Sim({"set", "dmi-version", "2"}).Code, 0);
  EXPECT_EQ(Sim({"set", "legacy-copies", "off"}).Code, 0);
  EXPECT_EQ(Sim({"ignore-subfunction", "15", "on"}).Code, 0);
  EXPECT_EQ(Sim({"ignore-subfunction", "0x83", "on"}).Code, 0);
  EXPECT_EQ(Sim({"ignore-subfunction", "15", "off"}).Code, 0);
  std::string Conf = FileText("machine.conf");
  EXPECT_NE(Conf.find("smi-port = 0x1234"), std::string::npos) << Conf;
  EXPECT_NE(Conf.find("dmi-version = 2"), std::string::npos) << Conf;
  EXPECT_NE(Conf.find("legacy-copies = off"), std::string::npos) << Conf;
  EXPECT_NE(Conf.find("ignore-subfunctions = 0x83\n"), std::string::npos) << Conf;
  SIM_RESULT Show = Sim({"show"});
  EXPECT_EQ(Show.Code, 0) << Show.Err;
  EXPECT_NE(Show.Out.find("smi-port = 0x1234"), std::string::npos);
  EXPECT_NE(Show.Out.find("legacy copies not published"), std::string::npos) << Show.Out;
}

TEST_F(VornSimTest, ShowListsTheMachine) {
  SIM_RESULT Show = Sim({"show"});
  ASSERT_EQ(Show.Code, 0) << Show.Err;
  for (const char *Line : {"flash: unlocked", "admin password: not set", "power-on password: not set",
                           "SMBIOS 3.3:", "type   4  handle 0x0007  length 0x30", "type 224  handle 0x0010",
                           "type 127  handle 0x0011", "variables:", "Setup"}) {
    EXPECT_NE(Show.Out.find(Line), std::string::npos) << Line << "\n" << Show.Out;
  }
}

TEST_F(VornSimTest, PasswordsAreSetFromStandardInputAndNeverStored) {
  SIM_RESULT Result = Sim({"password", "set", "admin"}, "Hunter2-Longer\n");
  EXPECT_EQ(Result.Code, 0) << Result.Err;
  EXPECT_EQ(FileText("passwords").find("Hunter2"), std::string::npos);
  EXPECT_NE(Sim({"show"}).Out.find("admin password: set"), std::string::npos);
  EXPECT_EQ(Sim({"password", "set", "poweron"}, "\n").Code, 1);
  EXPECT_EQ(Sim({"password", "set", "poweron"}, "").Code, 1);
  EXPECT_EQ(Sim({"password", "clear", "admin"}).Code, 0);
  EXPECT_NE(Sim({"show"}).Out.find("admin password: not set"), std::string::npos);
}

TEST_F(VornSimTest, SmbiosDumpAndLoadRoundTrip) {
  std::string Dump = Directory + "/table.bin";
  ASSERT_EQ(Sim({"smbios", "dump", Dump}).Code, 0);
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  ASSERT_TRUE(SmbiosDumpParse(ReadWholeFile(Dump), &Table, &Version, &Error)) << Error;
  EXPECT_EQ(Version.MajorVersion, 3);

  // A 2.x table without the firmware's record loads, gains one, and becomes what the machine shows.
  std::vector<UINT8> Base = SmbiosSampleTable();
  std::vector<UINT8> Stripped;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Base.data(), Base.size());
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] != 0xE0 && Walk.Structure[0] != 9) {
      Stripped.insert(Stripped.end(), Walk.Structure, Walk.Structure + Walk.Size);
    }
  }
  SMBIOS_TABLE_VERSION Old = {2, 8, 0};
  WriteWholeFile(Directory + "/old.bin", SmbiosDumpBuild(&Old, Stripped));
  SIM_RESULT Load = Sim({"smbios", "load", Directory + "/old.bin"});
  EXPECT_EQ(Load.Code, 0) << Load.Err;
  SIM_RESULT Show = Sim({"show"});
  EXPECT_NE(Show.Out.find("SMBIOS 2.8:"), std::string::npos) << Show.Out;
  EXPECT_EQ(Show.Out.find("type   9"), std::string::npos) << Show.Out;
  EXPECT_NE(Show.Out.find("type 224"), std::string::npos) << Show.Out;

  // A malformed file is refused and the base table stays as it was.
  std::vector<UINT8> Before = ReadWholeFile(Machine + "/smbios-base.bin");
  std::vector<UINT8> Bad = ReadWholeFile(Dump);
  Bad[0x20 + 1] = 2;
  WriteWholeFile(Directory + "/bad.bin", Bad);
  Load = Sim({"smbios", "load", Directory + "/bad.bin"});
  EXPECT_EQ(Load.Code, 1);
  EXPECT_NE(Load.Err.find("bad.bin: not loaded: structure at table offset 0x0: length below 4"), std::string::npos)
      << Load.Err;
  EXPECT_EQ(ReadWholeFile(Machine + "/smbios-base.bin"), Before);
  Load = Sim({"smbios", "load", Directory + "/absent.bin"});
  EXPECT_EQ(Load.Code, 1);
  EXPECT_NE(Load.Err.find("absent.bin: No such file or directory"), std::string::npos) << Load.Err;
}

// The warning lines of a run's standard error.
std::vector<std::string> WarningLines(const std::string &Err) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Err.size()) {
    size_t End = Err.find('\n', Start);
    std::string Line = Err.substr(Start, End - Start);
    if (Line.rfind("vornsim: warning: ", 0) == 0) {
      Lines.push_back(Line);
    }
    Start = End == std::string::npos ? Err.size() : End + 1;
  }
  return Lines;
}

TEST_F(VornSimTest, RealTablesLoadWithAWarningPerQuirkAndDumpCleanly) {
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    std::string Path = Directory + "/real.bin";
    WriteWholeFile(Path, Quirk.Dump);
    SIM_RESULT Load = Sim({"smbios", "load", Path});
    ASSERT_EQ(Load.Code, 0) << Load.Err;
    std::vector<std::string> Lines = WarningLines(Load.Err);
    ASSERT_EQ(Lines.size(), Quirk.Warnings.size()) << Load.Err;
    for (size_t Index = 0; Index < Lines.size(); Index++) {
      EXPECT_EQ(Lines[Index].rfind("vornsim: warning: " + Path + ": " + Quirk.Warnings[Index], 0), 0u) << Lines[Index];
    }
    SIM_RESULT Show = Sim({"show"});
    EXPECT_EQ(Show.Code, 0) << Show.Err;
    EXPECT_EQ(Show.Err, "");
    std::string Dump = Directory + "/published.bin";
    ASSERT_EQ(Sim({"smbios", "dump", Dump}).Code, 0);
    std::string Output = DmidecodeFromDump(Dump);
    EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
    EXPECT_NE(Output.find("End Of Table"), std::string::npos) << Output;
  }
}

TEST_F(VornSimTest, HostTablesComeFromTheSysfsFiles) {
  std::string Tables = Directory + "/tables";
  std::filesystem::create_directory(Tables);
  SIM_RESULT Missing = Sim({"smbios", "load", "--host", Tables});
  EXPECT_EQ(Missing.Code, 1);
  EXPECT_NE(Missing.Err.find("vornsim: no SMBIOS tables in " + Tables +
                             " (smbios_entry_point is missing): this Linux machine offers none"),
            std::string::npos)
      << Missing.Err;
  EXPECT_EQ(Sim({"smbios", "load", "--host", Directory + "/absent"}).Code, 1);

  // The kernel's files: the entry point as the firmware has it, the table cut after type 127.
  std::vector<UINT8> Table = SmbiosConcat({SmbiosSampleStructure(0, 0), SmbiosSampleStructure(1, 1),
                                           {SMBIOS_TYPE_END_OF_TABLE, 4, 2, 0, 0, 0}});
  std::vector<UINT8> Dump = SmbiosDump3({3, 4, 0}, Table, 0x2000);
  std::vector<UINT8> Entry(Dump.begin(), Dump.begin() + 0x18);
  WriteWholeFile(Tables + "/smbios_entry_point", Entry);
  SIM_RESULT NoTable = Sim({"smbios", "load", "--host", Tables});
  EXPECT_EQ(NoTable.Code, 1);
  EXPECT_NE(NoTable.Err.find("(DMI is missing)"), std::string::npos) << NoTable.Err;
  WriteWholeFile(Tables + "/DMI", Table);
  SIM_RESULT Load = Sim({"smbios", "load", "--host", Tables});
  ASSERT_EQ(Load.Code, 0) << Load.Err;
  EXPECT_EQ(WarningLines(Load.Err).size(), 1u) << Load.Err;
  EXPECT_NE(Sim({"show"}).Out.find("SMBIOS 3.4:"), std::string::npos);

  WriteWholeFile(Tables + "/DMI", std::vector<UINT8>(Table.begin(), Table.end() - 8));
  SIM_RESULT Cut = Sim({"smbios", "load", "--host", Tables});
  EXPECT_EQ(Cut.Code, 1);
  EXPECT_NE(Cut.Err.find(Tables + ": not loaded: structure at table offset 0x40 runs past the end"), std::string::npos)
      << Cut.Err;
  EXPECT_EQ(Sim({"smbios", "load", "extra", "words"}).Code, 2);
}

TEST_F(VornSimTest, ALargeTableIsPublishedThroughThe30EntryPointAloneAndATooLargeOneReplacesNothing) {
  std::string Large = Directory + "/large.bin";
  std::vector<UINT8> Table = SmbiosLargeTable(70 * 1024);
  WriteWholeFile(Large, SmbiosDumpBuild(&gSmbiosSampleVersion, Table));
  SIM_RESULT Load = Sim({"smbios", "load", Large});
  ASSERT_EQ(Load.Code, 0) << Load.Err;
  std::string Length = std::to_string(Table.size());
  EXPECT_EQ(WarningLines(Load.Err),
            (std::vector<std::string>{"vornsim: warning: " + Large + ": the table is " + Length +
                                      " bytes, more than the 65535 a 2.x entry point can describe: the machine "
                                      "publishes it through the 3.0 entry point alone"}));
  SIM_RESULT Show = Sim({"show"});
  EXPECT_NE(Show.Out.find("2.x entry point none (over 65535 bytes)"), std::string::npos) << Show.Out;
  EXPECT_NE(Show.Out.find(Length + " bytes"), std::string::npos) << Show.Out;
  std::string Dump = Directory + "/published.bin";
  ASSERT_EQ(Sim({"smbios", "dump", Dump}).Code, 0);
  std::string Output = DmidecodeFromDump(Dump);
  EXPECT_EQ(DmidecodeComplaint(Output), "") << Output.substr(0, 2000);
  EXPECT_NE(Output.find("SMBIOS 3.3.0 present."), std::string::npos);
  EXPECT_NE(Output.find("Handle 0x4000, DMI type 17"), std::string::npos);
  EXPECT_EQ(Sim({"reboot"}).Code, 0);
  std::vector<UINT8> Base = ReadWholeFile(Machine + "/smbios-base.bin");

  // Beyond what the machine holds: refused with the limit, and the machine goes on with its table.
  std::string Huge = Directory + "/huge.bin";
  WriteWholeFile(Huge, SmbiosDumpBuild(&gSmbiosSampleVersion, SmbiosLargeTable(0x110000)));
  Load = Sim({"smbios", "load", Huge});
  EXPECT_EQ(Load.Code, 1);
  EXPECT_NE(Load.Err.find(Huge + ": not loaded: the table is "), std::string::npos) << Load.Err;
  EXPECT_NE(Load.Err.find("the machine holds tables of at most 1048576 bytes"), std::string::npos) << Load.Err;
  EXPECT_EQ(ReadWholeFile(Machine + "/smbios-base.bin"), Base);
  for (const auto &Entry : std::filesystem::directory_iterator(Machine)) {
    EXPECT_EQ(Entry.path().filename().string().find(".tmp"), std::string::npos) << Entry.path();
  }
  Show = Sim({"show"});
  EXPECT_EQ(Show.Code, 0) << Show.Err;
  EXPECT_NE(Show.Out.find(Length + " bytes"), std::string::npos) << Show.Out;
  std::vector<UINT8> Before = ReadWholeFile(Dump);
  ASSERT_EQ(Sim({"smbios", "dump", Dump}).Code, 0);
  EXPECT_EQ(ReadWholeFile(Dump), Before);
}

TEST_F(VornSimTest, OnlyARegularFileIsLoaded) {
  std::string Fifo = Directory + "/fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // A load that waited for a writer would hang the test: after a while a writer comes and goes, so
  // that such a load ends, with another message.
  std::atomic<bool> Done(false);
  std::thread Writer([&]() {
    for (int Tick = 0; Tick < 500 && !Done; Tick++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!Done) {
      int Fd = open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (Fd >= 0) {
        close(Fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  SIM_RESULT Load = Sim({"smbios", "load", Fifo});
  Done = true;
  Writer.join();
  EXPECT_EQ(Load.Code, 1);
  EXPECT_NE(Load.Err.find("vornsim: " + Fifo + ": not a regular file (a FIFO)"), std::string::npos) << Load.Err;

  for (const std::pair<std::string, std::string> &Case :
       std::vector<std::pair<std::string, std::string>>{{Directory, "a directory"}, {"/dev/null", "a character device"}}) {
    Load = Sim({"smbios", "load", Case.first});
    EXPECT_EQ(Load.Code, 1);
    EXPECT_NE(Load.Err.find(Case.first + ": not a regular file (" + Case.second + ")"), std::string::npos) << Load.Err;
  }
  // Nothing was made of them: the machine still has its sample table.
  EXPECT_NE(Sim({"show"}).Out.find("type 224  handle 0x0010"), std::string::npos);
}

TEST_F(VornSimTest, RebootRebuildsFromTheBaseTable) {
  ASSERT_EQ(Sim({"show"}).Code, 0);
  EXPECT_TRUE(std::filesystem::exists(Machine + "/running-smbios.bin"));
  SIM_RESULT Result = Sim({"reboot"});
  EXPECT_EQ(Result.Code, 0) << Result.Err;
  EXPECT_NE(Sim({"help"}).Out.find("vornsim smbios load FILE"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(VornSimTest, EventLogCountsTheSlotsAsTheFlashToolFillsThem) {
  const std::string Dump = Directory + "/flash.bin";
  ASSERT_EQ(Sim({"flash", "dump", Dump}).Code, 0);
  std::vector<UINT8> Flash = ReadWholeFile(Dump);
  ASSERT_GE(Flash.size(), 0x40000u);
  // The type-15 area of the sample: a header, a slot programmed past its FFh type byte, then a record.
  const UINT8 Header[16] = {0, 0, 0, 0, 0, 0x60, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::fill(Flash.begin() + 0x30000, Flash.begin() + 0x40000, 0xFF);
  std::copy(Header, Header + 16, Flash.begin() + 0x30000);
  Flash[0x30010 + 5] = 0;
  const UINT8 Record[20] = {0x08, 0x94, 0xEA, 0x07, 1, 4, 10, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x16, 0};
  std::copy(Record, Record + 20, Flash.begin() + 0x30024);
  WriteWholeFile(Dump, Flash);
  ASSERT_EQ(Sim({"image", "install", Dump}).Code, 0);
  SIM_RESULT Log = Sim({"eventlog"});
  ASSERT_EQ(Log.Code, 0) << Log.Err;
  EXPECT_NE(Log.Out.find("event log area at 30000h"), std::string::npos) << Log.Out;
  EXPECT_NE(Log.Out.find("    1  type 08h  length 14h  2026-01-04 10:30:00\n"), std::string::npos) << Log.Out;
  EXPECT_NE(Log.Out.find("2 record(s)\n"), std::string::npos) << Log.Out;
}

}  // namespace
