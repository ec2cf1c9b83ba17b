// A fresh simulated machine for every test: memory cleared, system table rebuilt, nothing fed.
#pragma once

#include <gtest/gtest.h>

#include "Guids.h"
#include "HostPlatform.h"
#include "ServicesLib.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostMemoryReset();
    mSt = HostSystemTableInit();
    ServicesLibInit(nullptr, mSt);
    HostConsoleFeedKeys({});
    HostSetRuntimeBackend(nullptr);
  }
  void TearDown() override { HostConsoleCapture(nullptr); }

  EFI_SYSTEM_TABLE *mSt = nullptr;
  EFI_BOOT_SERVICES *Bs() const { return mSt->BootServices; }
};
