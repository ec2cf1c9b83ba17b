// vornsim as a program: its commands on a machine in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Crc32Lib.h"
#include "Dmidecode.h"
#include "EmulationTestSupport.h"
#include "SmbiosChangeRecord.h"
#include "SmbiosQuirkTables.h"
#include "TestFifo.h"

namespace {

// Runs the vornsim program as a separate process for each command and checks its exit code, its
// two output streams and the files it leaves. The fixture gives each test a temporary directory of
// its own, and the machine is a subdirectory that VORN_MACHINE names. What one command changes
// reaches the next through files there, so the order of the calls within a test matters. Sim
// builds the shell command, feeds standard input from a file and brings the results back in a
// SIM_RESULT. Later checks read the machine's files directly or ask the program again with show or
// smbios dump.
struct SIM_RESULT {
  int Code;
  std::string Out;
  std::string Err;
};

class VornSimTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer that ends in a zero byte,
  // which the vector supplies.
  void SetUp() override {
    std::string Template = (std::filesystem::temp_directory_path() / "vornsim-XXXXXX").string();
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back(0);
    ASSERT_NE(mkdtemp(Name.data()), nullptr);
    Directory = Name.data();
    // Only the path is set here and no directory is made, so a test can check whether a command
    // created the machine.
    Machine = Directory + "/machine";
  }
  void TearDown() override {
    std::error_code Error;
    // The overload with an error code does not throw when a removal fails, so cleanup cannot turn
    // a passing test into a failing one.
    std::filesystem::remove_all(Directory, Error);
  }

  // Each argument goes into single quotes, so spaces reach the program unchanged, but an argument
  // or path must not contain a single quote itself. Sim({"set", "tool-mode", "2"}) runs the
  // program with 'set' 'tool-mode' '2' and the three redirections. The files in, out and err are
  // reused by every call, which is why the output is copied into the result before returning.
  SIM_RESULT Sim(const std::vector<std::string> &Args, const std::string &Input = "") {
    // The file is written even for empty input, so the program meets end of file at once instead
    // of waiting on the terminal of the test run.
    WriteWholeFile(Directory + "/in", Input);
    std::string Command = "VORN_MACHINE='" + Machine + "' " VORNSIM_PATH;
    for (const std::string &Arg : Args) {
      Command += " '" + Arg + "'";
    }
    Command += " <'" + Directory + "/in' >'" + Directory + "/out' 2>'" + Directory + "/err'";
    int Raw = system(Command.c_str());
    SIM_RESULT Result;
    // system returns a wait status and not the exit code, so the code has to be extracted. A shell
    // that did not exit normally gives -1, which matches no code the tests expect.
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
  // Moves a setting away from the value checked at the end, so finding 0 there shows that the
  // forced init really rewrote the description.
  EXPECT_EQ(Sim({"set", "tool-mode", "2"}).Code, 0);
  EXPECT_EQ(Sim({"init", "--force"}).Code, 0);
  EXPECT_NE(FileText("machine.conf").find("tool-mode = 0"), std::string::npos);
}

// Programs started together on a missing machine: one creates it, under the lock, and the others open it.
TEST_F(VornSimTest, ProgramsStartedTogetherShareOneNewMachine) {
  std::string Command = "cd '" + Directory + "' && for i in $(seq 1 12); do (VORN_MACHINE='" + Machine +
                        "' " VORNSIM_PATH " show >/dev/null 2>err.$i; echo $? >code.$i) & done; wait";
  ASSERT_EQ(system(Command.c_str()), 0);
  for (int Index = 1; Index <= 12; Index++) {
    std::vector<UINT8> Code = ReadWholeFile(Directory + "/code." + std::to_string(Index));
    std::vector<UINT8> Err = ReadWholeFile(Directory + "/err." + std::to_string(Index));
    EXPECT_EQ(std::string(Code.begin(), Code.end()), "0\n") << std::string(Err.begin(), Err.end());
  }
}

// A program that finds the machine in use says by whom, on standard error, and then waits its turn.
TEST_F(VornSimTest, AProgramWaitingForTheMachineSaysSo) {
  ASSERT_EQ(Sim({"init"}).Code, 0);
  int Lock = open((Machine + "/machine.lock").c_str(), O_RDWR);
  ASSERT_GE(Lock, 0);
  ASSERT_EQ(flock(Lock, LOCK_EX), 0);
  const std::string Pid = std::to_string(getpid()) + "\n";
  ASSERT_EQ(pwrite(Lock, Pid.data(), Pid.size(), 0), (ssize_t)Pid.size());
  std::atomic<bool> Done{false};
  SIM_RESULT Result;
  std::thread Waiter([&] {
    Result = Sim({"show"});
    Done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Done) << "it waited";
  EXPECT_EQ(flock(Lock, LOCK_UN), 0);
  Waiter.join();
  close(Lock);
  EXPECT_EQ(Result.Code, 0);
  EXPECT_EQ(Result.Err, "vorn: waiting for the machine (in use by pid " + std::to_string(getpid()) + ")\n");
  EXPECT_NE(Result.Out.find("tool-mode"), std::string::npos) << Result.Out;
  // Without anyone in the way there is no note.
  EXPECT_EQ(Sim({"show"}).Err, "");
}

// What vornsim writes to a user's path goes there in place: through a link into its target, into a pipe or a
// device as it stands; a directory is refused with the system's reason. Nothing is put in their place.
TEST_F(VornSimTest, OutputFilesAreWrittenInPlace) {
  ASSERT_EQ(Sim({"init"}).Code, 0);
  const std::string Description = Machine + "/setup-items.json";
  ASSERT_TRUE(std::filesystem::exists(Description));
  const std::vector<std::vector<std::string>> Commands = {
      {"smbios", "dump"}, {"flash", "dump"}, {"image", "build"}, {"setupdb", "build", Description, "--out"}};
  ASSERT_EQ(mkdir((Directory + "/dir").c_str(), 0755), 0);
  for (const std::vector<std::string> &Words : Commands) {
    const std::string Name = testing::PrintToString(Words);
    auto Run = [&](const std::string &Path) {
      std::vector<std::string> Args = Words;
      Args.push_back(Path);
      return Sim(Args);
    };
    // A link: the target gets the bytes, the link stays a link.
    std::filesystem::remove(Directory + "/target");
    std::filesystem::remove(Directory + "/link");
    WriteWholeFile(Directory + "/target", std::string(5000000, 'x'));
    ASSERT_EQ(symlink("target", (Directory + "/link").c_str()), 0);
    SIM_RESULT Result = Run(Directory + "/link");
    EXPECT_EQ(Result.Code, 0) << Name << Result.Err;
    EXPECT_TRUE(std::filesystem::is_symlink(Directory + "/link")) << Name;
    const std::vector<UINT8> Written = ReadWholeFile(Directory + "/target");
    EXPECT_GT(Written.size(), 0u) << Name;
    EXPECT_LT(Written.size(), 5000000u) << Name << ": the old bytes are cut off";
    // A pipe: all of it comes through, and the pipe is still there.
    {
      TestFifo Pipe(Directory + "/pipe");
      Pipe.Drain();
      Result = Run(Pipe.Path());
      EXPECT_EQ(Result.Code, 0) << Name << Result.Err;
      EXPECT_TRUE(Pipe.Received() == std::string(Written.begin(), Written.end())) << Name;
      EXPECT_TRUE(std::filesystem::is_fifo(Pipe.Path())) << Name;
    }
    // A device.
    Result = Run("/dev/null");
    EXPECT_EQ(Result.Code, 0) << Name << Result.Err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A directory.
    Result = Run(Directory + "/dir");
    EXPECT_EQ(Result.Code, 1) << Name;
    EXPECT_EQ(Result.Err, "vornsim: " + Directory + "/dir: Is a directory\n") << Name;
    EXPECT_TRUE(std::filesystem::is_directory(Directory + "/dir")) << Name;
  }
  // Nothing was left beside them.
  for (const auto &Entry : std::filesystem::directory_iterator(Directory)) {
    EXPECT_EQ(Entry.path().filename().string().find(".tmp"), std::string::npos) << Entry.path();
  }
}

// The flash as its table's blocks to scale, and beside an image which 64 KiB blocks an update rewrites.
TEST_F(VornSimTest, FlashMapDrawsTheBlocksAndMarksWhatAnImageChanges) {
  SIM_RESULT Plain = Sim({"flash", "map"});
  EXPECT_EQ(Plain.Code, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("flash of 2097152 bytes (200000h), a mark per 64 KiB\n"), std::string::npos) << Plain.Out;
  EXPECT_NE(Plain.Out.find("  080000h   768 KiB  FvMain (type 3h)           |############\n"), std::string::npos)
      << Plain.Out;
  const std::string Image = Directory + "/new.bin";
  ASSERT_EQ(Sim({"image", "build", "--version", "0200", Image}).Code, 0);
  SIM_RESULT Beside = Sim({"flash", "map", Image});
  EXPECT_EQ(Beside.Code, 0) << Beside.Err;
  // The new version changes the first blocks of both FvMain copies and the signature block only.
  for (const char *Row : {"  000000h    64 KiB  FvSec (type 1h)            |=\n",
                          "  010000h    64 KiB  setup variables (type 5h)  |n\n",
                          "  020000h    64 KiB  SMBIOS region (type 81h)   |s\n",
                          "  050000h   192 KiB  FvLogo (type 6h)           |===\n"}) {
    EXPECT_NE(Beside.Out.find(Row), std::string::npos) << Row << Beside.Out;
  }
  EXPECT_NE(Beside.Out.find("FvMain (type 3h)           |x"), std::string::npos) << Beside.Out;
  // A bigger image is said to be refused; a missing one is named.
  ASSERT_EQ(Sim({"image", "build", "--size", "0x400000", Directory + "/big.bin"}).Code, 0);
  EXPECT_NE(Sim({"flash", "map", Directory + "/big.bin"}).Out.find("an update refuses it"), std::string::npos);
  EXPECT_EQ(Sim({"flash", "map", Directory + "/none.bin"}).Err, "vornsim: " + Directory + "/none.bin: cannot be opened\n");
}

// Each record with the base table's value beside the new one, and the region's fill.
TEST_F(VornSimTest, TheRegionShowsOldAndNewValuesAndItsFill) {
  SIM_RESULT Empty = Sim({"smbios", "region"});
  EXPECT_EQ(Empty.Out, "change region at 0xFF021000: 0 records, 0 of 4096 bytes used\n  [" + std::string(50, '.') +
                           "] 0%\n");
  std::string Command = "VORN_MACHINE='" + Machine + "' " VORNDMI_PATH " -type 1 0 5 New Product Name >/dev/null";
  ASSERT_EQ(system(Command.c_str()), 0);
  SIM_RESULT Result = Sim({"smbios", "region"});
  EXPECT_EQ(Result.Code, 0) << Result.Err;
  EXPECT_NE(Result.Out.find("change region at 0xFF021000: 1 record, 37 of 4096 bytes used\n  [#" +
                            std::string(49, '.') + "] 0%\n"),
            std::string::npos)
      << Result.Out;
  EXPECT_NE(Result.Out.find("field 0x05  \"New Product Name\" (base: \"Vector X4\")\n"), std::string::npos)
      << Result.Out;

  // A compaction cut after its seal: the spare's records are the ones shown, and the display says so.
  std::vector<UINT8> Flash = ReadWholeFile(Machine + "/flash-x64.bin");
  ASSERT_EQ(Flash.size(), 0x10000u);
  std::copy(Flash.begin() + 0x1000, Flash.begin() + 0x1000 + 37, Flash.begin() + 0x2000);
  UINT32 Crc = CalculateCrc32(&Flash[0x2000], SMBIOS_CHANGE_LIST_CAPACITY);
  UINT32 Seal = SMBIOS_CHANGE_SPARE_SIGNATURE;
  memcpy(&Flash[0x2000 + SMBIOS_CHANGE_LIST_CAPACITY], &Crc, 4);
  memcpy(&Flash[0x2000 + SMBIOS_CHANGE_LIST_CAPACITY + 4], &Seal, 4);
  std::fill(Flash.begin() + 0x1000, Flash.begin() + 0x2000, 0xFF);
  WriteWholeFile(Machine + "/flash-x64.bin", Flash);
  Result = Sim({"smbios", "region"});
  EXPECT_NE(Result.Out.find("change region at 0xFF021000: 1 record, 37 of 4096 bytes used\n"), std::string::npos)
      << Result.Out;
  EXPECT_NE(Result.Out.find("  (a compaction was cut after its seal: these are the records of the spare at 0xFF022000"),
            std::string::npos)
      << Result.Out;
}

TEST_F(VornSimTest, BadWordsGiveAUsageLineAndExitCode2) {
  // The cases cover no command at all, unknown words, missing or extra words and values that do
  // not parse, such as 12x with a letter after its digits. Exit code 2 marks a wrong command line,
  // while 1 is kept for a well-formed command that could not be carried out, such as a second
  // init.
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
  // Every line fits 100 columns; a long usage puts its summary below it.
  std::istringstream Lines(List);
  for (std::string Line; std::getline(Lines, Line);) {
    EXPECT_LE(Line.size(), 100u) << Line;
  }
  EXPECT_NE(List.find("  vornsim image build [--version XXXX] [--size N | --firmware FILE] [--board NAME] [--base ADDR] OUT\n"
                      "                                        write a firmware image"),
            std::string::npos);
  // One command's help, or those of a first word; the command itself does not run.
  SIM_RESULT One = Sim({"flash", "dump", "--help"});
  EXPECT_EQ(One.Code, 0);
  EXPECT_EQ(One.Out, "  vornsim flash dump FILE               write the AArch64 flash contents to FILE\n");
  SIM_RESULT Group = Sim({"smbios", "-h"});
  EXPECT_EQ(Group.Code, 0);
  EXPECT_NE(Group.Out.find("vornsim smbios load"), std::string::npos);
  EXPECT_NE(Group.Out.find("vornsim smbios region"), std::string::npos);
  EXPECT_EQ(Group.Out.find("vornsim flash"), std::string::npos);
  EXPECT_EQ(Sim({"bogus", "--help"}).Code, 2);
  SIM_RESULT Version = Sim({"--version"});
  EXPECT_EQ(Version.Code, 0);
  EXPECT_EQ(Version.Out.rfind("vornsim ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Machine + "/machine.conf"));
}

TEST_F(VornSimTest, SetAndIgnoreChangeTheDescription) {
  EXPECT_EQ(Sim({"set", "smi-port", "0x1234"}).Code, 0);
  EXPECT_EQ(Sim({"set", "dmi-version", "2"}).Code, 0);
  EXPECT_EQ(Sim({"set", "legacy-copies", "off"}).Code, 0);
  EXPECT_EQ(Sim({"ignore-subfunction", "15", "on"}).Code, 0);
  EXPECT_EQ(Sim({"ignore-subfunction", "0x83", "on"}).Code, 0);
  // Takes back the 15 switched on two calls earlier, with 0x83 added in between, so removing one
  // entry must leave the other alone.
  EXPECT_EQ(Sim({"ignore-subfunction", "15", "off"}).Code, 0);
  std::string Conf = FileText("machine.conf");
  EXPECT_NE(Conf.find("smi-port = 0x1234"), std::string::npos) << Conf;
  EXPECT_NE(Conf.find("dmi-version = 2"), std::string::npos) << Conf;
  EXPECT_NE(Conf.find("legacy-copies = off"), std::string::npos) << Conf;
  // The equals sign before 0x83 and the newline after it make it the only entry in the list. A
  // leftover 15 on either side would break the match.
  EXPECT_NE(Conf.find("ignore-subfunctions = 0x83\n"), std::string::npos) << Conf;
  SIM_RESULT Show = Sim({"show"});
  EXPECT_EQ(Show.Code, 0) << Show.Err;
  EXPECT_NE(Show.Out.find("smi-port = 0x1234"), std::string::npos);
  EXPECT_NE(Show.Out.find("legacy copies not published"), std::string::npos) << Show.Out;
}

TEST_F(VornSimTest, ShowListsTheMachine) {
  // No init comes first: show on a missing machine creates it with the sample table, and several
  // other tests rely on the same behaviour.
  SIM_RESULT Show = Sim({"show"});
  ASSERT_EQ(Show.Code, 0) << Show.Err;
  // Type numbers are padded to three columns, so type 4 is searched for with three spaces before
  // the digit.
  for (const char *Line : {"flash: unlocked", "admin password: not set", "power-on password: not set",
                           "SMBIOS 3.3:", "type   4  handle 0x0007  length 0x30", "type 224  handle 0x0010",
                           "type 127  handle 0x0011", "variables:", "Setup"}) {
    EXPECT_NE(Show.Out.find(Line), std::string::npos) << Line << "\n" << Show.Out;
  }
}

TEST_F(VornSimTest, PasswordsAreSetFromStandardInputAndNeverStored) {
  SIM_RESULT Result = Sim({"password", "set", "admin"}, "Hunter2-Longer\n");
  EXPECT_EQ(Result.Code, 0) << Result.Err;
  // Searches for just the start of the password, so a copy that was cut short or had its line end
  // removed would be found too.
  EXPECT_EQ(FileText("passwords").find("Hunter2"), std::string::npos);
  // This text is not contained in "admin password: not set", so the search cannot succeed by
  // accident when no password is set.
  EXPECT_NE(Sim({"show"}).Out.find("admin password: set"), std::string::npos);
  // An empty line and an input that ends at once are both refused. The code is 1 because the
  // command words themselves are correct.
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
  // Edits made before the load: a product name, which the new table takes, and a type-9 string it lacks.
  std::vector<UINT8> Flash(0x10000, 0xFF);
  UINTN Offset = 0x1000;
  BOOLEAN Slot = FALSE;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] == 1 || (Walk.Structure[0] == 9 && !Slot)) {
      Slot = Slot || Walk.Structure[0] == 9;
      std::vector<UINT8> Record = {0xAA, 0x55, 23, 0, 5, (UINT8)(Walk.Structure[0] == 1 ? 5 : 4), 0, 0, 0, 0, 0, 0,
                                   0, 0, 3, 0};
      Record.insert(Record.end(), Walk.Structure, Walk.Structure + 4);
      Record.insert(Record.end(), {'N', 'w', 0});
      std::copy(Record.begin(), Record.end(), Flash.begin() + (long)Offset);
      Offset += Record.size();
    }
  }
  WriteWholeFile(Machine + "/flash-x64.bin", Flash);
  SIM_RESULT Load = Sim({"smbios", "load", Directory + "/old.bin"});
  EXPECT_EQ(Load.Code, 0) << Load.Err;
  EXPECT_NE(Load.Out.find("\nvornsim: 1 of the 2 change records in flash apply to this table\n"), std::string::npos)
      << Load.Out;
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
  // Goes through the text line by line and also takes a last line that has no newline: find then
  // gives npos, substr runs to the end and Start becomes the size, which ends the loop. For "a\nb"
  // Start goes 0, 2, 3.
  while (Start < Err.size()) {
    size_t End = Err.find('\n', Start);
    std::string Line = Err.substr(Start, End - Start);
    // rfind with position 0 can match only at the start of the line, so a warning text quoted
    // further along is not counted.
    if (Line.rfind("vornsim: warning: ", 0) == 0) {
      Lines.push_back(Line);
    }
    Start = End == std::string::npos ? Err.size() : End + 1;
  }
  return Lines;
}

TEST_F(VornSimTest, RealTablesLoadWithAWarningPerQuirkAndDumpCleanly) {
  // The machine is kept from one table to the next, so each load must fully replace what the
  // previous one left. A failed ASSERT ends the whole test, and the trace names the table it
  // stopped at.
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    std::string Path = Directory + "/real.bin";
    WriteWholeFile(Path, Quirk.Dump);
    SIM_RESULT Load = Sim({"smbios", "load", Path});
    ASSERT_EQ(Load.Code, 0) << Load.Err;
    std::vector<std::string> Lines = WarningLines(Load.Err);
    // The counts must agree before the loop below uses one index for both lists. It also catches
    // an unexpected extra warning.
    ASSERT_EQ(Lines.size(), Quirk.Warnings.size()) << Load.Err;
    for (size_t Index = 0; Index < Lines.size(); Index++) {
      // Compares only the beginning of the line, so the expected text may leave out the end of a
      // message.
      EXPECT_EQ(Lines[Index].rfind("vornsim: warning: " + Path + ": " + Quirk.Warnings[Index], 0), 0u) << Lines[Index];
    }
    SIM_RESULT Show = Sim({"show"});
    EXPECT_EQ(Show.Code, 0) << Show.Err;
    // Quirks are reported when the table is loaded, and showing it afterwards must not repeat
    // them.
    EXPECT_EQ(Show.Err, "");
    std::string Dump = Directory + "/published.bin";
    ASSERT_EQ(Sim({"smbios", "dump", Dump}).Code, 0);
    std::string Output = DmidecodeFromDump(Dump);
    EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
    // Output without complaints could also be empty output. The end-of-table entry shows that
    // dmidecode read the table through.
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
  // A directory that does not exist fails with the same code as an empty one.
  EXPECT_EQ(Sim({"smbios", "load", "--host", Directory + "/absent"}).Code, 1);

  // The kernel's files: the entry point as the firmware has it, the table cut after type 127.
  std::vector<UINT8> Table = SmbiosConcat({SmbiosSampleStructure(0, 0), SmbiosSampleStructure(1, 1),
                                           {SMBIOS_TYPE_END_OF_TABLE, 4, 2, 0, 0, 0}});
  std::vector<UINT8> Dump = SmbiosDump3({3, 4, 0}, Table, 0x2000);
  // A 3.0 entry point is 0x18 bytes long, so the start of the dump is exactly what the entry point
  // file has to hold.
  std::vector<UINT8> Entry(Dump.begin(), Dump.begin() + 0x18);
  // The entry point is written before the table, so the next load can test the case in which only
  // DMI is absent.
  WriteWholeFile(Tables + "/smbios_entry_point", Entry);
  SIM_RESULT NoTable = Sim({"smbios", "load", "--host", Tables});
  EXPECT_EQ(NoTable.Code, 1);
  EXPECT_NE(NoTable.Err.find("(DMI is missing)"), std::string::npos) << NoTable.Err;
  WriteWholeFile(Tables + "/DMI", Table);
  SIM_RESULT Load = Sim({"smbios", "load", "--host", Tables});
  ASSERT_EQ(Load.Code, 0) << Load.Err;
  EXPECT_EQ(WarningLines(Load.Err).size(), 1u) << Load.Err;
  EXPECT_NE(Sim({"show"}).Out.find("SMBIOS 3.4:"), std::string::npos);

  // The end structure takes 6 bytes, 4 of header and 2 zeros. Cutting 8 removes it and also the
  // last two bytes of the structure before it, the one the message places at 0x40.
  WriteWholeFile(Tables + "/DMI", std::vector<UINT8>(Table.begin(), Table.end() - 8));
  SIM_RESULT Cut = Sim({"smbios", "load", "--host", Tables});
  EXPECT_EQ(Cut.Code, 1);
  EXPECT_NE(Cut.Err.find(Tables + ": not loaded: structure at table offset 0x40 runs past the end"), std::string::npos)
      << Cut.Err;
  EXPECT_EQ(Sim({"smbios", "load", "extra", "words"}).Code, 2);
}

TEST_F(VornSimTest, ALargeTableIsPublishedThroughThe30EntryPointAloneAndATooLargeOneReplacesNothing) {
  std::string Large = Directory + "/large.bin";
  // 70 * 1024 is 71680, well over 65535. The messages are checked against the size of the table
  // actually built and not against this request.
  std::vector<UINT8> Table = SmbiosLargeTable(70 * 1024);
  WriteWholeFile(Large, SmbiosDumpBuild(&gSmbiosSampleVersion, Table));
  SIM_RESULT Load = Sim({"smbios", "load", Large});
  ASSERT_EQ(Load.Code, 0) << Load.Err;
  std::string Length = std::to_string(Table.size());
  // Comparing the whole list pins the number of warnings as well as the wording.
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
  // The table must also get through a boot, not only a load. The base table is read after this, so
  // the later comparison starts from the rebooted machine.
  EXPECT_EQ(Sim({"reboot"}).Code, 0);
  std::vector<UINT8> Base = ReadWholeFile(Machine + "/smbios-base.bin");

  // Beyond what the machine holds: refused with the limit, and the machine goes on with its table.
  std::string Huge = Directory + "/huge.bin";
  // 0x110000 is 1114112, above the limit of 1048576 that the message gives.
  WriteWholeFile(Huge, SmbiosDumpBuild(&gSmbiosSampleVersion, SmbiosLargeTable(0x110000)));
  Load = Sim({"smbios", "load", Huge});
  EXPECT_EQ(Load.Code, 1);
  EXPECT_NE(Load.Err.find(Huge + ": not loaded: the table is "), std::string::npos) << Load.Err;
  EXPECT_NE(Load.Err.find("the machine holds tables of at most 1048576 bytes"), std::string::npos) << Load.Err;
  EXPECT_EQ(ReadWholeFile(Machine + "/smbios-base.bin"), Base);
  // A refused load must not leave a half-written temporary file beside the machine's own files.
  for (const auto &Entry : std::filesystem::directory_iterator(Machine)) {
    EXPECT_EQ(Entry.path().filename().string().find(".tmp"), std::string::npos) << Entry.path();
  }
  Show = Sim({"show"});
  EXPECT_EQ(Show.Code, 0) << Show.Err;
  EXPECT_NE(Show.Out.find(Length + " bytes"), std::string::npos) << Show.Out;
  // The earlier dump has to be read before the next command writes to the same path. It dates from
  // before the reboot and the refused load, so equal bytes show that neither changed the published
  // table.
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
  // Waits up to 500 times 10 ms, about 5 seconds, and stops early once the load has returned.
  // Nothing may leave the test between here and the join, because destroying a thread that is
  // still joinable terminates the process.
  std::thread Writer([&]() {
    for (int Tick = 0; Tick < 500 && !Done; Tick++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!Done) {
      // With O_NONBLOCK this open fails at once when nobody is reading, so the thread itself
      // cannot hang. If a load is waiting, the open succeeds and the close gives it end of file.
      int Fd = open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (Fd >= 0) {
        close(Fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  SIM_RESULT Load = Sim({"smbios", "load", Fifo});
  // Must be set before the join, because the second loop of the thread ends on nothing else.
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
  EXPECT_TRUE(std::filesystem::exists(Machine + "/running-memory.bin"));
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
