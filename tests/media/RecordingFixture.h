// Installs a recording device as the drawing device for a test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "media/Graphics_D3D.h"
#include "platform/Platform_Device.h"

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<platform::RecordingDevice>();
    rec = device.get();
    InstallDevice(std::move(device));
    rec->ClearLog();
  }
  void TearDown() override { FreeDevice(); }

  // The vertices of the last primitive drawn.
  const platform::RecordingDevice::Call& LastDraw() const {
    auto draws = rec->Calls("DrawPrimitiveUP");
    EXPECT_FALSE(draws.empty());
    return *draws.back();
  }

  platform::RecordingDevice* rec = nullptr;
};
