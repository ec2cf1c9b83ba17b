// EFI_SHELL_PROTOCOL file operations on a temporary directory.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "HostFixture.h"
#include "MemoryLib.h"
#include "ShellLib.h"
#include "TestFifo.h"

namespace {

// Gives each test its own temporary directory. The base SetUp runs first because the shell is
// fetched from the machine it rebuilds, and TearDown removes the directory before the base class
// finishes.
class ShellFileTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char Template[] = "/tmp/vorn-host-shell-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    mDir = Template;
    mShell = HostShell();
  }
  void TearDown() override {
    // rm removes the links and pipes that tests leave here without following or opening them, and
    // -r takes the subdirectories along.
    std::string Command = "rm -rf '" + mDir + "'";
    EXPECT_EQ(system(Command.c_str()), 0);
    HostTest::TearDown();
  }
  std::u16string Name(const std::string &File) const { return HostUtf8ToUtf16(mDir + "/" + File); }
  // Reads through the host's own file stream, so a check does not lean on the protocol under test.
  // A missing file also comes back as an empty string, so an empty result alone does not prove
  // that the file exists.
  std::string Contents(const std::string &File) const {
    std::ifstream Stream(mDir + "/" + File, std::ios::binary);
    std::stringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
  }
  std::string mDir;
  EFI_SHELL_PROTOCOL *mShell = nullptr;
};

// These three combinations are the ones the tests open files with successfully. Writing without
// reading is refused, as ModesDecideWhatAHandleMayDo checks.
constexpr UINT64 READ = EFI_FILE_MODE_READ;
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 CREATE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

TEST_F(ShellFileTest, WriteReadSeekAndInfo) {
  SHELL_FILE_HANDLE File;
  std::u16string Path = Name("image.bin");
  EXPECT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ), EFI_NOT_FOUND);
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, CREATE), EFI_SUCCESS);
  char Data[] = "0123456789";
  UINTN Size = 10;
  ASSERT_EQ(mShell->WriteFile(File, &Size, Data), EFI_SUCCESS);
  EXPECT_EQ(Size, 10u);
  UINT64 Position = 0;
  EXPECT_EQ(mShell->GetFilePosition(File, &Position), EFI_SUCCESS);
  EXPECT_EQ(Position, 10u);
  ASSERT_EQ(mShell->SetFilePosition(File, 4), EFI_SUCCESS);
  // Zero-filled, so the six bytes read below are already terminated for the string comparison.
  char Read[16] = {};
  Size = sizeof(Read);
  ASSERT_EQ(mShell->ReadFile(File, &Size, Read), EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);  // a short read at the end of the file
  EXPECT_STREQ(Read, "456789");
  // ReadFile replaced Size with the count it read, so the capacity has to be set again before each
  // call. At the end of the file the call still succeeds and reports zero bytes.
  Size = sizeof(Read);
  EXPECT_EQ(mShell->ReadFile(File, &Size, Read), EFI_SUCCESS);
  EXPECT_EQ(Size, 0u);
  ASSERT_EQ(mShell->SetFilePosition(File, ~0ULL), EFI_SUCCESS);  // the end of the file
  Size = 2;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"AB"), EFI_SUCCESS);
  EXPECT_EQ(mShell->FlushFile(File), EFI_SUCCESS);
  UINT64 FileSize = 0;
  EXPECT_EQ(mShell->GetFileSize(File, &FileSize), EFI_SUCCESS);
  EXPECT_EQ(FileSize, 12u);

  EFI_FILE_INFO *Info = mShell->GetFileInfo(File);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->FileSize, 12u);
  EXPECT_EQ(std::u16string((const char16_t *)Info->FileName), u"image.bin");
  // The size counts the name with its terminator: ten units of two bytes, so 20 bytes on top of
  // the fixed part. The name is the last path component, without the directory.
  EXPECT_EQ(Info->Size, SIZE_OF_EFI_FILE_INFO + sizeof(u"image.bin"));
  EXPECT_EQ(Info->Attribute & EFI_FILE_DIRECTORY, 0u);
  EXPECT_GE(Info->ModificationTime.Year, 2024);
  EXPECT_EQ(Bs()->FreePool(Info), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Contents("image.bin"), "0123456789AB");
}

TEST_F(ShellFileTest, ModesDecideWhatAHandleMayDo) {
  std::u16string Path = Name("data.txt");
  { std::ofstream(mDir + "/data.txt") << "keep"; }
  SHELL_FILE_HANDLE File;
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ), EFI_SUCCESS);
  UINTN Size = 1;
  EXPECT_EQ(mShell->WriteFile(File, &Size, (VOID *)"x"), EFI_ACCESS_DENIED);
  // Size reports the bytes actually written, so a refused write must bring it down from 1 to 0.
  EXPECT_EQ(Size, 0u);
  // No CloseFile follows, since the handle is gone even when the deletion fails. The status is a
  // warning, which EFI_ERROR does not treat as an error.
  EXPECT_EQ(mShell->DeleteFile(File), EFI_WARN_DELETE_FAILURE);  // closes the handle, keeps the file
  EXPECT_EQ(Contents("data.txt"), "keep");

  // Opening for create keeps what is there; CreateFile starts the file afresh.
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, CREATE), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("data.txt"), "keep");
  ASSERT_EQ(mShell->CreateFile(Path.c_str(), 0, &File), EFI_SUCCESS);
  // Three bytes over a four-byte file: had CreateFile kept the old contents, the result would read
  // "newp".
  Size = 3;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"new"), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("data.txt"), "new");

  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ_WRITE), EFI_SUCCESS);
  EXPECT_EQ(mShell->DeleteFile(File), EFI_SUCCESS);
  EXPECT_NE(access((mDir + "/data.txt").c_str(), F_OK), 0);
  // The file has just been deleted, yet the answer is not EFI_NOT_FOUND: the mode is judged before
  // the file is looked for.
  EXPECT_EQ(mShell->OpenFileByName(Path.c_str(), &File, EFI_FILE_MODE_WRITE), EFI_INVALID_PARAMETER);
}

TEST_F(ShellFileTest, BadNamesAndHandlesAreRefused) {
  SHELL_FILE_HANDLE File;
  std::u16string Unpaired = Name("bad") + u'\xD800';
  // 5000 characters exceed the 4096-byte path limit of Linux.
  std::u16string TooLong = Name(std::string(5000, 'a'));
  EXPECT_EQ(mShell->OpenFileByName(Unpaired.c_str(), &File, CREATE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->OpenFileByName(TooLong.c_str(), &File, CREATE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->OpenFileByName(u"", &File, READ), EFI_INVALID_PARAMETER);
  // A null name is refused without adding an entry to the failure list; the other five refusals
  // here each add one, in call order.
  EXPECT_EQ(mShell->OpenFileByName(nullptr, &File, READ), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->CreateFile(Unpaired.c_str(), 0, &File), EFI_INVALID_PARAMETER);
  // Create mode makes the file but not the directories leading to it.
  std::u16string Missing = Name("no/such/dir/file");
  EXPECT_EQ(mShell->OpenFileByName(Missing.c_str(), &File, CREATE), EFI_NOT_FOUND);
  // The host keeps each name and reason for standard error; the tool itself says only "Open file failed".
  EXPECT_EQ(HostShellOpenFailures(), "vorn: cannot open " + mDir + "/bad\xEF\xBF\xBD: not a valid file name\n" +
                                         "vorn: cannot open " + mDir + "/" + std::string(5000, 'a') +
                                         ": not a valid file name\nvorn: cannot open : not a valid file name\n" +
                                         "vorn: cannot open " + mDir + "/bad\xEF\xBF\xBD: not a valid file name\n" +
                                         "vorn: cannot open " + mDir + "/no/such/dir/file: No such file or directory\n");

  // The address of an ordinary variable stands in for a handle, so each call has to recognise its
  // own handles before using what they point to.
  int NotAHandle = 0;
  UINTN Size = 1;
  char Byte;
  UINT64 Value;
  EXPECT_EQ(mShell->ReadFile(&NotAHandle, &Size, &Byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->WriteFile(&NotAHandle, &Size, &Byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->GetFileSize(&NotAHandle, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->GetFileInfo(&NotAHandle), nullptr);
  EXPECT_EQ(mShell->SetFilePosition(&NotAHandle, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->GetEnv(u"path"), nullptr);
  EXPECT_EQ(mShell->Execute(nullptr, nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
}

TEST_F(ShellFileTest, BackslashesSeparateDirectories) {
  ASSERT_EQ(mkdir((mDir + "/sub").c_str(), 0755), 0);
  // The directory part keeps its forward slashes, so one path mixes both separators.
  std::u16string Path = HostUtf8ToUtf16(mDir) + u"\\sub\\f.txt";
  SHELL_FILE_HANDLE File;
  ASSERT_EQ(mShell->CreateFile(Path.c_str(), 0, &File), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(access((mDir + "/sub/f.txt").c_str(), F_OK), 0);
  std::u16string Dir = Name("sub");
  // A directory may be opened for reading so that its information can be queried, but reading
  // bytes from it is unsupported and opening it for writing is denied.
  ASSERT_EQ(mShell->OpenFileByName(Dir.c_str(), &File, READ), EFI_SUCCESS);
  EFI_FILE_INFO *Info = mShell->GetFileInfo(File);
  ASSERT_NE(Info, nullptr);
  EXPECT_NE(Info->Attribute & EFI_FILE_DIRECTORY, 0u);
  Bs()->FreePool(Info);
  UINTN Size = 4;
  char Buffer[4];
  EXPECT_EQ(mShell->ReadFile(File, &Size, Buffer), EFI_UNSUPPORTED);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(mShell->OpenFileByName(Dir.c_str(), &File, READ_WRITE), EFI_ACCESS_DENIED);
}

TEST_F(ShellFileTest, SetFileInfoChangesTheSizeOnly) {
  { std::ofstream(mDir + "/out.cfg") << "old contents"; }
  std::u16string Path = Name("out.cfg");
  SHELL_FILE_HANDLE File;
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ), EFI_SUCCESS);
  EFI_FILE_INFO *Info = mShell->GetFileInfo(File);
  ASSERT_NE(Info, nullptr);
  Info->FileSize = 0;
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_ACCESS_DENIED);  // opened for reading
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, CREATE), EFI_SUCCESS);
  // The name in the structure has to match the open file: "Xut.cfg" would mean a rename. The first
  // letter is put back before the call that should cut the file to zero bytes.
  Info->FileName[0] = u'X';
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_UNSUPPORTED);  // no renaming
  Info->FileName[0] = u'o';
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_SUCCESS);
  EXPECT_EQ(Contents("out.cfg"), "");
  UINTN Size = 3;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"new"), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("out.cfg"), "new");
  // Info outlives the handles it was used with, so it is still valid here; the closed handle is
  // what gets refused.
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_INVALID_PARAMETER);
  Bs()->FreePool(Info);
}

// Every name of one file gets one device path (links and dots resolved), also before the file exists.
TEST_F(ShellFileTest, DevicePathsOfFileNames) {
  ASSERT_EQ(mkdir((mDir + "/sub").c_str(), 0755), 0);
  { std::ofstream(mDir + "/sub/a.cfg") << "x"; }
  ASSERT_EQ(symlink((mDir + "/sub").c_str(), (mDir + "/link").c_str()), 0);
  // Returns the text of the path's single file node, or "none" when the shell gives no path. It
  // checks the node layout on the way and copies the text out before freeing the path.
  auto PathOf = [this](const std::u16string &FileName) {
    EFI_DEVICE_PATH_PROTOCOL *Path = mShell->GetDevicePathFromFilePath(FileName.c_str());
    if (Path == nullptr) {
      return std::u16string(u"none");
    }
    const UINT8 *Node = (const UINT8 *)Path;
    EXPECT_EQ(Node[0], 0x04);
    EXPECT_EQ(Node[1], 0x04);
    // The length is stored low byte first and includes the four-byte header. A one-character name
    // would give 4 + (1 + 1) * 2 = 8, and the end node must start right there.
    UINTN Length = Node[2] | (Node[3] << 8);
    std::u16string Text((const char16_t *)(Node + 4));
    EXPECT_EQ(Length, 4 + (Text.size() + 1) * 2);
    EXPECT_EQ(Node[Length], 0x7F);
    EXPECT_EQ(Node[Length + 1], 0xFF);
    Bs()->FreePool(Path);
    return Text;
  };
  std::u16string Real = PathOf(Name("sub/a.cfg"));
  EXPECT_EQ(PathOf(Name("link/a.cfg")), Real);
  EXPECT_EQ(PathOf(Name("sub/../sub/./a.cfg")), Real);
  EXPECT_EQ(PathOf(HostUtf8ToUtf16(mDir) + u"\\link\\a.cfg"), Real);
  // Neither name exists yet, so the directory part has to be resolved on its own and the last
  // component added to it.
  EXPECT_EQ(PathOf(Name("link/new.cfg")), PathOf(Name("sub/new.cfg")));
  EXPECT_NE(PathOf(Name("sub/new.cfg")), Real);
  EXPECT_EQ(PathOf(Name("no/such/dir/file")), u"none");
}

// The whole of a file through ShellReadWholeFile, by name; the status, and the bytes on success.
EFI_STATUS ReadWhole(EFI_SHELL_PROTOCOL *Shell, const std::u16string &Path, UINTN MaxSize, std::string *Bytes) {
  SHELL_FILE_HANDLE File;
  EFI_STATUS Status = Shell->OpenFileByName(Path.c_str(), &File, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Data = nullptr;
  // A value other than zero, so the check after a failure proves that the size was cleared.
  UINTN Size = 99;
  Status = ShellReadWholeFile(File, MaxSize, &Data, &Size);
  // ShellReadWholeFile leaves the handle open whether it succeeds or fails, so closing it is up to
  // the caller.
  EXPECT_EQ(Shell->CloseFile(File), EFI_SUCCESS);
  if (EFI_ERROR(Status)) {
    EXPECT_EQ(Data, nullptr);
    EXPECT_EQ(Size, 0u);
  } else {
    // Even an empty file yields a buffer, which the caller has to free.
    EXPECT_NE(Data, nullptr);
    Bytes->assign((const char *)Data, Size);
    FreePool(Data);
  }
  return Status;
}

// A FIFO fed in small pieces by a writer that opens it late: the reader waits for it and reads to its end.
TEST_F(ShellFileTest, ReadWholeFileReadsPipesToTheirEndAndRefusesWhatItCannotHold) {
  std::string Big(10000, 'x');
  for (UINTN Index = 0; Index < Big.size(); Index++) {
    // A repeating alphabet instead of one letter, so a piece lost or out of order changes the
    // comparison.
    Big[Index] = (char)('a' + Index % 26);
  }
  { std::ofstream(mDir + "/empty"); }
  { std::ofstream(mDir + "/big") << Big; }
  ASSERT_EQ(mkdir((mDir + "/dir").c_str(), 0755), 0);
  std::string Bytes;
  EXPECT_EQ(ReadWhole(mShell, Name("empty"), 100, &Bytes), EFI_SUCCESS);
  EXPECT_EQ(Bytes, "");
  EXPECT_EQ(ReadWhole(mShell, Name("big"), Big.size(), &Bytes), EFI_SUCCESS);
  EXPECT_EQ(Bytes, Big);
  // The limit is inclusive: 10000 bytes pass with a limit of 10000, while 9999 refuses the whole
  // file and does not cut it short.
  EXPECT_EQ(ReadWhole(mShell, Name("big"), Big.size() - 1, &Bytes), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(ReadWhole(mShell, Name("dir"), 100, &Bytes), EFI_UNSUPPORTED);
  // A device that never ends is refused at the limit rather than read for ever.
  EXPECT_EQ(ReadWhole(mShell, u"/dev/zero", 50000, &Bytes), EFI_BAD_BUFFER_SIZE);

  // The same two limits as for the regular file, but a pipe cannot tell its size beforehand, so an
  // excess shows only while reading.
  for (UINTN MaxSize : {Big.size(), Big.size() - 1}) {
    SCOPED_TRACE(MaxSize);
    TestFifo Fifo(mDir + "/fifo");
    Fifo.Feed(Big);
    EXPECT_EQ(ReadWhole(mShell, Name("fifo"), MaxSize, &Bytes), MaxSize == Big.size() ? EFI_SUCCESS : EFI_BAD_BUFFER_SIZE);
    if (MaxSize == Big.size()) {
      EXPECT_EQ(Bytes, Big);
    }
  }
}

// One outcome per step, so that each tool can say which failed; what is written afterwards goes in place.
TEST_F(ShellFileTest, CreateEmptyFileCutsFilesAndWritesLinksAndPipesInPlace) {
  { std::ofstream(mDir + "/target") << "old contents"; }
  // The target is relative, so it is resolved from the link's own directory.
  ASSERT_EQ(symlink("target", (mDir + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((mDir + "/dir").c_str(), 0755), 0);
  // Step starts at a value the failing opens must change. By then File holds the closed handle
  // from the first call, so the later null check shows that a failure clears it.
  SHELL_FILE_HANDLE File = (SHELL_FILE_HANDLE)1;
  SHELL_CREATE_STEP Step = SHELL_CREATE_STEP::Empty;
  std::u16string Link = Name("link");
  ASSERT_EQ(ShellCreateEmptyFile(Link.c_str(), &File, &Step), EFI_SUCCESS);
  UINTN Size = 3;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"new"), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("target"), "new");
  struct stat Info;
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat((mDir + "/link").c_str(), &Info), 0);
  EXPECT_TRUE(S_ISLNK(Info.st_mode)) << "the link stays a link";

  std::u16string Dir = Name("dir");
  EXPECT_EQ(ShellCreateEmptyFile(Dir.c_str(), &File, &Step), EFI_ACCESS_DENIED);
  EXPECT_EQ(Step, SHELL_CREATE_STEP::Open);
  EXPECT_EQ(File, nullptr);
  std::u16string Missing = Name("no/such/file");
  EXPECT_EQ(ShellCreateEmptyFile(Missing.c_str(), &File, &Step), EFI_NOT_FOUND);
  EXPECT_EQ(Step, SHELL_CREATE_STEP::Open);

  // A FIFO is written in place, piece after piece at the positions a file would have them.
  TestFifo Fifo(mDir + "/fifo");
  // A writer's open on a FIFO needs a reader at the other end, so draining is set up before the
  // file is created.
  Fifo.Drain();
  std::u16string FifoName = Name("fifo");
  ASSERT_EQ(ShellCreateEmptyFile(FifoName.c_str(), &File, &Step), EFI_SUCCESS);
  std::string Piece(0x1000, 'p');
  // Writes 32 pieces of 0x1000 bytes. Each offset equals the count already written, so setting it
  // moves nothing and a pipe can accept it, unlike the return to 0 below.
  for (UINT64 Offset = 0; Offset < 0x20000; Offset += Piece.size()) {
    ASSERT_EQ(mShell->SetFilePosition(File, Offset), EFI_SUCCESS);
    Size = Piece.size();
    ASSERT_EQ(mShell->WriteFile(File, &Size, Piece.data()), EFI_SUCCESS);
  }
  UINT64 Position = 0;
  EXPECT_EQ(mShell->GetFilePosition(File, &Position), EFI_SUCCESS);
  EXPECT_EQ(Position, 0x20000u);
  EXPECT_EQ(mShell->SetFilePosition(File, 0), EFI_UNSUPPORTED) << "a pipe cannot go back";
  EXPECT_EQ(mShell->FlushFile(File), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  // Collected after CloseFile, because a pipe's reader sees the end of the data only once the
  // writing side is closed.
  EXPECT_EQ(Fifo.Received(), std::string(0x20000, 'p'));
  ASSERT_EQ(lstat(Fifo.Path().c_str(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode));
}

}  // namespace
