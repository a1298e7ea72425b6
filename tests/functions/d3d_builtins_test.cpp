// The d3d_ built-ins: their rows, what each passes on (argument order, rounding,
// truth), what they return, and model saving under secure mode, on the
// recording device.
#include "functions/Function_3D.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <numbers>
#include <string>

#include "functions/Function_File.h"
#include "math_test_support.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_D3DX8.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Texture.h"
#include "tests/media/recording_3d_fixture.h"

namespace {

using builtin_test::Call;
using builtin_test::R;
using builtin_test::S;

// Calls the d3d_ built-ins as a game's code would reach them, by name through their function
// table, and compares the effect with the runtime's getters or with what the recording device
// noted. F finds the routine, Call passes it the values made by R and S, and the fixture's
// recorder keeps render states, matrices, lights and draws. Tests that examine draws clear the log
// first, so that index 0 is the draw just made. The table itself is checked without a device.
class D3DBuiltins : public Recording3DTest {
 protected:
  static FunctionRoutine F(std::string_view name) {
    return builtin_test::RoutineNamed(name, D3DFunctionRows());
  }
};

}  // namespace

// The entries are spot checks at fixed positions, so a row inserted or removed ahead of one of
// them shifts it and fails here. Index 73 is the last of the 74.
TEST(D3DRows, SeventyFourRowsInTheirOrder) {
  const auto rows = D3DFunctionRows();
  ASSERT_EQ(rows.size(), 74u);
  EXPECT_STREQ(rows[0].name, "d3d_start");
  EXPECT_STREQ(rows[9].name, "d3d_primitive_begin");
  EXPECT_STREQ(rows[20].name, "d3d_draw_block");
  EXPECT_STREQ(rows[26].name, "d3d_set_projection");
  EXPECT_STREQ(rows[30].name, "d3d_transform_set_identity");
  EXPECT_STREQ(rows[49].name, "d3d_light_define_direction");
  EXPECT_STREQ(rows[52].name, "d3d_model_create");
  EXPECT_STREQ(rows[73].name, "d3d_model_floor");
  // rfind with start position 0 can match only at the beginning, so this asks whether the name
  // starts with d3d_.
  for (const RFunctionRow& row : rows) EXPECT_EQ(std::string(row.name).rfind("d3d_", 0), 0u);
  struct Count {
    const char* name;
    int32_t argc;
  } counts[] = {{"d3d_set_fog", 4},
                {"d3d_vertex_normal_texture_color", 10},
                {"d3d_draw_cylinder", 11},
                {"d3d_draw_ellipsoid", 10},
                {"d3d_set_projection_ext", 13},
                {"d3d_transform_add_rotation_axis", 4},
                {"d3d_light_define_point", 6},
                {"d3d_model_draw", 5},
                {"d3d_model_vertex_normal_texture_color", 11},
                {"d3d_model_ellipsoid", 10}};
  for (const Count& c : counts) {
    // Without this flag a name absent from the table would skip the count check and pass
    // unnoticed.
    bool found = false;
    for (const RFunctionRow& row : rows)
      if (std::string(row.name) == c.name) {
        found = true;
        EXPECT_EQ(row.argument_count, c.argc) << c.name;
      }
    EXPECT_TRUE(found) << c.name;
  }
}

TEST_F(D3DBuiltins, ModeAndSettings) {
  Call(F("d3d_start"), {});
  EXPECT_TRUE(Is3DMode());
  // Truth starts at 0.5: 0.49 turns the setting off and 0.5 turns it on.
  Call(F("d3d_set_hidden"), {R(0.49)});
  EXPECT_FALSE(HiddenSurfaceRemoval());
  Call(F("d3d_set_hidden"), {R(0.5)});
  EXPECT_TRUE(HiddenSurfaceRemoval());
  Call(F("d3d_set_depth"), {R(20000)});
  // The depth is limited, so 20000 is stored as 16000.
  EXPECT_EQ(DrawDepth, 16000);
  Call(F("d3d_set_culling"), {R(1)});
  EXPECT_TRUE(Culling());
  Call(F("d3d_set_culling"), {R(0)});
  Call(F("d3d_set_perspective"), {R(0)});
  EXPECT_FALSE(Perspective());
  Call(F("d3d_set_lighting"), {R(1)});
  EXPECT_TRUE(Lighting());
  Call(F("d3d_set_lighting"), {R(0)});
  Call(F("d3d_set_shading"), {R(0)});
  EXPECT_FALSE(Shading());
  Call(F("d3d_set_shading"), {R(1)});
  // Fog: the colour is rounded (254.5 to 254, ties to even).
  Call(F("d3d_set_fog"), {R(1), R(254.5), R(10), R(100)});
  EXPECT_TRUE(FogEnabled());
  // Colours hold red in the lowest byte, while the device wants it in the third. 254 is 0xFE in
  // the red place, so it arrives as 0xFFFE0000 with full alpha.
  EXPECT_EQ(rec->renderStates[size_t(platform::RenderState::FogColor)], 0xFFFE0000u);
  Call(F("d3d_set_fog"), {R(0), R(0), R(0), R(1)});
  Call(F("d3d_end"), {});
  EXPECT_FALSE(Is3DMode());
  // The log is not cleared in this test, so the two resets cover entering and leaving 3D mode.
  EXPECT_EQ(rec->Calls("Reset").size(), 2u);
}

TEST_F(D3DBuiltins, PrimitivesWithAndWithoutTexture) {
  const int32_t tex = NewTexture(8, 8, false);
  // Draws the same three vertices after whichever begin routine is named, so the results differ
  // only by that call's arguments.
  auto draw = [&](const char* begin, std::initializer_list<RValue> args) {
    rec->ClearLog();
    Call(F(begin), args);
    Call(F("d3d_vertex"), {R(0), R(0), R(0)});
    Call(F("d3d_vertex_color"), {R(1), R(0), R(0), R(0x0000FF), R(0.5)});
    Call(F("d3d_vertex_normal_texture_color"),
         {R(2), R(3), R(4), R(0), R(0), R(-1), R(0.5), R(0.25), R(0x00FF00), R(1)});
    Call(F("d3d_primitive_end"), {});
    return Draws();
  };
  auto plain = draw("d3d_primitive_begin", {R(4)});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]->args[4], 0);  // no texture
  const auto& v = plain[0]->vertices;
  // Alpha 0.5 becomes 0x80, and the red 0x0000FF moves to the device's red byte, giving
  // 0x80FF0000.
  EXPECT_EQ(v[1].color, 0x80FF0000u);
  EXPECT_EQ(v[2].z, 4);
  EXPECT_EQ(v[2].nz, -1);
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(v[2].color, 0xFF00FF00u);
  // Texture -1 means none and gives the same 0 as the begin routine without a texture.
  EXPECT_EQ(draw("d3d_primitive_begin_texture", {R(4), R(-1)})[0]->args[4], 0);
  EXPECT_EQ(draw("d3d_primitive_begin_texture", {R(4), R(tex)})[0]->args[4],
            double(TextureSurface(tex)));
  // The kind is rounded: 4.5 is a triangle list (4), 5.5 a fan (6).
  EXPECT_EQ(draw("d3d_primitive_begin", {R(4.5)})[0]->args[0], 4);
  EXPECT_EQ(draw("d3d_primitive_begin", {R(5.5)})[0]->args[0], 6);
}

TEST_F(D3DBuiltins, ShapesTakeTheirCornersFirst) {
  // Each built-in and the shape it is, drawn the same way directly.
  struct Case {
    const char* name;
    std::vector<double> args;
    void (*direct)();
  } cases[] = {
      {"d3d_draw_block",
       {1, 2, 3, 4, 5, 6, -1, 2, 3},
       [] { DrawBlock(-1, 1, 2, 3, 4, 5, 6, 2, 3); }},
      {"d3d_draw_cylinder",
       {1, 2, 3, 4, 5, 6, -1, 2, 3, 0, 7},
       [] { DrawCylinder(-1, false, 7, 1, 2, 3, 4, 5, 6, 2, 3); }},
      {"d3d_draw_cone",
       {1, 2, 3, 4, 5, 6, -1, 2, 3, 0.5, 8.5},
       [] { DrawCone(-1, true, 8, 1, 2, 3, 4, 5, 6, 2, 3); }},
      {"d3d_draw_ellipsoid",
       {1, 2, 3, 4, 5, 6, -1, 2, 3, 10},
       [] { DrawEllipsoid(-1, 10, 1, 2, 3, 4, 5, 6, 2, 3); }},
      {"d3d_draw_wall", {1, 2, 3, 4, 5, 6, -1, 2, 3}, [] { DrawWall(-1, 1, 2, 3, 4, 5, 6, 2, 3); }},
      {"d3d_draw_floor",
       {1, 2, 3, 4, 5, 6, -1, 2, 3},
       [] { DrawFloor(-1, 1, 2, 3, 4, 5, 6, 2, 3); }},
  };
  for (const Case& c : cases) {
    // The array has room for the largest call, and only the first c.args.size() entries are
    // filled; that size is passed as the argument count.
    std::array<RValue, kMaxCallArguments> args;
    for (size_t i = 0; i < c.args.size(); ++i) args[i] = R(c.args[i]);
    RValue result;
    rec->ClearLog();
    F(c.name)(nullptr, nullptr, int(c.args.size()), args.data(), result);
    const auto viaBuiltin = Draws();
    // The values are copied out because Draws hands back pointers to recorded draws, and the log
    // is cleared before the direct call.
    std::vector<std::vector<float>> got;
    for (const auto* d : viaBuiltin)
      for (const auto& v : d->vertices) got.push_back({v.x, v.y, v.z, v.nx, v.u, v.v});
    rec->ClearLog();
    c.direct();
    std::vector<std::vector<float>> want;
    for (const auto* d : Draws())
      for (const auto& v : d->vertices) want.push_back({v.x, v.y, v.z, v.nx, v.u, v.v});
    // Two empty lists would compare equal, so a shape that drew nothing has to be ruled out
    // separately.
    EXPECT_FALSE(want.empty()) << c.name;
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST_F(D3DBuiltins, ProjectionsAndTransforms) {
  // Nine numbers in threes: the eye, the point looked at and the up direction.
  Call(F("d3d_set_projection"), {R(0), R(0), R(-10), R(0), R(0), R(0), R(0), R(1), R(0)});
  EXPECT_EQ(rec->transforms[size_t(platform::TransformKind::View)],
            D3DXMatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
  // The four extra numbers are the angle in degrees, the aspect ratio and the near and far planes;
  // 45 degrees reaches the matrix as pi / 4.
  Call(F("d3d_set_projection_ext"),
       {R(0), R(0), R(-10), R(0), R(0), R(0), R(0), R(1), R(0), R(45), R(2), R(1), R(100)});
  EXPECT_EQ(rec->transforms[size_t(platform::TransformKind::Projection)],
            D3DXMatrixPerspectiveFovLH(float(45 * std::numbers::pi / 180), 2, 1, 100));
  Call(F("d3d_set_projection_ortho"), {R(0), R(0), R(320), R(240), R(0)});
  // The height is passed negated, which turns the y axis over so that y grows downwards.
  EXPECT_EQ(rec->transforms[size_t(platform::TransformKind::Projection)],
            D3DXMatrixOrthoLH(320, -240, 1, 32000));
  Call(F("d3d_set_projection_perspective"), {R(0), R(0), R(320), R(240), R(0)});
  // The view is 1 wide, and its height is the ratio 240 / 320 = 0.75.
  EXPECT_EQ(rec->transforms[size_t(platform::TransformKind::Projection)],
            D3DXMatrixPerspectiveLH(1, 0.75f, 1, 32000));

  // Reads the recorded world matrix anew at each call, so the same point can be tried after every
  // change.
  auto world = [&](float x, float y, float z) {
    return D3DXVec3TransformCoord({x, y, z},
                                  rec->transforms[size_t(platform::TransformKind::World)]);
  };
  Call(F("d3d_transform_set_scaling"), {R(2), R(2), R(2)});
  Call(F("d3d_transform_add_translation"), {R(10), R(0), R(0)});
  // The translation is applied after the scaling: 1 * 2 + 10 = 12. The other order would give (1 +
  // 10) * 2 = 22.
  EXPECT_FLOAT_EQ(world(1, 0, 0).x, 12);
  // A set routine replaces the earlier matrix, so scaling and translation are gone. Turning by 90
  // about z takes x to -y, the opposite of the usual mathematical sense.
  Call(F("d3d_transform_set_rotation_axis"), {R(0), R(0), R(1), R(90)});
  EXPECT_NEAR(world(1, 0, 0).y, -1, 1e-6);

  // The stack: 1 and 0 for success; pop on an empty stack changes nothing.
  EXPECT_EQ(Call(F("d3d_transform_stack_empty"), {}).real, 1);
  EXPECT_EQ(Call(F("d3d_transform_stack_pop"), {}).real, 0);
  EXPECT_EQ(Call(F("d3d_transform_stack_top"), {}).real, 0);
  EXPECT_EQ(Call(F("d3d_transform_stack_discard"), {}).real, 0);
  EXPECT_NEAR(world(1, 0, 0).y, -1, 1e-6);
  EXPECT_EQ(Call(F("d3d_transform_stack_push"), {}).real, 1);
  // The identity overwrites the pushed rotation, so getting -1 again below can only come from the
  // stack.
  Call(F("d3d_transform_set_identity"), {});
  EXPECT_EQ(Call(F("d3d_transform_stack_empty"), {}).real, 0);
  // Top restores the matrix but leaves it on the stack, which is why the pop after it still
  // succeeds.
  EXPECT_EQ(Call(F("d3d_transform_stack_top"), {}).real, 1);
  EXPECT_NEAR(world(1, 0, 0).y, -1, 1e-6);
  EXPECT_EQ(Call(F("d3d_transform_stack_pop"), {}).real, 1);
  // The pop emptied the stack, so a fresh entry is pushed to give clear something to remove.
  Call(F("d3d_transform_stack_push"), {});
  Call(F("d3d_transform_stack_clear"), {});
  EXPECT_EQ(Call(F("d3d_transform_stack_empty"), {}).real, 1);
}

TEST_F(D3DBuiltins, LightsTakeTheirColourLast) {
  Call(F("d3d_light_define_point"), {R(2.5), R(1), R(2), R(3), R(40), R(0x0000FF)});
  Call(F("d3d_light_define_direction"), {R(1), R(0), R(0), R(1), R(0xFF0000)});
  Call(F("d3d_light_enable"), {R(2.5), R(0.5)});
  Call(F("d3d_light_enable"), {R(1), R(0.49)});
  ASSERT_EQ(rec->lights.Entries().count(2), 1u);  // 2.5 rounds to 2
  const platform::Light& point = rec->lights.Entries().at(2).light;
  // Type 1 is a point light and type 3, below, a directional one, as Direct3D numbers them.
  EXPECT_EQ(point.type, 1);
  EXPECT_EQ(point.position[2], 3);
  EXPECT_EQ(point.range, 40);
  // The colour 0x0000FF is pure red, so diffuse[0] is 1 and diffuse[2] is 0. The other light's
  // 0xFF0000 is pure blue and gives the reverse.
  EXPECT_EQ(point.diffuse[0], 1);
  EXPECT_EQ(point.diffuse[2], 0);
  EXPECT_TRUE(rec->lights.Entries().at(2).enabled);
  const platform::Light& sun = rec->lights.Entries().at(1).light;
  EXPECT_EQ(sun.type, 3);
  EXPECT_EQ(sun.direction[2], 1);
  EXPECT_EQ(sun.diffuse[2], 1);
  // The 0.49 counts as false; the light keeps its definition while it is off.
  EXPECT_FALSE(rec->lights.Entries().at(1).enabled);
}

TEST_F(D3DBuiltins, ModelsThroughTheirBuiltins) {
  const double m = Call(F("d3d_model_create"), {}).real;
  EXPECT_EQ(m, 0);
  EXPECT_EQ(Call(F("d3d_model_create"), {}).real, 1);
  Call(F("d3d_model_primitive_begin"), {R(m), R(6)});
  Call(F("d3d_model_vertex_normal_texture_color"),
       {R(m), R(1), R(2), R(3), R(0), R(0), R(1), R(0.5), R(0.5), R(255.5), R(1)});
  Call(F("d3d_model_vertex"), {R(m), R(4), R(5), R(6)});
  Call(F("d3d_model_vertex_texture"), {R(m), R(7), R(8), R(9), R(1), R(1)});
  Call(F("d3d_model_primitive_end"), {R(m)});
  Call(F("d3d_model_cylinder"),
       {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(2), R(3), R(0.7), R(12.5)});
  Call(F("d3d_model_ellipsoid"), {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(2), R(3), R(9)});
  const auto& r = GetModel(0)->Records();
  // One record per call: begin, three vertices, end, cylinder and ellipsoid.
  ASSERT_EQ(r.size(), 7u);
  // The colour 255.5 rounds to the even 256 and is stored that way, not cut to one byte.
  EXPECT_EQ(r[1], (RModelRecord{9, {1, 2, 3, 0, 0, 1, 0.5, 0.5, 256, 1}}));
  // The closed flag 0.7 is stored as 1 and the 12.5 steps as 12.
  EXPECT_EQ(r[5], (RModelRecord{11, {0, 0, 0, 1, 1, 1, 2, 3, 1, 12}}));
  EXPECT_EQ(r[6], (RModelRecord{13, {0, 0, 0, 1, 1, 1, 2, 3, 9}}));

  // Drawn at an offset with a texture; the result is nothing.
  const int32_t tex = NewTexture(4, 4, false);
  rec->ClearLog();
  EXPECT_EQ(Call(F("d3d_model_draw"), {R(m), R(10), R(20), R(30), R(tex)}).real, 0);
  const auto draws = Draws();
  // One draw for the primitive, three for the closed cylinder and five for the ellipsoid.
  ASSERT_EQ(draws.size(), 1u + 3 + 5);
  // The second vertex was stored at 4, 5, 6; the offset 10, 20, 30 moves its x to 14 and its z to
  // 36.
  EXPECT_EQ(draws[0]->vertices[1].x, 14);
  EXPECT_EQ(draws[0]->vertices[1].z, 36);
  for (const auto* d : draws) EXPECT_EQ(d->args[4], double(TextureSurface(tex)));

  Call(F("d3d_model_clear"), {R(m)});
  // Clearing empties the model but keeps its index in use; only destroying gives the index back.
  EXPECT_EQ(GetModel(0)->Count(), 0);
  Call(F("d3d_model_destroy"), {R(m)});
  EXPECT_FALSE(ModelExists(0));
  // The lowest free index is handed out again: 0 is reused although model 1 still exists.
  EXPECT_EQ(Call(F("d3d_model_create"), {}).real, 0);
}

TEST_F(D3DBuiltins, LoadAndSaveReturnNothingAndSaveObeysSecureMode) {
  namespace fs = std::filesystem;
  // The process id keeps runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("kelvo_d3d_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "m.txt").string();
  const double m = Call(F("d3d_model_create"), {}).real;
  // A single block is a single record, which is the count expected after loading the file.
  Call(F("d3d_model_block"), {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(1), R(1)});

  builtin_test::RuntimeErrorCapture errors;
  EXPECT_EQ(Call(F("d3d_model_save"), {R(m), S(file)}).real, 0);
  ASSERT_TRUE(fs::exists(file));
  const double other = Call(F("d3d_model_create"), {}).real;
  EXPECT_EQ(Call(F("d3d_model_load"), {R(other), S(file)}).real, 0);
  EXPECT_EQ(GetModel(int32_t(other))->Count(), 1);
  EXPECT_EQ(Call(F("d3d_model_load"), {R(other), S(file + ".none")}).real, 0);
  // A failed load still empties the model: the record loaded just before is gone, and no error is
  // raised.
  EXPECT_EQ(GetModel(int32_t(other))->Count(), 0);
  EXPECT_TRUE(errors.messages().empty());

  // In secure mode a name with a separator is refused, as the file built-ins
  // refuse it; a plain name is written.
  fs::remove(file);
  SetSecureModeOption(true);
  // The option is read into effect by this call, so each change of it is followed by one.
  ReadSecureMode();
  Call(F("d3d_model_save"), {R(m), S(file)});
  const char* cwd_name = "kelvo_d3d_secure_model.txt";
  Call(F("d3d_model_save"), {R(m), S(cwd_name)});
  // Switched back before the checks, so the mode does not carry over into later tests.
  SetSecureModeOption(false);
  ReadSecureMode();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(errors.messages(),
            std::vector<std::string>{"In secure mode you cannot write file " + file});
  EXPECT_TRUE(fs::exists(cwd_name));
  // The plain name was written to the working directory, outside the scratch folder, and so needs
  // its own removal.
  fs::remove(cwd_name);
  fs::remove_all(folder);
}
