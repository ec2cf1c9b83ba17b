// A section stream as a firmware file holds it: sections one after another, each on a 4-byte boundary,
// each with its common head. Plain code on the Platform headers, so the host build can fuzz it.
#pragma once

#include "Protocol/FirmwareVolume2.h"

// EFI_SUCCESS when Size bytes from Stream are whole sections, with padding of at most 3 bytes between
// them and at the end; EFI_VOLUME_CORRUPTED at the first head that is cut, too short or overlong
// (*BadOffset names where).
EFI_STATUS SectionStreamCheck(const UINT8 *Stream, UINTN Size, UINTN *BadOffset);

// The data (after the head) of instance Instance, from 0, of the sections of type Type in a checked
// stream; EFI_NOT_FOUND when there are fewer.
EFI_STATUS SectionStreamFind(const UINT8 *Stream, UINTN Size, EFI_SECTION_TYPE Type, UINTN Instance,
                             const UINT8 **Data, UINTN *DataSize);
