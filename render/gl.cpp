// Shader building with the #version line of the context's dialect.
#include "render/gl.h"

#include <vector>

namespace render {

namespace {

// GLSL wants the #version directive ahead of everything but comments and blank space, so Compile
// passes this string first and shader bodies must not carry their own.
const char* VersionLine(GlDialect dialect) {
  return dialect == GlDialect::es30 ? "#version 300 es\n" : "#version 330 core\n";
}

GLuint Compile(GLenum stage, GlDialect dialect, const char* body, std::string* error) {
  // Desktop GLSL accepts precision statements (without effect), so the bodies carry ES's.
  const char* sources[] = {VersionLine(dialect), "precision highp float;\nprecision highp int;\n", body};
  GLuint shader = glCreateShader(stage);
  // Null lengths mean that all three strings are read up to their terminating zero.
  glShaderSource(shader, 3, sources, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra zero keeps the buffer non-empty and terminated even when the driver reports a log
    // length of 0.
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    *error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// Returns a program the caller owns, or 0 with the reason in `error`; shaders and program made on
// the way to a failure are deleted.
GLuint BuildProgram(GlDialect dialect, const char* vertexBody, const char* fragmentBody, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, dialect, vertexBody, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, dialect, fragmentBody, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // While attached, the shaders are only marked for deletion; they go when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // Two shaders that compile can still fail to link, for instance when an input of the fragment
  // stage has no matching vertex output.
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    *error = std::string("shader link: ") + log.data();
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace render
