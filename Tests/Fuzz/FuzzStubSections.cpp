// The section stream the platform stub reads from its disk file: a stream that passes the check yields
// each of its sections once, in order and inside the stream; one that fails names an offset inside it.
#include "FuzzSupport.h"
#include "SectionStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // A copy of exactly Size bytes, so that a read past the end is caught.
  std::vector<UINT8> Stream(Data, Data + Size);
  UINTN BadOffset = ~(UINTN)0;
  if (EFI_ERROR(SectionStreamCheck(Stream.data(), Size, &BadOffset))) {
    FUZZ_CHECK(BadOffset < Size);
    return 0;
  }
  UINTN Total = 0;
  for (UINTN Type = 0; Type < 0x100; Type++) {
    const UINT8 *Previous = nullptr;
    for (UINTN Instance = 0;; Instance++) {
      const UINT8 *Section = nullptr;
      UINTN SectionSize = 0;
      if (EFI_ERROR(SectionStreamFind(Stream.data(), Size, (EFI_SECTION_TYPE)Type, Instance, &Section, &SectionSize))) {
        break;
      }
      FUZZ_CHECK(Section >= Stream.data() + sizeof(EFI_COMMON_SECTION_HEADER) && Section > Previous);
      FUZZ_CHECK(SectionSize <= (UINTN)(Stream.data() + Size - Section));
      FUZZ_CHECK(Section[-1] == Type);
      Previous = Section;
      Total += SectionSize + sizeof(EFI_COMMON_SECTION_HEADER);
    }
  }
  // Whole sections and at most 3 bytes of padding after each.
  FUZZ_CHECK(Total <= Size);
  return 0;
}
