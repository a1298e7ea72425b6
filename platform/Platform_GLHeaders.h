// OpenGL's headers with the prototypes of the functions past GL 1.1, which the
// GL device calls directly. Every source that uses GL includes this instead of
// <SDL_opengl.h>: the prototypes are only declared if the macro is defined
// before the first inclusion, wherever in a unit that comes.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL_opengl.h>
