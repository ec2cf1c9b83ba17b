// The built database kept beside its description: taken while the description is the file it was built
// from, built again (and written again) when the description changes or the cache is not whole.
#include <sys/stat.h>
#include <unistd.h>

#include "CfgFixture.h"
#include "MachineFiles.h"
#include "SetupItemsCache.h"
#include "SetupItemsService.h"

namespace {

using SetupCacheTest = CfgFixture;

const char kSmall[] = R"json({
  "variables": [{"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16}],
  "items": [{"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0,
             "max": 10}]
})json";

// The same with a second item: a cache of it, under the small description's key, shows whether the cache
// was taken.
const char kLarger[] = R"json({
  "variables": [{"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16}],
  "items": [{"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0,
             "max": 10},
            {"name": "Extra", "variable": "Setup", "offset": 5, "kind": "numeric", "default": 7, "min": 0,
             "max": 10}]
})json";

SETUP_DB_IMAGE Built(const char *Json) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  EXPECT_TRUE(SetupDbParseJson(Json, &Description, &Error)) << Error;
  return SetupDbBuild(&Description);
}

BOOLEAN SameImage(const SETUP_DB_IMAGE &Left, const SETUP_DB_IMAGE &Right) {
  return Left.Tables == Right.Tables && Left.Names == Right.Names && Left.Options == Right.Options &&
         Left.Comments == Right.Comments && Left.OptionTexts == Right.OptionTexts && Left.Defaults == Right.Defaults;
}

TEST_F(SetupCacheTest, TakenForItsDescriptionAndBuiltAgainWhenItChanges) {
  const std::string Description = MachineFilePath(SETUP_ITEMS_FILE);
  const std::string Cache = MachineFilePath(SETUP_ITEMS_CACHE_FILE);
  ASSERT_EQ(SetupItemsInstall(kSmall), EFI_SUCCESS);
  Resume();
  EXPECT_EQ(Cfg({"-r", "Delay"}).Output, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA )\n");
  SETUP_ITEMS_CACHE_KEY Key;
  ASSERT_TRUE(SetupItemsCacheKey(Description, &Key));
  SETUP_DB_IMAGE Read;
  ASSERT_TRUE(SetupItemsCacheRead(&Key, &Read)) << "the first build wrote the cache";
  EXPECT_TRUE(SameImage(Read, Built(kSmall)));

  // A cache under this key is taken as it is: the larger database answers (its value from the variable).
  SETUP_DB_IMAGE Larger = Built(kLarger);
  SetupItemsCacheWrite(&Key, &Larger);
  Resume();
  EXPECT_EQ(Cfg({"-r", "Extra"}).Output, "Start Get value\nExtra = 0x0; ( 0x0 ~ 0xA )\n");

  // The description changed (another file in its place): built from it again, and the cache rewritten.
  ASSERT_EQ(MachineWriteText(Description, std::string(kSmall) + "\n"), EFI_SUCCESS);
  Resume();
  EXPECT_EQ(Cfg({"-r", "Extra"}).Output, "Start Get value\nExtra not exist\nVorncfg process failed\n");
  ASSERT_TRUE(SetupItemsCacheKey(Description, &Key));
  ASSERT_TRUE(SetupItemsCacheRead(&Key, &Read));
  EXPECT_TRUE(SameImage(Read, Built(kSmall)));

  // A cache that is no cache (cut short, or a directory in its place) is built again; only the failed
  // write over a directory says so.
  std::vector<UINT8> Bytes;
  ASSERT_EQ(MachineReadFile(Cache, &Bytes, TRUE), EFI_SUCCESS);
  Bytes.resize(Bytes.size() / 2);
  ASSERT_EQ(MachineWriteFile(Cache, Bytes), EFI_SUCCESS);
  Resume();
  TOOL_RESULT Result = Cfg({"-r", "Delay"});
  EXPECT_EQ(Result.Output, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA )\n");
  ASSERT_TRUE(SetupItemsCacheRead(&Key, &Read)) << "written whole again";
  ASSERT_EQ(unlink(Cache.c_str()), 0);
  ASSERT_EQ(mkdir(Cache.c_str(), 0700), 0);
  Resume();
  EXPECT_EQ(Cfg({"-r", "Delay"}).Output, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA )\n");
  ASSERT_EQ(rmdir(Cache.c_str()), 0);
}

// Only a whole file of this builder for this key decodes; every cut, another key and a byte more do not.
TEST(SetupCacheFile, OnlyAWholeFileForItsKeyDecodes) {
  SETUP_DB_IMAGE Image = Built(kLarger);
  SETUP_ITEMS_CACHE_KEY Key = {1234, 1, 2, 3, 4, 5, 6};
  std::vector<UINT8> Bytes = SetupItemsCacheEncode(&Key, &Image);
  SETUP_DB_IMAGE Read;
  ASSERT_TRUE(SetupItemsCacheDecode(Bytes, &Key, &Read));
  EXPECT_TRUE(SameImage(Read, Image));
  for (UINTN Length = 0; Length < Bytes.size(); Length++) {
    std::vector<UINT8> Cut(Bytes.begin(), Bytes.begin() + (std::ptrdiff_t)Length);
    ASSERT_FALSE(SetupItemsCacheDecode(Cut, &Key, &Read)) << Length;
    EXPECT_TRUE(Read.Tables.empty() && Read.Defaults.empty()) << Length;
  }
  std::vector<UINT8> Longer = Bytes;
  Longer.push_back(0);
  EXPECT_FALSE(SetupItemsCacheDecode(Longer, &Key, &Read));
  for (UINTN Word = 0; Word < sizeof(Key) / sizeof(UINT64); Word++) {
    SETUP_ITEMS_CACHE_KEY Other = Key;
    ((UINT64 *)&Other)[Word]++;
    EXPECT_FALSE(SetupItemsCacheDecode(Bytes, &Other, &Read)) << Word;
  }
  std::vector<UINT8> OtherBuilder = Bytes;
  OtherBuilder[8] ^= 1;
  EXPECT_FALSE(SetupItemsCacheDecode(OtherBuilder, &Key, &Read));
}

}  // namespace
