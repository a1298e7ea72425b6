// The runner drawing on a fresh GL device for each test: started, the 640 x 480
// area cleared to black, the plain blend, opaque white and no texture
// interpolation; reset afterwards. The test is skipped without GL.
#pragma once

#include <gtest/gtest.h>

#include "gl_window_fixture.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "start/Run_State.h"

class GLPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    gltest::IgnoreLeaks(true);
    if (!gltest::InstallGLDevice()) GTEST_SKIP() << "no GL context";
    SetBlendMode(0);
    SetTextureInterpolation(false);
    SetDrawAlpha(1);
    SetDrawColor(0xFFFFFF);
    ClearToColor(0);
  }
  void TearDown() override {
    ResetRunState();
    gltest::IgnoreLeaks(false);
  }
};
