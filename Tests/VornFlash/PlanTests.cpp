// Plans as data: a request over a flash held here becomes the steps the executor will run, in the part's
// 4 KiB erase blocks, with the volume guard, the merged runs and the refusals, before anything is read
// or written.
#include <cstring>
#include <functional>
#include <tuple>

#include "FlashFixture.h"

namespace {

typedef std::tuple<FLASH_STEP_KIND, UINT32, UINT32, UINT32> STEP;  // kind, offset, size, bytes programmed
STEP Progress() { return {FLASH_STEP_PROGRESS, 0, 0, 0}; }
STEP Rewrite(UINT32 Offset, UINT32 Size = 0x1000, UINT32 Written = 0x1000) {
  return {FLASH_STEP_REWRITE, Offset, Size, Written};
}
STEP Program(UINT32 Offset, UINT32 Size) { return {FLASH_STEP_PROGRAM, Offset, Size, Size}; }
STEP Done() { return {FLASH_STEP_DONE, 0, 0, 0}; }

class PlanTest : public FlashFixture {
 public:
  void SetUp() override {
    FlashFixture::SetUp();
    Reset();
  }
  void Reset() {
    Guarded.clear();
    Flash.assign(0x40000, 0);
    for (UINTN Index = 0; Index < Flash.size(); Index++) {
      Flash[Index] = (UINT8)(Index % 251);
    }
    Image = Flash;
    memset(&Request, 0, sizeof(Request));
  }
  // The plan's steps (progress and done reduced to their kind), or the refusal.
  std::vector<STEP> Plan(FLASH_PLAN_PROBLEM *Problem = nullptr) {
    FLASH_PLAN Plan;
    EFI_STATUS Status = PlanUpdate(&Request, Flash.data(), (UINT32)Flash.size(), &Plan);
    std::vector<STEP> Steps;
    for (UINT32 Index = 0; Index < Plan.StepCount; Index++) {
      const FLASH_STEP &Step = Plan.Steps[Index];
      BOOLEAN Line = Step.Kind == FLASH_STEP_PROGRESS || Step.Kind == FLASH_STEP_DONE;
      Steps.push_back(Line ? STEP{Step.Kind, 0, 0, 0} : STEP{Step.Kind, Step.Offset, Step.Size, Step.WriteSize});
      if (Step.Data != nullptr) {
        // What a step leaves is what the request wants there.
        EXPECT_EQ(memcmp(Step.Data, Wanted(Step).data(), Step.Size), 0) << Step.Offset;
      }
    }
    if (Problem != nullptr) {
      *Problem = Plan.Problem;
    }
    EXPECT_EQ(EFI_ERROR(Status), Plan.Problem != FLASH_PLAN_OK);
    FreePlan(&Plan);
    return Steps;
  }
  std::vector<UINT8> Wanted(const FLASH_STEP &Step) {
    std::vector<UINT8> Bytes(Image.begin() + Step.Offset, Image.begin() + Step.Offset + Step.Size);
    for (UINT32 Index = 0; Index < Step.Size; Index++) {
      for (const FLASH_RANGE &Volume : Guarded) {
        // The signature's bytes: FFh while the volume is rewritten, the image's when programmed.
        UINT64 At = Step.Offset + Index;
        if (Step.Kind == FLASH_STEP_REWRITE && At >= Volume.Offset + FV_SIGNATURE_OFFSET &&
            At < Volume.Offset + FV_SIGNATURE_OFFSET + 4) {
          Bytes[Index] = 0xFF;
        }
      }
    }
    return Bytes;
  }
  void Area(UINT32 Offset, UINT64 Size) { AddArea(&Request, Offset, Size, Image.data() + Offset, Offset + Size, u"Area"); }
  void Volume(UINT64 Offset, UINT64 Size) {
    Request.Volumes[Request.VolumeCount++] = {Offset, Size};
    Guarded.push_back({Offset, Size});
  }
  void Keep(UINT64 Offset, UINT64 Size) { Request.Kept[Request.KeptCount++] = {Offset, Size}; }

  std::vector<UINT8> Flash;
  std::vector<UINT8> Image;
  FLASH_REQUEST Request;
  std::vector<FLASH_RANGE> Guarded;
};

TEST_F(PlanTest, OnlyChangedEraseBlocksAreRewrittenAndARunOfThemIsOne) {
  Area(0x10000, 0x20000);
  EXPECT_EQ(Plan(), (std::vector<STEP>{Progress(), Progress(), Done()}));
  Image[0x11234] ^= 1;
  for (UINT32 At = 0x20000; At < 0x30000; At += 0x1000) {
    Image[At + 5] ^= 1;
  }
  EXPECT_EQ(Plan(), (std::vector<STEP>{Progress(), Rewrite(0x11000), Progress(), Rewrite(0x20000, 0x10000, 0x10000), Done()}));
}

TEST_F(PlanTest, AVolumeIsOpenedInTheSignaturesEraseBlockAndClosedAfterItsLastChange) {
  // A volume at 10000h whose third erase block changes; the signature's block itself is unchanged.
  Area(0x10000, 0x10000);
  Volume(0x10000, 0x10000);
  Image[0x12345] ^= 1;
  EXPECT_EQ(Plan(), (std::vector<STEP>{Progress(), Rewrite(0x10000), Rewrite(0x12000), Program(0x10028, 4), Done()}));
  // At an offset off the 64 KiB blocks: the erase block that holds the signature is the first.
  Reset();
  Image[0x12345] ^= 1;
  Area(0x11000, 0x8000);
  Volume(0x11000, 0x8000);
  EXPECT_EQ(Plan(), (std::vector<STEP>{Rewrite(0x11000, 0x2000, 0x2000), Program(0x11028, 4), Done()}));
}

TEST_F(PlanTest, WhatCannotBeWrittenSafelyIsRefusedBeforeAStep) {
  struct CASE {
    const char *Name;
    std::function<void(PlanTest *)> Build;
    FLASH_PLAN_PROBLEM Problem;
  } Cases[] = {
      {"an area over a kept range", [](PlanTest *Test) { Test->Area(0x10000, 0x10000); Test->Keep(0x18000, 0x100); },
       FLASH_PLAN_KEPT_WRITTEN},
      {"a changed erase block that holds kept bytes",
       [](PlanTest *Test) {
         Test->Area(0x10000, 0x800);
         Test->Keep(0x10800, 0x800);
         Test->Image[0x10000] ^= 1;
       },
       FLASH_PLAN_KEPT_ERASED},
      {"two volumes in one changed erase block",
       [](PlanTest *Test) {
         Test->Area(0x10000, 0x2000);
         Test->Volume(0x10000, 0x1800);
         Test->Volume(0x11800, 0x800);
         Test->Image[0x11900] ^= 1;
       },
       FLASH_PLAN_VOLUMES_SHARE},
      {"an area past the flash", [](PlanTest *Test) { Test->Area(0x3F000, 0x2000); }, FLASH_PLAN_OUTSIDE},
  };
  for (const CASE &Case : Cases) {
    Reset();
    Case.Build(this);
    FLASH_PLAN_PROBLEM Problem = FLASH_PLAN_OK;
    std::vector<STEP> Steps = Plan(&Problem);
    EXPECT_TRUE(Steps.empty()) << Case.Name << " " << testing::PrintToString(Steps);
    EXPECT_EQ(Problem, Case.Problem) << Case.Name;
  }
}

}  // namespace
