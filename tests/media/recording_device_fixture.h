// The runner's drawing device is a recording device for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "media/Graphics_D3D.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Services.h"
#include "start/Run_State.h"

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    ASSERT_TRUE(InitDevice(0, 640, 480, false));
    rec->ClearLog();
  }
  void TearDown() override { ResetRunState(); }

  // The vertices of the last primitive drawn.
  const platform::RecordingDevice::Call& LastDraw() const {
    auto draws = rec->Calls("DrawPrimitiveUP");
    EXPECT_FALSE(draws.empty());
    return *draws.back();
  }

  platform::RecordingDevice* rec = nullptr;
  platform::ScopedServices services{{.device = platform::FakeFactory(rec)}};
};
