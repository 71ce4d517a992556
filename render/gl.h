// The OpenGL entry points the renderer uses: the 3.3 core profile through GLVND's libOpenGL,
// whose exports cover every core function, so no loader is needed on the desktop. Everything
// called here also exists in OpenGL ES 3.0, which is what the browser build compiles against
// (emscripten's WebGL 2).
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>  // WebGL 2 through emscripten's OpenGL ES 3.0 bindings
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>  // core-profile prototypes, no legacy fixed function
#endif

#include <string>

namespace render {

// Shader dialect of the current context: desktop 3.3 core or ES 3.0. The sources are shared;
// only their #version line differs.
enum class GlDialect { core33, es30 };

// Compiles and links a program from shared sources; on failure returns 0 and fills `error`
// with the driver's log.
GLuint BuildProgram(GlDialect dialect, const char* vertexBody, const char* fragmentBody, std::string* error);

}  // namespace render
