// BenchDump FILE [COUNT]: writes the benchmark table (COUNT structures, 400 by default, handles from
// 100h, ended by type 127) as an SMBIOS 3.3 dump file that vornsim smbios load and dmidecode read.
#include <cstdio>
#include <cstdlib>

#include "BenchTable.h"
#include "SmbiosTable.h"

int main(int Argc, char **Argv) {
  if (Argc < 2 || Argc > 3) {
    fprintf(stderr, "usage: BenchDump FILE [COUNT]\n");
    return 2;
  }
  long Count = Argc == 3 ? strtol(Argv[2], nullptr, 10) : 400;
  if (Count < 1 || Count > 0xFE00) {
    fprintf(stderr, "BenchDump: COUNT is 1 to 65024\n");
    return 2;
  }
  std::vector<UINT8> Table;
  std::vector<std::vector<UINT8>> Records = BenchProcessorCacheTable((UINT32)Count);
  Records.push_back({SMBIOS_TYPE_END_OF_TABLE, 4, 0, 0, 0, 0});
  for (size_t Index = 0; Index < Records.size(); Index++) {
    Records[Index][2] = (UINT8)(0x100 + Index);
    Records[Index][3] = (UINT8)((0x100 + Index) >> 8);
    Table.insert(Table.end(), Records[Index].begin(), Records[Index].end());
  }
  const SMBIOS_TABLE_VERSION Version = {3, 3, 0};
  std::vector<UINT8> File = SmbiosDumpBuild(&Version, Table);
  FILE *Out = fopen(Argv[1], "wb");
  if (Out == nullptr || fwrite(File.data(), 1, File.size(), Out) != File.size() || fclose(Out) != 0) {
    fprintf(stderr, "BenchDump: %s cannot be written\n", Argv[1]);
    return 1;
  }
  return 0;
}
