// The machine's firmware images: built from a few options, and read back as the firmware reads them.
#include "FirmwareImage.h"

#include <cstdio>
#include <cstring>

#include "FirmwareImageCheck.h"

namespace {

// Builds a complete firmware image in memory and reads such images back. FirmwareImageBuild lays
// blocks out by size, fills them with repeatable bytes and then writes a table that lists them by
// absolute address. FirmwareImageReadTable finds that table by its signature, checks each block's
// bounds and turns the addresses into image offsets. FirmwareImageBiosId needs the table read
// first, since it starts its search at the main volume. Options should pass
// FirmwareImageCheckOptions before a build, which does not check them itself.
constexpr UINT64 BLOCK = 0x10000;
// The firmware file system of the PI specification: what the volume headers name.
constexpr UINT8 mFileSystemGuid[16] = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                       0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
// The fixed header of 38h bytes and a block map of two 8-byte entries: one run of blocks and the
// zero entry that ends the map.
constexpr UINT16 FV_HEADER_LENGTH = 0x48;
constexpr UINT32 FV_ERASE_BLOCK = 0x1000;

// In the order the table lists them; FvMain and its backup take what the fixed blocks leave.
std::vector<FIRMWARE_IMAGE_LAYOUT_BLOCK> LayoutOf(UINT64 Size) {
  UINT64 Main = (Size - 8 * BLOCK) / 2;
  return {
      {BIOS_BLOCK_FV_SEC, 0 * BLOCK, BLOCK, FIRMWARE_IMAGE_FV_SEC_TITLE, TRUE, TRUE},
      {BIOS_BLOCK_SETUP_VARIABLES, 1 * BLOCK, BLOCK, u"  Update setup variables .....", TRUE, TRUE},
      {BIOS_BLOCK_SMBIOS, 2 * BLOCK, BLOCK, u"  Update SMBIOS region .......", FALSE, TRUE},
      {BIOS_BLOCK_EVENT_LOG, 3 * BLOCK, BLOCK, u"  Update event log area ......", FALSE, TRUE},
      {BIOS_BLOCK_SIGNATURE, 4 * BLOCK, BLOCK, u"  Update Sign Addr ...........", FALSE, TRUE},
      {BIOS_BLOCK_FV_LOGO, 5 * BLOCK, 3 * BLOCK, u"  Update FvLogo ..............", TRUE, TRUE},
      {BIOS_BLOCK_FV_MAIN, 8 * BLOCK, Main, u"  Update FvMain ..............", TRUE, TRUE},
      {BIOS_BLOCK_FV_MAIN_BACKUP, 8 * BLOCK + Main, Main, u"  Update backup FvMain .......", TRUE, TRUE},
  };
}

template <typename T>
VOID Put(std::vector<UINT8> &Image, UINT64 Offset, T Value) {
  // memcpy allows an unaligned offset. There is no bounds check, so the caller must keep Offset +
  // sizeof(T) inside the image; the same holds for Get.
  memcpy(Image.data() + Offset, &Value, sizeof(T));
}

template <typename T>
T Get(const UINT8 *Image, UINT64 Offset) {
  T Value;
  memcpy(&Value, Image + Offset, sizeof(T));
  return Value;
}

VOID PutVolumeHeader(std::vector<UINT8> &Image, UINT64 Offset, UINT64 Length) {
  // Zeroing comes first: the checksum field must be 0 while the words are summed, and the last 8
  // bytes stay 0 to end the block map.
  memset(Image.data() + Offset, 0, FV_HEADER_LENGTH);
  memcpy(Image.data() + Offset + 0x10, mFileSystemGuid, sizeof(mFileSystemGuid));
  Put<UINT64>(Image, Offset + 0x20, Length);
  Put<UINT32>(Image, Offset + FV_SIGNATURE_OFFSET, FV_SIGNATURE);
  Put<UINT32>(Image, Offset + 0x2C, 0x0004FEFF);
  Put<UINT16>(Image, Offset + 0x30, FV_HEADER_LENGTH);
  Image[Offset + 0x37] = 2;
  // The block map's single run: a volume of 10000h bytes is 16 blocks of 1000h.
  Put<UINT32>(Image, Offset + 0x38, (UINT32)(Length / FV_ERASE_BLOCK));
  Put<UINT32>(Image, Offset + 0x3C, FV_ERASE_BLOCK);
  // The 16-bit words of a header sum to 0.
  UINT16 Sum = 0;
  for (UINT64 Word = 0; Word < FV_HEADER_LENGTH; Word += 2) {
    Sum = (UINT16)(Sum + Get<UINT16>(Image.data(), Offset + Word));
  }
  // The two's complement of the sum: for 1234h it stores EDCCh, and both add up to 10000h, which
  // is 0 in 16 bits. Any header field changed after this point makes the checksum wrong.
  Put<UINT16>(Image, Offset + 0x32, (UINT16)(0x10000 - Sum));
}

// Bytes that stand for code: the same for the same seed, different for another.
VOID PutBody(std::vector<UINT8> &Image, UINT64 Offset, UINT64 Length, UINT32 Seed) {
  UINT32 State = Seed * 2654435761U + 1;
  for (UINT64 Index = 0; Index < Length; Index++) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on each host. The byte
    // is taken from bits 16 to 23 because the low bits of such a generator repeat after short
    // periods.
    State = State * 1103515245U + 12345U;
    Image[Offset + Index] = (UINT8)(State >> 16);
  }
}

// Order matters to the hash: "AB" gives 65 * 131 + 66 = 8581, "BA" another value. Equal texts give
// equal seeds, which makes builds repeatable.
UINT32 SeedOf(const std::string &Text) {
  UINT32 Seed = 0;
  for (char Char : Text) {
    Seed = Seed * 131U + (UINT8)Char;
  }
  return Seed;
}

BOOLEAN Printable(const std::string &Text, size_t Length) {
  if (Text.size() != Length) {
    return FALSE;
  }
  for (char Char : Text) {
    // The space is refused as well. A byte of 80h or more fails on either kind of char: negative
    // where char is signed, above 7Eh where it is not.
    if (Char < 0x21 || Char > 0x7E) {
      return FALSE;
    }
  }
  return TRUE;
}

std::string Hex(UINT64 Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "%llXh", (unsigned long long)Value);
  return Text;
}

}  // namespace

VOID FirmwareImageDefaults(FIRMWARE_IMAGE_OPTIONS *Options) {
  Options->Board = "VORNAA64";
  Options->Version = "0100";
  Options->Size = FIRMWARE_IMAGE_DEFAULT_SIZE;
  Options->BaseAddress = 0;
}

BOOLEAN FirmwareImageCheckOptions(const FIRMWARE_IMAGE_OPTIONS *Options, std::string *Error) {
  if (!Printable(Options->Board, FIRMWARE_IMAGE_BOARD_LENGTH)) {
    *Error = "the board is 8 printable characters, not '" + Options->Board + "'";
    return FALSE;
  }
  if (!Printable(Options->Version, FIRMWARE_IMAGE_VERSION_LENGTH)) {
    *Error = "the version is 4 printable characters, not '" + Options->Version + "'";
    return FALSE;
  }
  if (Options->Size < FIRMWARE_IMAGE_MIN_SIZE || Options->Size > FIRMWARE_IMAGE_MAX_SIZE ||
      Options->Size % FIRMWARE_IMAGE_SIZE_STEP != 0) {
    *Error = "the size is a multiple of 128 KiB from 1 MiB to 64 MiB, not " + std::to_string(Options->Size);
    return FALSE;
  }
  // Written as a subtraction because BaseAddress + Size could itself wrap. The size was checked
  // above, and the block addresses in the table are sums of this base and an offset.
  if (Options->BaseAddress > ~0ULL - Options->Size) {
    *Error = "the base address leaves no room for the image above it";
    return FALSE;
  }
  return TRUE;
}

VOID FirmwareImagePutLayout(std::vector<UINT8> &Image, const std::vector<FIRMWARE_IMAGE_LAYOUT_BLOCK> &Blocks,
                            UINT64 TableOffset, const FIRMWARE_IMAGE_OPTIONS *Options) {
  UINT32 VersionSeed = SeedOf(Options->Board + Options->Version);
  for (const FIRMWARE_IMAGE_LAYOUT_BLOCK &Block : Blocks) {
    if (Block.Volume) {
      PutVolumeHeader(Image, Block.Offset, Block.Size);
    }
    switch (Block.Filled ? Block.Type : 0) {
      case BIOS_BLOCK_FV_SEC:
        // SEC does not change from version to version.
        PutBody(Image, Block.Offset + 0x1000, 0x6000, SeedOf(Options->Board));
        break;
      case BIOS_BLOCK_FV_LOGO:
        Image[Block.Offset + 0x100] = 'B';
        Image[Block.Offset + 0x101] = 'M';
        PutBody(Image, Block.Offset + 0x102, 0x3000, SeedOf(Options->Board) + 1);
        break;
      case BIOS_BLOCK_SIGNATURE:
        PutBody(Image, Block.Offset, 0x100, VersionSeed + 2);
        break;
      case BIOS_BLOCK_FV_MAIN:
      case BIOS_BLOCK_FV_MAIN_BACKUP: {
        // The two copies are alike; the code fills half of each volume.
        PutBody(Image, Block.Offset + 0x2000, Block.Size / 2 - 0x2000, VersionSeed);
        UINT64 Id = Block.Offset + FIRMWARE_IMAGE_BIOS_ID_OFFSET;
        memset(Image.data() + Id, 0, 0x100);
        Put<UINT64>(Image, Id, BIOS_ID_SIGNATURE);
        std::string Text = Options->Board + ".SIM1." + Options->Version + ".D00";
        for (size_t Char = 0; Char < Text.size(); Char++) {
          Put<UINT16>(Image, Id + BIOS_ID_STRING_OFFSET + 2 * Char, (UINT16)Text[Char]);
        }
        break;
      }
      default:
        break;
    }
  }

  UINT64 Table = TableOffset;
  memset(Image.data() + Table, 0, sizeof(BIOS_INFO_HEADER) + Blocks.size() * sizeof(BIOS_INFO_BLOCK));
  Put<UINT32>(Image, Table + offsetof(BIOS_INFO_HEADER, Signature), BIOS_INFO_SIGNATURE);
  Put<UINT64>(Image, Table + offsetof(BIOS_INFO_HEADER, BaseAddress), Options->BaseAddress);
  Put<UINT32>(Image, Table + offsetof(BIOS_INFO_HEADER, BlockCount), (UINT32)Blocks.size());
  for (size_t Index = 0; Index < Blocks.size(); Index++) {
    UINT64 Entry = Table + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK);
    Put<UINT32>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Type), Blocks[Index].Type);
    Put<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Address), Options->BaseAddress + Blocks[Index].Offset);
    Put<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Size), Blocks[Index].Size);
    const char16_t *Name = Blocks[Index].Name;
    for (size_t Char = 0; Name[Char] != 0 && Char < BIOS_INFO_NAME_LENGTH; Char++) {
      Put<UINT16>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Name) + 2 * Char, (UINT16)Name[Char]);
    }
  }
}

std::vector<UINT8> FirmwareImageBuild(const FIRMWARE_IMAGE_OPTIONS *Options) {
  std::vector<UINT8> Image(Options->Size, 0xFF);
  FirmwareImagePutLayout(Image, LayoutOf(Options->Size), FIRMWARE_IMAGE_TABLE_OFFSET, Options);
  return Image;
}

BOOLEAN FirmwareImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 Limit, FIRMWARE_IMAGE_TABLE *Table,
                               std::string *Error) {
  // The firmware's own check decides; what follows only names the reason and copies the blocks out.
  FW_IMAGE_TABLE Read;
  EFI_STATUS Status = FwImageReadTable(Image, Size, Limit, &Read);
  Table->Blocks.clear();
  if (Status == EFI_NOT_FOUND) {
    *Error = "no BiosInfo table ($BI$)";
    return FALSE;
  }
  UINT64 Offset = Read.TableOffset;
  if (EFI_ERROR(Status) && Size - Offset < sizeof(BIOS_INFO_HEADER)) {
    *Error = "the BiosInfo table at " + Hex(Offset) + " is cut off";
    return FALSE;
  }
  UINT32 Count = Get<UINT32>(Image, Offset + offsetof(BIOS_INFO_HEADER, BlockCount));
  if (EFI_ERROR(Status) && (Size - Offset - sizeof(BIOS_INFO_HEADER)) / sizeof(BIOS_INFO_BLOCK) < Count) {
    *Error = "the BiosInfo table at " + Hex(Offset) + " lists " + std::to_string(Count) + " blocks, more than the image holds";
    return FALSE;
  }
  Table->TableOffset = Offset;
  Table->BaseAddress = Read.BaseAddress;
  UINT32 Listed = EFI_ERROR(Status) ? Read.FailedBlock + 1 : Read.BlockCount;
  FW_IMAGE_TABLE Whole = Read;
  Whole.BlockCount = Listed;
  for (UINT32 Index = 0; Index < Listed; Index++) {
    UINT64 Entry = Offset + sizeof(BIOS_INFO_HEADER) + (UINT64)Index * sizeof(BIOS_INFO_BLOCK);
    FW_IMAGE_BLOCK Raw;
    FwImageTableBlock(Image, &Whole, Index, &Raw);
    FIRMWARE_IMAGE_BLOCK Block;
    Block.Type = Raw.Type;
    Block.Offset = Raw.Offset;
    Block.Size = Raw.Size;
    for (UINTN Char = 0; Char < BIOS_INFO_NAME_LENGTH; Char++) {
      UINT16 Unit = Get<UINT16>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Name) + 2 * Char);
      if (Unit == 0) {
        break;
      }
      Block.Name.push_back(Unit);
    }
    if (EFI_ERROR(Status) && Index == Read.FailedBlock) {
      std::string Which = "block " + std::to_string(Index) + " (" + FirmwareImageTypeName(Block.Type) + ")";
      UINT64 Address = Get<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Address));
      if (Address < Read.BaseAddress) {
        *Error = Which + " lies below the base address " + Hex(Read.BaseAddress);
      } else {
        *Error = Which + ": " + Hex(Block.Size) + " bytes at " + Hex(Block.Offset) + " lie outside the " +
                 (Size < Limit ? "image of " + Hex(Size) : "flash of " + Hex(Limit)) + " bytes";
      }
      Table->Blocks.clear();
      return FALSE;
    }
    Table->Blocks.push_back(Block);
  }
  return TRUE;
}

BOOLEAN FirmwareImageBiosId(const UINT8 *Image, UINT64 Size, const FIRMWARE_IMAGE_TABLE *Table, std::u16string *Id,
                            UINT64 *Key) {
  const FIRMWARE_IMAGE_BLOCK *Main = nullptr;
  for (const FIRMWARE_IMAGE_BLOCK &Block : Table->Blocks) {
    if (Block.Type == BIOS_BLOCK_FV_MAIN) {
      Main = &Block;
    }
  }
  if (Main == nullptr) {
    return FALSE;
  }
  FW_IMAGE_BLOCK Volume = {Main->Type, Main->Offset, Main->Size};
  UINT64 Text;
  if (!FwImageBiosId(Image, Size, &Volume, &Text)) {
    return FALSE;
  }
  Id->clear();
  for (UINT64 Unit = Text; Unit <= Size - 2 && Id->size() < 64; Unit += 2) {
    UINT16 Char = Get<UINT16>(Image, Unit);
    if (Char == 0) {
      break;
    }
    Id->push_back(Char);
  }
  UINT64 Position = Text - BIOS_ID_STRING_OFFSET;
  *Key = 0;
  for (UINTN Part = 0; Part < 4; Part++) {
    *Key = (*Key << 16) | Get<UINT16>(Image, Position + BIOS_ID_KEY_OFFSET + 2 * Part);
  }
  return TRUE;
}

std::string FirmwareImageTypeName(UINT32 Type) {
  struct NAME {
    UINT32 Type;
    const char *Name;
  };
  static const NAME kNames[] = {
      {BIOS_BLOCK_FV_SEC, "FvSec"},         {BIOS_BLOCK_FV_MAIN, "FvMain"},
      {BIOS_BLOCK_SETUP_VARIABLES, "setup variables"}, {BIOS_BLOCK_FV_LOGO, "FvLogo"},
      {BIOS_BLOCK_FV_MAIN_BACKUP, "backup FvMain"},    {BIOS_BLOCK_SIGNATURE, "Sign Addr"},
      {BIOS_BLOCK_SMBIOS, "SMBIOS region"}, {BIOS_BLOCK_EVENT_LOG, "event log area"},
  };
  char Number[16];
  // Eight hex digits at most make 14 characters and a NUL, which fits. An unknown type returns
  // this text alone, so messages can still name it.
  snprintf(Number, sizeof(Number), "type %Xh", Type);
  for (const NAME &Name : kNames) {
    if (Name.Type == Type) {
      return std::string(Name.Name) + " (" + Number + ")";
    }
  }
  return Number;
}
