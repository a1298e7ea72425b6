// The d3d_ built-in functions: 3D mode and render settings, primitives and
// vertices, shapes, projections, world transforms with their stack, lights and
// 3D models, each a thin layer over 3D drawing and the models. Texture ids,
// colours, primitive kinds, light numbers, steps and model ids are rounded
// (ties to even); a truth argument is true from 0.5. None reports an error,
// but a model saved under a name with a separator in secure mode is refused
// as the file built-ins refuse it.
#pragma once

#include <span>

#include "script/Code_Function.h"

// The unit's 74 functions in their fixed order (this fixes their ids).
std::span<const RFunctionRow> D3DFunctionRows();
