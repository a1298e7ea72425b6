// A recording device for tests of 3D drawing and models: drawing in opaque
// white with repeat off, on the state a reset leaves (2D mode, an empty
// transform stack and builder).
#pragma once

#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_Draw.h"
#include "recording_device_fixture.h"

class Recording3DTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    SetDrawAlpha(1);
    SetDrawColor(0xFFFFFF);
    SetTextureRepeat(false);
    rec->ClearLog();
  }
  // The primitives drawn so far.
  std::vector<const platform::RecordingDevice::Call*> Draws() const {
    return rec->Calls("DrawPrimitiveUP");
  }
};
