// The d3d_ built-ins over 3D drawing and the models.
#include "functions/Function_3D.h"

#include "base/Support_Number.h"
#include "functions/Function_File.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_3D_Model.h"
#include "media/Graphics_D3D.h"

namespace {

using Args = const RValue*;

// Reads the argument's real without looking at its kind. Models, textures, lights, primitive kinds
// and step counts all go through this one conversion.
int32_t I(Args a, int i) { return number::RoundToInt32(a[i].real); }
// Converted as a signed integer first and then reinterpreted, so -1 becomes 0xFFFFFFFF.
uint32_t Color(Args a, int i) { return uint32_t(I(a, i)); }
double R(Args a, int i) { return a[i].real; }
// A script's truth value: 0.5 and above is true, while 0.49, negative numbers and NaN are false.
bool B(Args a, int i) { return a[i].real >= 0.5; }

// The routines take no self or other, and give nothing unless they say so.
#define D3D_ROUTINE(name) \
  void name(CInstance*, CInstance*, int, [[maybe_unused]] Args a, [[maybe_unused]] RValue& result)

// Start and end are the two states of one switch; neither takes arguments or gives a result.
D3D_ROUTINE(F_D3DStart) { Set3DMode(true); }
D3D_ROUTINE(F_D3DEnd) { Set3DMode(false); }
D3D_ROUTINE(F_D3DSetPerspective) { SetPerspective(B(a, 0)); }
D3D_ROUTINE(F_D3DSetHidden) { SetHiddenSurfaceRemoval(B(a, 0)); }
D3D_ROUTINE(F_D3DSetDepth) { SetDrawDepth(R(a, 0)); }
D3D_ROUTINE(F_D3DSetLighting) { SetLighting(B(a, 0)); }
D3D_ROUTINE(F_D3DSetShading) { SetShading(B(a, 0)); }
// The flag comes first, then the colour, then two reals, handed on in the script's order.
D3D_ROUTINE(F_D3DSetFog) { SetFog(B(a, 0), Color(a, 1), R(a, 2), R(a, 3)); }
D3D_ROUTINE(F_D3DSetCulling) { SetCulling(B(a, 0)); }

// Shares BeginPrimitive3D with the textured form; -1 takes the place of the texture number that
// form reads from argument 1.
D3D_ROUTINE(F_D3DPrimitiveBegin) { BeginPrimitive3D(I(a, 0), -1); }
D3D_ROUTINE(F_D3DPrimitiveBeginTexture) { BeginPrimitive3D(I(a, 0), I(a, 1)); }
D3D_ROUTINE(F_D3DPrimitiveEnd) { EndPrimitive3D(); }
D3D_ROUTINE(F_D3DVertex) { AddVertex3D(R(a, 0), R(a, 1), R(a, 2)); }
// Each vertex form appends its extras to the position in 0 .. 2, so the index of a colour depends
// on what precedes it: 3 here, 5 after texture coordinates, 6 after a normal and 8 after both.
D3D_ROUTINE(F_D3DVertexColor) { AddVertex3DColor(R(a, 0), R(a, 1), R(a, 2), Color(a, 3), R(a, 4)); }
D3D_ROUTINE(F_D3DVertexTexture) { AddVertex3DTexture(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4)); }
D3D_ROUTINE(F_D3DVertexTextureColor) {
  AddVertex3DTextureColor(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), Color(a, 5), R(a, 6));
}
// The normal takes 3 .. 5, directly after the position, and pushes whatever follows three places
// up.
D3D_ROUTINE(F_D3DVertexNormal) {
  AddVertex3DNormal(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5));
}
// Takes eight arguments like the normal and texture form, but argument 6 is a colour here and a
// real there, so the two cannot share a body.
D3D_ROUTINE(F_D3DVertexNormalColor) {
  AddVertex3DNormalColor(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), Color(a, 6),
                         R(a, 7));
}
D3D_ROUTINE(F_D3DVertexNormalTexture) {
  AddVertex3DNormalTexture(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7));
}
// The longest vertex form: position 0 .. 2, normal 3 .. 5, texture coordinates 6 and 7, colour 8
// and a last real 9.
D3D_ROUTINE(F_D3DVertexNormalTextureColor) {
  AddVertex3DNormalTextureColor(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6),
                                R(a, 7), Color(a, 8), R(a, 9));
}

// Shapes: the corners, then the texture and the repeats (and the cylinder's
// closed flag and steps) after them.
#define CORNERS R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5)
// The script gives the texture after the corners, at 6, while the drawing call wants it first.
// CORNERS expands to six arguments, so the call receives nine.
D3D_ROUTINE(F_D3DDrawBlock) { DrawBlock(I(a, 6), CORNERS, R(a, 7), R(a, 8)); }
// The closed flag and the steps come last in the script, at 9 and 10, but go ahead of the corners
// in the call.
D3D_ROUTINE(F_D3DDrawCylinder) {
  DrawCylinder(I(a, 6), B(a, 9), I(a, 10), CORNERS, R(a, 7), R(a, 8));
}
D3D_ROUTINE(F_D3DDrawCone) { DrawCone(I(a, 6), B(a, 9), I(a, 10), CORNERS, R(a, 7), R(a, 8)); }
// There is no closed flag here, so the steps are argument 9, not 10 as for the cylinder and cone.
D3D_ROUTINE(F_D3DDrawEllipsoid) { DrawEllipsoid(I(a, 6), I(a, 9), CORNERS, R(a, 7), R(a, 8)); }
D3D_ROUTINE(F_D3DDrawWall) { DrawWall(I(a, 6), CORNERS, R(a, 7), R(a, 8)); }
D3D_ROUTINE(F_D3DDrawFloor) { DrawFloor(I(a, 6), CORNERS, R(a, 7), R(a, 8)); }
#undef CORNERS

// The nine leading reals common to the plain and the extended projection; a change here moves
// both.
#define NINE R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8)
D3D_ROUTINE(F_D3DSetProjection) { SetProjectionLookAt(NINE); }
D3D_ROUTINE(F_D3DSetProjectionExt) {
  // Arguments 9 .. 12 follow the shared nine, which makes thirteen in all.
  SetProjectionExt(NINE, R(a, 9), R(a, 10), R(a, 11), R(a, 12));
}
#undef NINE
D3D_ROUTINE(F_D3DSetProjectionOrtho) {
  SetProjectionOrtho(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}
D3D_ROUTINE(F_D3DSetProjectionPerspective) {
  SetProjectionPerspective(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}

// The set and add families below mirror each other argument for argument, differing only in the
// SetTransform or AddTransform routine they reach. A change to one layout normally needs the same
// change in the other.
D3D_ROUTINE(F_D3DTransformSetIdentity) { SetTransformIdentity(); }
D3D_ROUTINE(F_D3DTransformSetTranslation) { SetTransformTranslation(R(a, 0), R(a, 1), R(a, 2)); }
D3D_ROUTINE(F_D3DTransformSetScaling) { SetTransformScaling(R(a, 0), R(a, 1), R(a, 2)); }
D3D_ROUTINE(F_D3DTransformSetRotationX) { SetTransformRotationX(R(a, 0)); }
D3D_ROUTINE(F_D3DTransformSetRotationY) { SetTransformRotationY(R(a, 0)); }
D3D_ROUTINE(F_D3DTransformSetRotationZ) { SetTransformRotationZ(R(a, 0)); }
// Four reals, where the rotations about a fixed axis take only one.
D3D_ROUTINE(F_D3DTransformSetRotationAxis) {
  SetTransformRotationAxis(R(a, 0), R(a, 1), R(a, 2), R(a, 3));
}
D3D_ROUTINE(F_D3DTransformAddTranslation) { AddTransformTranslation(R(a, 0), R(a, 1), R(a, 2)); }
D3D_ROUTINE(F_D3DTransformAddScaling) { AddTransformScaling(R(a, 0), R(a, 1), R(a, 2)); }
D3D_ROUTINE(F_D3DTransformAddRotationX) { AddTransformRotationX(R(a, 0)); }
D3D_ROUTINE(F_D3DTransformAddRotationY) { AddTransformRotationY(R(a, 0)); }
D3D_ROUTINE(F_D3DTransformAddRotationZ) { AddTransformRotationZ(R(a, 0)); }
D3D_ROUTINE(F_D3DTransformAddRotationAxis) {
  AddTransformRotationAxis(R(a, 0), R(a, 1), R(a, 2), R(a, 3));
}
D3D_ROUTINE(F_D3DTransformStackClear) { ClearTransformStack(); }
// Scripts have no separate boolean here: the answer is returned as the real 1 or 0, as in the four
// stack routines that follow.
D3D_ROUTINE(F_D3DTransformStackEmpty) { result.SetReal(TransformStackEmpty() ? 1 : 0); }
D3D_ROUTINE(F_D3DTransformStackPush) { result.SetReal(PushTransform() ? 1 : 0); }
D3D_ROUTINE(F_D3DTransformStackPop) { result.SetReal(PopTransform() ? 1 : 0); }
// Unlike the clear, this hands the routine's own answer back to the script, so a caller can tell
// whether it took effect.
D3D_ROUTINE(F_D3DTransformStackTop) { result.SetReal(ApplyTopTransform() ? 1 : 0); }
D3D_ROUTINE(F_D3DTransformStackDiscard) { result.SetReal(DiscardTransform() ? 1 : 0); }

// The light number first, its colour last.
D3D_ROUTINE(F_D3DLightDefineDirection) {
  // The colour moves from the last argument to second place in the call, ahead of the three reals.
  DefineDirectionalLight(I(a, 0), Color(a, 4), R(a, 1), R(a, 2), R(a, 3));
}
D3D_ROUTINE(F_D3DLightDefinePoint) {
  // One more real than the directional light has, at 4, so the colour is found at 5.
  DefinePointLight(I(a, 0), Color(a, 5), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}
D3D_ROUTINE(F_D3DLightEnable) { EnableLight(I(a, 0), B(a, 1)); }

D3D_ROUTINE(F_D3DModelCreate) { result.SetReal(CreateModel()); }
D3D_ROUTINE(F_D3DModelDestroy) { DestroyModel(I(a, 0)); }
D3D_ROUTINE(F_D3DModelClear) { ClearModel(I(a, 0)); }
// Whether the file was read or written is not returned.
D3D_ROUTINE(F_D3DModelLoad) { LoadModel(I(a, 0), a[1].string.view()); }
D3D_ROUTINE(F_D3DModelSave) {
  // The model is checked first, so for a missing model RefuseSecureWrite is not even asked. Both
  // refusals end without a result, and nothing reaches SaveModel.
  if (!ModelExists(I(a, 0)) || RefuseSecureWrite(a[1].string.view())) return;
  SaveModel(I(a, 0), a[1].string.view());
}
// The integer at 4 comes last both in the script and in the call, unlike the drawing shapes, which
// pass theirs first.
D3D_ROUTINE(F_D3DModelDraw) { DrawModel(I(a, 0), R(a, 1), R(a, 2), R(a, 3), I(a, 4)); }
D3D_ROUTINE(F_D3DModelPrimitiveBegin) { AddModelPrimitiveBegin(I(a, 0), I(a, 1)); }
D3D_ROUTINE(F_D3DModelPrimitiveEnd) { AddModelPrimitiveEnd(I(a, 0)); }

// Model vertices and shapes: the model, then what the drawing form takes
// without the texture.
#define XYZ R(a, 1), R(a, 2), R(a, 3)
// The model number takes argument 0, so the position and all that follows it sit one place higher
// than in d3d_vertex.
D3D_ROUTINE(F_D3DModelVertex) { AddModelVertex(I(a, 0), XYZ); }
// The colour goes on as a signed integer here, through I, whereas the direct drawing forms use
// Color.
D3D_ROUTINE(F_D3DModelVertexColor) { AddModelVertexColor(I(a, 0), XYZ, I(a, 4), R(a, 5)); }
D3D_ROUTINE(F_D3DModelVertexTexture) { AddModelVertexTexture(I(a, 0), XYZ, R(a, 4), R(a, 5)); }
D3D_ROUTINE(F_D3DModelVertexTextureColor) {
  AddModelVertexTextureColor(I(a, 0), XYZ, R(a, 4), R(a, 5), I(a, 6), R(a, 7));
}
D3D_ROUTINE(F_D3DModelVertexNormal) {
  AddModelVertexNormal(I(a, 0), XYZ, R(a, 4), R(a, 5), R(a, 6));
}
// As with direct drawing, this and the next form both take nine arguments but differ at 7: an
// integer colour here, a real there.
D3D_ROUTINE(F_D3DModelVertexNormalColor) {
  AddModelVertexNormalColor(I(a, 0), XYZ, R(a, 4), R(a, 5), R(a, 6), I(a, 7), R(a, 8));
}
D3D_ROUTINE(F_D3DModelVertexNormalTexture) {
  AddModelVertexNormalTexture(I(a, 0), XYZ, R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8));
}
// The ten arguments of the direct form moved up by one: the colour is at 9 and the last real at
// 10.
D3D_ROUTINE(F_D3DModelVertexNormalTextureColor) {
  AddModelVertexNormalTextureColor(I(a, 0), XYZ, R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8),
                                   I(a, 9), R(a, 10));
}
#undef XYZ
// Defined again under the same name, one place higher than for the drawing shapes, because
// argument 0 is now the model. The #undef of the earlier one makes this possible.
#define CORNERS R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6)
// The added model and the dropped texture cancel out: corners move from 0 .. 5 to 1 .. 6, and the
// repeats stay at 7 and 8.
D3D_ROUTINE(F_D3DModelBlock) { AddModelBlock(I(a, 0), CORNERS, R(a, 7), R(a, 8)); }
// Closed flag and steps have the same indices as in d3d_draw_cylinder, 9 and 10, but here they
// also stay last in the call.
D3D_ROUTINE(F_D3DModelCylinder) {
  AddModelCylinder(I(a, 0), CORNERS, R(a, 7), R(a, 8), B(a, 9), I(a, 10));
}
D3D_ROUTINE(F_D3DModelCone) { AddModelCone(I(a, 0), CORNERS, R(a, 7), R(a, 8), B(a, 9), I(a, 10)); }
// Steps at 9 again, since an ellipsoid has no closed flag.
D3D_ROUTINE(F_D3DModelEllipsoid) { AddModelEllipsoid(I(a, 0), CORNERS, R(a, 7), R(a, 8), I(a, 9)); }
D3D_ROUTINE(F_D3DModelWall) { AddModelWall(I(a, 0), CORNERS, R(a, 7), R(a, 8)); }
D3D_ROUTINE(F_D3DModelFloor) { AddModelFloor(I(a, 0), CORNERS, R(a, 7), R(a, 8)); }
#undef CORNERS
#undef D3D_ROUTINE

// Each row ties a script name to its routine and a number one above the highest argument index the
// routine reads: d3d_set_fog reads 0 .. 3 and has 4. The routines do not check how many arguments
// they get, so a routine that starts reading a further one needs its row changed too.
constexpr RFunctionRow kRows[] = {
    // Mode and settings.
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_lighting", F_D3DSetLighting, 1},
    {"d3d_set_shading", F_D3DSetShading, 1},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_set_culling", F_D3DSetCulling, 1},
    // Primitives and vertices.
    {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_D3DPrimitiveEnd, 0},
    {"d3d_vertex", F_D3DVertex, 3},
    {"d3d_vertex_color", F_D3DVertexColor, 5},
    {"d3d_vertex_texture", F_D3DVertexTexture, 5},
    {"d3d_vertex_texture_color", F_D3DVertexTextureColor, 7},
    {"d3d_vertex_normal", F_D3DVertexNormal, 6},
    {"d3d_vertex_normal_color", F_D3DVertexNormalColor, 8},
    {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColor, 10},
    // Shapes.
    {"d3d_draw_block", F_D3DDrawBlock, 9},
    {"d3d_draw_cylinder", F_D3DDrawCylinder, 11},
    {"d3d_draw_cone", F_D3DDrawCone, 11},
    {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10},
    {"d3d_draw_wall", F_D3DDrawWall, 9},
    {"d3d_draw_floor", F_D3DDrawFloor, 9},
    // Projections.
    {"d3d_set_projection", F_D3DSetProjection, 9},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
    // World transform and its stack.
    {"d3d_transform_set_identity", F_D3DTransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_D3DTransformSetTranslation, 3},
    {"d3d_transform_set_scaling", F_D3DTransformSetScaling, 3},
    {"d3d_transform_set_rotation_x", F_D3DTransformSetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_D3DTransformSetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_D3DTransformSetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_D3DTransformSetRotationAxis, 4},
    {"d3d_transform_add_translation", F_D3DTransformAddTranslation, 3},
    {"d3d_transform_add_scaling", F_D3DTransformAddScaling, 3},
    {"d3d_transform_add_rotation_x", F_D3DTransformAddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_D3DTransformAddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_D3DTransformAddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_D3DTransformAddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_D3DTransformStackClear, 0},
    {"d3d_transform_stack_empty", F_D3DTransformStackEmpty, 0},
    {"d3d_transform_stack_push", F_D3DTransformStackPush, 0},
    {"d3d_transform_stack_pop", F_D3DTransformStackPop, 0},
    {"d3d_transform_stack_top", F_D3DTransformStackTop, 0},
    {"d3d_transform_stack_discard", F_D3DTransformStackDiscard, 0},
    // Lights.
    {"d3d_light_define_direction", F_D3DLightDefineDirection, 5},
    {"d3d_light_define_point", F_D3DLightDefinePoint, 6},
    {"d3d_light_enable", F_D3DLightEnable, 2},
    // Models.
    {"d3d_model_create", F_D3DModelCreate, 0},
    {"d3d_model_destroy", F_D3DModelDestroy, 1},
    {"d3d_model_clear", F_D3DModelClear, 1},
    {"d3d_model_load", F_D3DModelLoad, 2},
    {"d3d_model_save", F_D3DModelSave, 2},
    {"d3d_model_draw", F_D3DModelDraw, 5},
    {"d3d_model_primitive_begin", F_D3DModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_D3DModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F_D3DModelVertex, 4},
    {"d3d_model_vertex_color", F_D3DModelVertexColor, 6},
    {"d3d_model_vertex_texture", F_D3DModelVertexTexture, 6},
    {"d3d_model_vertex_texture_color", F_D3DModelVertexTextureColor, 8},
    {"d3d_model_vertex_normal", F_D3DModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_D3DModelVertexNormalColor, 9},
    {"d3d_model_vertex_normal_texture", F_D3DModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F_D3DModelVertexNormalTextureColor, 11},
    {"d3d_model_block", F_D3DModelBlock, 9},
    {"d3d_model_cylinder", F_D3DModelCylinder, 11},
    {"d3d_model_cone", F_D3DModelCone, 11},
    {"d3d_model_ellipsoid", F_D3DModelEllipsoid, 10},
    {"d3d_model_wall", F_D3DModelWall, 9},
    {"d3d_model_floor", F_D3DModelFloor, 9},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const RFunctionRow> D3DFunctionRows() { return kRows; }
