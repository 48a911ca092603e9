// The OpenGL entry points the engine and the programs call, reached
// through one table so that the drawing path is chosen at run time: the
// driver's OpenGL 1.1 (compatibility profile) as it is, or the fixed-function
// back end over OpenGL ES 3.0 / a 3.3 core profile (gles/). Every file that
// calls GL includes this header instead of the system's GL headers; the
// calls keep their GL names, which the macros at the end send through the
// table. Everything runs on the thread whose context is current.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <string>

// The drawing paths. Legacy is the default: the table starts out holding
// the driver's OpenGL 1.1 and GLU functions as linked, and useGlPath adds
// the driver's entries past 1.1.
enum class GlPath {
    Legacy, // OpenGL 1.1 on a compatibility context, called directly
    Es,     // the back end on an OpenGL ES 3.0 context (GLSL ES 3.00)
    Core,   // the back end on a 3.3 core-profile context (GLSL 3.30)
};

// "gl" option values: "1.1", "es", "core". False for anything else.
bool parseGlPath(const char* text, GlPath& out);
const char* glPathName(GlPath path); // "1.1", "es" or "core"

// What a context for the path must be asked for, in words for messages:
// "OpenGL 1.1 (compatibility profile)", "OpenGL ES 3.0", "OpenGL 3.3 core profile".
const char* glPathRequest(GlPath path);

// Loads a driver entry point by name for the context current on this
// thread (the platform layer's glProcAddress); null when the driver lacks it.
using GlProcLoader = void* (*)(const char* name);

// Loads the table's entries past OpenGL 1.1 (PLINTH_GL_LOADED_FUNCTIONS)
// through `load`, then points the table at the path's functions. Call
// right after making a context of the path's kind current, before any
// other GL call (createWindow does so; the back end compiles nothing yet,
// but loads the driver's entry points and makes its buffers). False, with
// the reason in `error` (may be null), when the driver lacks what the path
// needs; the table is then left on the legacy path.
bool useGlPath(GlPath path, GlProcLoader load, std::string* error);
// Releases what the back end made; the table goes back to the legacy
// path. Call while the context is still current. Safe to call again.
void releaseGlPath();
GlPath currentGlPath();

// X(return type, name, parameter list, argument list) for the entry points
// in the table, in three lists.
//
// OpenGL 1.1 and the three GLU functions: linked directly, so that the
// legacy path calls exactly what it always called (opengl32.dll and
// glu32.dll export these and nothing newer).
#define PLINTH_GL_LINKED_FUNCTIONS(X) \
    X(void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref)) \
    X(void, glBegin, (GLenum mode), (mode)) \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture)) \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
    X(void, glClear, (GLbitfield mask), (mask)) \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha)) \
    X(void, glClearDepth, (GLclampd depth), (depth)) \
    X(void, glClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation)) \
    X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue)) \
    X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
    X(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height)) \
    X(void, glCullFace, (GLenum mode), (mode)) \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures)) \
    X(void, glDepthFunc, (GLenum func), (func)) \
    X(void, glDepthMask, (GLboolean flag), (flag)) \
    X(void, glDisable, (GLenum cap), (cap)) \
    X(void, glDisableClientState, (GLenum cap), (cap)) \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), (mode, count, type, indices)) \
    X(void, glEnable, (GLenum cap), (cap)) \
    X(void, glEnableClientState, (GLenum cap), (cap)) \
    X(void, glEnd, (void), ()) \
    X(void, glFinish, (void), ()) \
    X(void, glFlush, (void), ()) \
    X(void, glFogf, (GLenum pname, GLfloat param), (pname, param)) \
    X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params)) \
    X(void, glFogi, (GLenum pname, GLint param), (pname, param)) \
    X(void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar), (left, right, bottom, top, zNear, zFar)) \
    X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures)) \
    X(void, glGetBooleanv, (GLenum pname, GLboolean* params), (pname, params)) \
    X(GLenum, glGetError, (void), ()) \
    X(void, glGetFloatv, (GLenum pname, GLfloat* params), (pname, params)) \
    X(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params)) \
    X(const GLubyte*, glGetString, (GLenum name), (name)) \
    X(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params), (target, level, pname, params)) \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode)) \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap)) \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params)) \
    X(void, glLightModeli, (GLenum pname, GLint param), (pname, param)) \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param)) \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params)) \
    X(void, glLoadIdentity, (void), ()) \
    X(void, glLoadMatrixf, (const GLfloat* m), (m)) \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param)) \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params)) \
    X(void, glMatrixMode, (GLenum mode), (mode)) \
    X(void, glMultMatrixf, (const GLfloat* m), (m)) \
    X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz)) \
    X(void, glNormal3fv, (const GLfloat* v), (v)) \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* ptr), (type, stride, ptr)) \
    X(void, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val), (left, right, bottom, top, near_val, far_val)) \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param)) \
    X(void, glPolygonStipple, (const GLubyte* mask), (mask)) \
    X(void, glPopAttrib, (void), ()) \
    X(void, glPopMatrix, (void), ()) \
    X(void, glPushAttrib, (GLbitfield mask), (mask)) \
    X(void, glPushMatrix, (void), ()) \
    X(void, glReadBuffer, (GLenum mode), (mode)) \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels)) \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z)) \
    X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    X(void, glShadeModel, (GLenum mode), (mode)) \
    X(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t)) \
    X(void, glTexCoord2fv, (const GLfloat* v), (v)) \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr)) \
    X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param)) \
    X(void, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalFormat, width, height, border, format, type, pixels)) \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    X(void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels)) \
    X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    X(void, glVertex2f, (GLfloat x, GLfloat y), (x, y)) \
    X(void, glVertex2i, (GLint x, GLint y), (x, y)) \
    X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    X(void, glVertex3fv, (const GLfloat* v), (v)) \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr)) \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    X(GLint, gluBuild2DMipmaps, (GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data), (target, internalFormat, width, height, format, type, data)) \
    X(GLint, gluProject, (GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble* model, const GLdouble* proj, const GLint* view, GLdouble* winX, GLdouble* winY, GLdouble* winZ), (objX, objY, objZ, model, proj, view, winX, winY, winZ)) \
    X(GLint, gluScaleImage, (GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut, GLsizei hOut, GLenum typeOut, GLvoid* dataOut), (format, wIn, hIn, typeIn, dataIn, wOut, hOut, typeOut, dataOut)) \

// Buffer objects (OpenGL 1.5), loaded by name once a context is current.
// Every path draws meshes from them: the legacy path needs them all.
#define PLINTH_GL_BUFFER_FUNCTIONS(X) \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage)) \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), (target, offset, size, data)) \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers)) \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers)) \

// Framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object), loaded by
// name once a context is current. Null where the driver lacks them: the
// render target asks for them by version and extension before it calls them.
#define PLINTH_GL_FRAMEBUFFER_FUNCTIONS(X) \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    X(void, glBlitFramebuffer, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter), (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter)) \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target)) \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers)) \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers)) \
    X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
    X(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers)) \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers)) \
    X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \

// Everything past OpenGL 1.1, loaded by useGlPath.
#define PLINTH_GL_LOADED_FUNCTIONS(X) PLINTH_GL_BUFFER_FUNCTIONS(X) PLINTH_GL_FRAMEBUFFER_FUNCTIONS(X)

// The whole table, linked entries first.
#define PLINTH_GL_FUNCTIONS(X) PLINTH_GL_LINKED_FUNCTIONS(X) PLINTH_GL_LOADED_FUNCTIONS(X)

struct GlApi {
#define PLINTH_GL_MEMBER(ret, name, params, args) ret(APIENTRY* name) params;
    PLINTH_GL_FUNCTIONS(PLINTH_GL_MEMBER)
#undef PLINTH_GL_MEMBER
};

extern GlApi glapi;

// Files that fill the table define GLAPI_NO_REMAP: there the names stay the
// driver's own functions.
#ifndef GLAPI_NO_REMAP
// OpenGL 1.1 and GLU
#define glAlphaFunc glapi.glAlphaFunc
#define glBegin glapi.glBegin
#define glBindTexture glapi.glBindTexture
#define glBlendFunc glapi.glBlendFunc
#define glClear glapi.glClear
#define glClearColor glapi.glClearColor
#define glClearDepth glapi.glClearDepth
#define glClipPlane glapi.glClipPlane
#define glColor3f glapi.glColor3f
#define glColor4f glapi.glColor4f
#define glColorMask glapi.glColorMask
#define glCopyTexSubImage2D glapi.glCopyTexSubImage2D
#define glCullFace glapi.glCullFace
#define glDeleteTextures glapi.glDeleteTextures
#define glDepthFunc glapi.glDepthFunc
#define glDepthMask glapi.glDepthMask
#define glDisable glapi.glDisable
#define glDisableClientState glapi.glDisableClientState
#define glDrawArrays glapi.glDrawArrays
#define glDrawElements glapi.glDrawElements
#define glEnable glapi.glEnable
#define glEnableClientState glapi.glEnableClientState
#define glEnd glapi.glEnd
#define glFinish glapi.glFinish
#define glFlush glapi.glFlush
#define glFogf glapi.glFogf
#define glFogfv glapi.glFogfv
#define glFogi glapi.glFogi
#define glFrustum glapi.glFrustum
#define glGenTextures glapi.glGenTextures
#define glGetBooleanv glapi.glGetBooleanv
#define glGetError glapi.glGetError
#define glGetFloatv glapi.glGetFloatv
#define glGetIntegerv glapi.glGetIntegerv
#define glGetString glapi.glGetString
#define glGetTexLevelParameteriv glapi.glGetTexLevelParameteriv
#define glHint glapi.glHint
#define glIsEnabled glapi.glIsEnabled
#define glLightModelfv glapi.glLightModelfv
#define glLightModeli glapi.glLightModeli
#define glLightf glapi.glLightf
#define glLightfv glapi.glLightfv
#define glLoadIdentity glapi.glLoadIdentity
#define glLoadMatrixf glapi.glLoadMatrixf
#define glMaterialf glapi.glMaterialf
#define glMaterialfv glapi.glMaterialfv
#define glMatrixMode glapi.glMatrixMode
#define glMultMatrixf glapi.glMultMatrixf
#define glNormal3f glapi.glNormal3f
#define glNormal3fv glapi.glNormal3fv
#define glNormalPointer glapi.glNormalPointer
#define glOrtho glapi.glOrtho
#define glPixelStorei glapi.glPixelStorei
#define glPolygonStipple glapi.glPolygonStipple
#define glPopAttrib glapi.glPopAttrib
#define glPopMatrix glapi.glPopMatrix
#define glPushAttrib glapi.glPushAttrib
#define glPushMatrix glapi.glPushMatrix
#define glReadBuffer glapi.glReadBuffer
#define glReadPixels glapi.glReadPixels
#define glRotatef glapi.glRotatef
#define glScalef glapi.glScalef
#define glScissor glapi.glScissor
#define glShadeModel glapi.glShadeModel
#define glTexCoord2f glapi.glTexCoord2f
#define glTexCoord2fv glapi.glTexCoord2fv
#define glTexCoordPointer glapi.glTexCoordPointer
#define glTexGeni glapi.glTexGeni
#define glTexImage2D glapi.glTexImage2D
#define glTexParameteri glapi.glTexParameteri
#define glTexSubImage2D glapi.glTexSubImage2D
#define glTranslatef glapi.glTranslatef
#define glVertex2f glapi.glVertex2f
#define glVertex2i glapi.glVertex2i
#define glVertex3f glapi.glVertex3f
#define glVertex3fv glapi.glVertex3fv
#define glVertexPointer glapi.glVertexPointer
#define glViewport glapi.glViewport
#define gluBuild2DMipmaps glapi.gluBuild2DMipmaps
#define gluProject glapi.gluProject
#define gluScaleImage glapi.gluScaleImage

// buffer objects
#define glBindBuffer glapi.glBindBuffer
#define glBufferData glapi.glBufferData
#define glBufferSubData glapi.glBufferSubData
#define glDeleteBuffers glapi.glDeleteBuffers
#define glGenBuffers glapi.glGenBuffers

// framebuffer objects
#define glBindFramebuffer glapi.glBindFramebuffer
#define glBindRenderbuffer glapi.glBindRenderbuffer
#define glBlitFramebuffer glapi.glBlitFramebuffer
#define glCheckFramebufferStatus glapi.glCheckFramebufferStatus
#define glDeleteFramebuffers glapi.glDeleteFramebuffers
#define glDeleteRenderbuffers glapi.glDeleteRenderbuffers
#define glFramebufferRenderbuffer glapi.glFramebufferRenderbuffer
#define glGenFramebuffers glapi.glGenFramebuffers
#define glGenRenderbuffers glapi.glGenRenderbuffers
#define glRenderbufferStorage glapi.glRenderbufferStorage
#endif
