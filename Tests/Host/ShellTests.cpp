// EFI_SHELL_PROTOCOL file operations on a temporary directory.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "HostFixture.h"

namespace {

// Gives each test a fresh temporary directory and the host's shell protocol. Tests act through
// mShell and check the result through plain host file calls, so a mistake in the shell code cannot
// hide itself.
class ShellFileTest : public HostTest {
 protected:
  // The base fixture is set up first and torn down last, so its services are there for as long as
  // the directory is in use.
  void SetUp() override {
    HostTest::SetUp();
    char Template[] = "/tmp/vorn-host-shell-XXXXXX";
    // mkdtemp writes the final name into Template, so it has to be an array and is copied to mDir
    // only afterwards.
    ASSERT_NE(mkdtemp(Template), nullptr);
    mDir = Template;
    mShell = HostShell();
  }
  void TearDown() override {
    std::string Command = "rm -rf '" + mDir + "'";
    EXPECT_EQ(system(Command.c_str()), 0);
    HostTest::TearDown();
  }
  // Returns a new string. Tests keep it in a variable when they need c_str() for more than one
  // call, because the pointer dies with the string.
  std::u16string Name(const std::string &File) const { return HostUtf8ToUtf16(mDir + "/" + File); }
  // Reads the bytes from disk, past the shell protocol. A file that cannot be opened reads as
  // empty text.
  std::string Contents(const std::string &File) const {
    std::ifstream Stream(mDir + "/" + File, std::ios::binary);
    std::stringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
  }
  std::string mDir;
  EFI_SHELL_PROTOCOL *mShell = nullptr;
};

constexpr UINT64 READ = EFI_FILE_MODE_READ;
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 CREATE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

// Follows one handle from creation to closing, with the file position carried from step to step:
// 10 after the write, 4 after the seek, 10 after the read and 12 after the append.
TEST_F(ShellFileTest, WriteReadSeekAndInfo) {
  SHELL_FILE_HANDLE File;
  std::u16string Path = Name("image.bin");
  // Opening for reading does not create the file, so this also proves that the next open starts
  // from nothing.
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
  char Read[16] = {};
  // Size carries the buffer's capacity in and the bytes moved out, so it is set again before every
  // read and write.
  Size = sizeof(Read);
  ASSERT_EQ(mShell->ReadFile(File, &Size, Read), EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);  // a short read at the end of the file
  EXPECT_STREQ(Read, "456789");
  Size = sizeof(Read);
  // Reading at the end of the file is a success with 0 bytes, so a read loop has to stop on Size
  // and not on the status.
  EXPECT_EQ(mShell->ReadFile(File, &Size, Read), EFI_SUCCESS);
  EXPECT_EQ(Size, 0u);
  ASSERT_EQ(mShell->SetFilePosition(File, ~0ULL), EFI_SUCCESS);  // the end of the file
  Size = 2;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"AB"), EFI_SUCCESS);
  EXPECT_EQ(mShell->FlushFile(File), EFI_SUCCESS);
  UINT64 FileSize = 0;
  EXPECT_EQ(mShell->GetFileSize(File, &FileSize), EFI_SUCCESS);
  EXPECT_EQ(FileSize, 12u);

  // The caller owns the returned block and gives it back with FreePool.
  EFI_FILE_INFO *Info = mShell->GetFileInfo(File);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->FileSize, 12u);
  // FileName is the last part of the path only, without the directory.
  EXPECT_EQ(std::u16string((const char16_t *)Info->FileName), u"image.bin");
  // The size covers the fixed part and the name with its terminator: ten CHAR16 for "image.bin",
  // 20 bytes.
  EXPECT_EQ(Info->Size, SIZE_OF_EFI_FILE_INFO + sizeof(u"image.bin"));
  EXPECT_EQ(Info->Attribute & EFI_FILE_DIRECTORY, 0u);
  EXPECT_GE(Info->ModificationTime.Year, 2024);
  EXPECT_EQ(Bs()->FreePool(Info), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  // A closed handle is recognised and refused, not closed twice.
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
  // A refused write reports 0 bytes written, so Size no longer holds the 1 that was asked for.
  EXPECT_EQ(Size, 0u);
  EXPECT_EQ(mShell->DeleteFile(File), EFI_WARN_DELETE_FAILURE);  // closes the handle, keeps the file
  EXPECT_EQ(Contents("data.txt"), "keep");

  // Opening for create keeps what is there; CreateFile starts the file afresh.
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, CREATE), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("data.txt"), "keep");
  ASSERT_EQ(mShell->CreateFile(Path.c_str(), 0, &File), EFI_SUCCESS);
  Size = 3;
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"new"), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("data.txt"), "new");

  // Deleting takes a handle opened for writing. No CloseFile follows, because DeleteFile closes
  // the handle whether or not the file goes.
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ_WRITE), EFI_SUCCESS);
  EXPECT_EQ(mShell->DeleteFile(File), EFI_SUCCESS);
  EXPECT_NE(access((mDir + "/data.txt").c_str(), F_OK), 0);
  // Writing without reading is not a valid combination, so the mode is refused before the missing
  // file matters.
  EXPECT_EQ(mShell->OpenFileByName(Path.c_str(), &File, EFI_FILE_MODE_WRITE), EFI_INVALID_PARAMETER);
}

TEST_F(ShellFileTest, BadNamesAndHandlesAreRefused) {
  SHELL_FILE_HANDLE File;
  // A high surrogate with nothing after it is not valid UTF-16 and has no UTF-8 form, so no host
  // file name can be made from it.
  std::u16string Unpaired = Name("bad") + u'\xD800';
  // 5000 letters exceed the 4096 bytes that Linux allows for a path.
  std::u16string TooLong = Name(std::string(5000, 'a'));
  EXPECT_EQ(mShell->OpenFileByName(Unpaired.c_str(), &File, CREATE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->OpenFileByName(TooLong.c_str(), &File, CREATE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->OpenFileByName(u"", &File, READ), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->OpenFileByName(nullptr, &File, READ), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mShell->CreateFile(Unpaired.c_str(), 0, &File), EFI_INVALID_PARAMETER);
  std::u16string Missing = Name("no/such/dir/file");
  // Create mode makes the file but not the directories above it.
  EXPECT_EQ(mShell->OpenFileByName(Missing.c_str(), &File, CREATE), EFI_NOT_FOUND);

  // A readable address that was never handed out as a handle. Each call must recognise this and
  // not treat the memory behind it as a file.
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
  // Mixes the slashes of the host directory with shell backslashes. On the host a backslash is an
  // ordinary character in a name, so without translation the file would not land in sub.
  std::u16string Path = HostUtf8ToUtf16(mDir) + u"\\sub\\f.txt";
  SHELL_FILE_HANDLE File;
  ASSERT_EQ(mShell->CreateFile(Path.c_str(), 0, &File), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(access((mDir + "/sub/f.txt").c_str(), F_OK), 0);
  std::u16string Dir = Name("sub");
  // A directory can be opened for reading and asked for its information, but reading bytes from it
  // or opening it for writing is refused.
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

// One EFI_FILE_INFO, fetched through the first handle, serves all the SetFileInfo calls, so it is
// freed only at the very end.
TEST_F(ShellFileTest, SetFileInfoChangesTheSizeOnly) {
  { std::ofstream(mDir + "/out.cfg") << "old contents"; }
  std::u16string Path = Name("out.cfg");
  SHELL_FILE_HANDLE File;
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, READ), EFI_SUCCESS);
  EFI_FILE_INFO *Info = mShell->GetFileInfo(File);
  ASSERT_NE(Info, nullptr);
  // Asks for the file to be cut to nothing; the calls below differ only in the handle and the
  // name.
  Info->FileSize = 0;
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_ACCESS_DENIED);  // opened for reading
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  ASSERT_EQ(mShell->OpenFileByName(Path.c_str(), &File, CREATE), EFI_SUCCESS);
  Info->FileName[0] = u'X';
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_UNSUPPORTED);  // no renaming
  // Puts back the first letter of "out.cfg", so that the size is the only difference left and the
  // call is accepted.
  Info->FileName[0] = u'o';
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_SUCCESS);
  // The cut shows on disk while the handle is still open.
  EXPECT_EQ(Contents("out.cfg"), "");
  UINTN Size = 3;
  // Nothing has moved this handle's position from 0, so the text starts at the beginning of the
  // emptied file.
  ASSERT_EQ(mShell->WriteFile(File, &Size, (VOID *)"new"), EFI_SUCCESS);
  EXPECT_EQ(mShell->CloseFile(File), EFI_SUCCESS);
  EXPECT_EQ(Contents("out.cfg"), "new");
  EXPECT_EQ(mShell->SetFileInfo(File, Info), EFI_INVALID_PARAMETER);
  Bs()->FreePool(Info);
}

// Every name of one file gets one device path (links and dots resolved), also before the file exists.
TEST_F(ShellFileTest, DevicePathsOfFileNames) {
  ASSERT_EQ(mkdir((mDir + "/sub").c_str(), 0755), 0);
  { std::ofstream(mDir + "/sub/a.cfg") << "x"; }
  ASSERT_EQ(symlink((mDir + "/sub").c_str(), (mDir + "/link").c_str()), 0);
  // Returns the text of the path's first node, or "none" when the shell gives no path, and checks
  // the binary layout on the way, so every comparison below also checks the encoding.
  auto PathOf = [this](const std::u16string &FileName) {
    EFI_DEVICE_PATH_PROTOCOL *Path = mShell->GetDevicePathFromFilePath(FileName.c_str());
    if (Path == nullptr) {
      return std::u16string(u"none");
    }
    // A node starts with a type byte, a subtype byte and a two-byte length. Type 4 with subtype 4
    // is a media file path, whose text follows as CHAR16.
    const UINT8 *Node = (const UINT8 *)Path;
    EXPECT_EQ(Node[0], 0x04);
    EXPECT_EQ(Node[1], 0x04);
    // The length is stored low byte first and counts the header and the terminator: a text of 10
    // characters gives 4 + 11 * 2 = 26.
    UINTN Length = Node[2] | (Node[3] << 8);
    std::u16string Text((const char16_t *)(Node + 4));
    EXPECT_EQ(Length, 4 + (Text.size() + 1) * 2);
    // The end node must start right after the file node, so Length also leads to it.
    EXPECT_EQ(Node[Length], 0x7F);
    EXPECT_EQ(Node[Length + 1], 0xFF);
    // Text holds its own copy, so the block can be freed before returning.
    Bs()->FreePool(Path);
    return Text;
  };
  std::u16string Real = PathOf(Name("sub/a.cfg"));
  EXPECT_EQ(PathOf(Name("link/a.cfg")), Real);
  EXPECT_EQ(PathOf(Name("sub/../sub/./a.cfg")), Real);
  EXPECT_EQ(PathOf(HostUtf8ToUtf16(mDir) + u"\\link\\a.cfg"), Real);
  // The file does not exist yet, so the link in its directory part has to be resolved on its own
  // for both names to agree.
  EXPECT_EQ(PathOf(Name("link/new.cfg")), PathOf(Name("sub/new.cfg")));
  EXPECT_NE(PathOf(Name("sub/new.cfg")), Real);
  // Without an existing directory there is nothing to resolve, and the shell returns null.
  EXPECT_EQ(PathOf(Name("no/such/dir/file")), u"none");
}

}  // namespace
