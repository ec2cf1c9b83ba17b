// The LZMA data of a compressed section: a 13-byte head (properties byte, 32-bit dictionary size,
// 64-bit decoded size) and a raw LZMA stream, which the firmware decodes to exactly that size.
#include <lzma.h>

#include <cstring>

#include "FirmwareVolumeTool.h"

namespace {

#define LZMA_HEAD_SIZE 13
#define LZMA_PROPERTIES_SIZE 5

// lc, lp and pb from the properties byte ((pb * 5 + lp) * 9 + lc); FALSE for a byte no encoder writes.
BOOLEAN LzmaOptionsFromHead(const UINT8 *Properties, lzma_options_lzma *Options) {
  UINT32 Byte = Properties[0];
  if (Byte >= 9 * 5 * 5) {
    return FALSE;
  }
  Options->lc = Byte % 9;
  Options->lp = (Byte / 9) % 5;
  Options->pb = Byte / 45;
  UINT32 Dictionary;
  memcpy(&Dictionary, Properties + 1, sizeof(Dictionary));
  // liblzma's floor; a smaller stated dictionary decodes the same with a larger one.
  Options->dict_size = Dictionary < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : Dictionary;
  return TRUE;
}

EFI_STATUS RunCoder(lzma_stream *Stream, const UINT8 *In, size_t InSize, FV_BYTES *Out, size_t OutSize,
                    BOOLEAN *Ended) {
  Stream->next_in = In;
  Stream->avail_in = InSize;
  Stream->next_out = Out->data();
  Stream->avail_out = OutSize;
  lzma_ret Result = lzma_code(Stream, LZMA_FINISH);
  *Ended = Result == LZMA_STREAM_END;
  Out->resize(OutSize - Stream->avail_out);
  return (Result == LZMA_OK || Result == LZMA_STREAM_END) ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED;
}

}  // namespace

EFI_STATUS FvLzmaDecode(const UINT8 *Data, size_t Size, size_t Limit, FV_BYTES *Decoded, std::string *Error) {
  if (Size < LZMA_HEAD_SIZE) {
    *Error = "compressed data shorter than its 13-byte head";
    return EFI_VOLUME_CORRUPTED;
  }
  lzma_options_lzma Options;
  memset(&Options, 0, sizeof(Options));
  if (!LzmaOptionsFromHead(Data, &Options)) {
    *Error = "compressed data with properties byte " + std::to_string(Data[0]);
    return EFI_VOLUME_CORRUPTED;
  }
  UINT64 Stated;
  memcpy(&Stated, Data + LZMA_PROPERTIES_SIZE, sizeof(Stated));
  if (Stated > Limit) {
    *Error = "compressed data states " + std::to_string(Stated) + " bytes, more than " + std::to_string(Limit);
    return EFI_VOLUME_CORRUPTED;
  }
  // No distance reaches past the decoded data: a larger stated dictionary would only cost memory.
  if (Options.dict_size > Stated) {
    Options.dict_size = Stated < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : (UINT32)Stated;
  }
  // The firmware stops at the stated size; an end marker there is allowed.
  Options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  Options.ext_size_low = (UINT32)Stated;
  Options.ext_size_high = (UINT32)(Stated >> 32);
  lzma_filter Filters[2] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream Stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&Stream, Filters) != LZMA_OK) {
    *Error = "the LZMA decoder does not take these properties";
    return EFI_VOLUME_CORRUPTED;
  }
  // One byte more than stated: a stream that would go on is caught.
  Decoded->assign((size_t)Stated + 1, 0);
  BOOLEAN Ended = FALSE;
  EFI_STATUS Status = RunCoder(&Stream, Data + LZMA_HEAD_SIZE, Size - LZMA_HEAD_SIZE, Decoded, (size_t)Stated + 1,
                               &Ended);
  lzma_end(&Stream);
  if (EFI_ERROR(Status) || !Ended || Decoded->size() != Stated) {
    *Error = "compressed data does not decode to its stated " + std::to_string(Stated) + " bytes";
    Decoded->clear();
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FvLzmaEncode(const FV_BYTES &Data, const UINT8 *Properties, FV_BYTES *Encoded, std::string *Error) {
  lzma_options_lzma Options;
  if (lzma_lzma_preset(&Options, 6) || !LzmaOptionsFromHead(Properties, &Options)) {
    *Error = "no LZMA encoder for these properties";
    return EFI_INVALID_PARAMETER;
  }
  // A dictionary larger than the data gains nothing and costs memory; the decoder needs no more.
  UINT32 Needed = LZMA_DICT_SIZE_MIN;
  while (Needed < Data.size() && Needed < Options.dict_size) {
    Needed <<= 1;
  }
  if (Needed < Options.dict_size) {
    Options.dict_size = Needed;
  }
  // A stated size and no end marker: what the firmware's own build writes.
  Options.ext_flags = 0;
  Options.ext_size_low = (UINT32)Data.size();
  Options.ext_size_high = (UINT32)((UINT64)Data.size() >> 32);
  lzma_filter Filters[2] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream Stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&Stream, Filters) != LZMA_OK) {
    *Error = "the LZMA encoder does not take these properties";
    return EFI_INVALID_PARAMETER;
  }
  size_t Bound = lzma_stream_buffer_bound(Data.size());
  FV_BYTES Stream8(Bound);
  BOOLEAN Ended = FALSE;
  EFI_STATUS Status = RunCoder(&Stream, Data.data(), Data.size(), &Stream8, Bound, &Ended);
  lzma_end(&Stream);
  if (EFI_ERROR(Status) || !Ended) {
    *Error = "LZMA compression failed";
    return EFI_INVALID_PARAMETER;
  }
  Encoded->assign(Properties, Properties + LZMA_PROPERTIES_SIZE);
  UINT64 Size = Data.size();
  Encoded->insert(Encoded->end(), (const UINT8 *)&Size, (const UINT8 *)&Size + sizeof(Size));
  Encoded->insert(Encoded->end(), Stream8.begin(), Stream8.end());
  return EFI_SUCCESS;
}
