// Shared by the back end's own files: the driver's ES 3.0 entry points, the
// GL 1.1 state kept on this side, and the pieces that draw with it.
#pragma once

#include "gles/gles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gles {

// ---- The driver's functions ------------------------------------------------

// X(return type, name without "gl", parameter list): what the back end
// calls on the ES 3.0 / 3.3 core context. MapBufferRange and UnmapBuffer may
// be missing (WebGL); everything else is required.
#define PLINTH_ES_FUNCTIONS(X) PLINTH_ES_PLAIN_FUNCTIONS(X) PLINTH_ES_TALLIED_FUNCTIONS(X)

// Counted as calls only.
#define PLINTH_ES_PLAIN_FUNCTIONS(X) \
    X(void, AttachShader, (GLuint program, GLuint shader)) \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name)) \
    X(void, BindBuffer, (GLenum target, GLuint buffer)) \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer)) \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer)) \
    X(void, BindTexture, (GLenum target, GLuint texture)) \
    X(void, BindVertexArray, (GLuint array)) \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor)) \
    X(void, BlitFramebuffer, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, \
                              GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)) \
    X(GLenum, CheckFramebufferStatus, (GLenum target)) \
    X(void, Clear, (GLbitfield mask)) \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a)) \
    X(void, ClearDepthf, (GLfloat d)) \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a)) \
    X(void, CompileShader, (GLuint shader)) \
    X(void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, \
                                GLsizei width, GLsizei height)) \
    X(GLuint, CreateProgram, (void)) \
    X(GLuint, CreateShader, (GLenum type)) \
    X(void, CullFace, (GLenum mode)) \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers)) \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers)) \
    X(void, DeleteProgram, (GLuint program)) \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers)) \
    X(void, DeleteShader, (GLuint shader)) \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures)) \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays)) \
    X(void, DepthFunc, (GLenum func)) \
    X(void, DepthMask, (GLboolean flag)) \
    X(void, Disable, (GLenum cap)) \
    X(void, DisableVertexAttribArray, (GLuint index)) \
    X(void, Enable, (GLenum cap)) \
    X(void, EnableVertexAttribArray, (GLuint index)) \
    X(void, Finish, (void)) \
    X(void, Flush, (void)) \
    X(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, \
                                      GLuint renderbuffer)) \
    X(void, GenBuffers, (GLsizei n, GLuint* buffers)) \
    X(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers)) \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers)) \
    X(void, GenTextures, (GLsizei n, GLuint* textures)) \
    X(void, GenVertexArrays, (GLsizei n, GLuint* arrays)) \
    X(void, GetBooleanv, (GLenum pname, GLboolean* data)) \
    X(GLenum, GetError, (void)) \
    X(void, GetFloatv, (GLenum pname, GLfloat* data)) \
    X(void, GetIntegerv, (GLenum pname, GLint* data)) \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params)) \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params)) \
    X(const GLubyte*, GetString, (GLenum name)) \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name)) \
    X(void, LinkProgram, (GLuint program)) \
    X(void, PixelStorei, (GLenum pname, GLint param)) \
    X(void, ReadBuffer, (GLenum src)) \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, \
                         void* pixels)) \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)) \
    X(void, TexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, \
                         GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param)) \
    X(void, TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, \
                            GLsizei height, GLenum format, GLenum type, const void* pixels)) \
    X(GLboolean, UnmapBuffer, (GLenum target)) \
    X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
    X(void, VertexAttribDivisor, (GLuint index, GLuint divisor)) \
    X(void, VertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, \
                                  const void* pointer)) \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// Counted as calls and as what they draw, switch or upload.
#define PLINTH_ES_TALLIED_FUNCTIONS(X) \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage)) \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data)) \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count)) \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices)) \
    X(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)) \
    X(void, Uniform1i, (GLint location, GLint v0)) \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* value)) \
    X(void, UseProgram, (GLuint program))

// The driver's entry points as loaded; null before the start.
struct DriverEntryPoints {
#define PLINTH_ES_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
    PLINTH_ES_FUNCTIONS(PLINTH_ES_MEMBER)
#undef PLINTH_ES_MEMBER
};

// The back end's only way into the driver: driver.Name(...) calls the loaded
// entry point and counts the call in context.counters.
struct DriverFunctions {
    DriverEntryPoints entry;
#define PLINTH_ES_PLAIN_MEMBER(ret, name, params) template <typename... A> ret name(A... a);
    PLINTH_ES_PLAIN_FUNCTIONS(PLINTH_ES_PLAIN_MEMBER)
#undef PLINTH_ES_PLAIN_MEMBER
#define PLINTH_ES_TALLIED_MEMBER(ret, name, params) ret name params;
    PLINTH_ES_TALLIED_FUNCTIONS(PLINTH_ES_TALLIED_MEMBER)
#undef PLINTH_ES_TALLIED_MEMBER
};
extern DriverFunctions driver;

// ---- State kept on this side -----------------------------------------------

// Column-major, as GL stores matrices.
struct Mat4f {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
Mat4f multiply(const Mat4f& a, const Mat4f& b); // a * b

constexpr int kMaxLights = 8;
constexpr int kMaxClipPlanes = 8; // as Mesa offers
constexpr int kModelviewDepth = 32;
constexpr int kProjectionDepth = 4;
constexpr int kTextureDepth = 4;
constexpr int kAttribDepth = 16;

struct LightState {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};  // light 0 starts white (reset())
    float specular[4] = {0, 0, 0, 1}; // light 0 starts white (reset())
    float position[4] = {0, 0, 1, 0}; // eye coordinates
    float spotDirection[3] = {0, 0, -1}; // eye coordinates
    float spotExponent = 0;
    float spotCutoff = 180; // degrees; 180: no spot
    float attenuation[3] = {1, 0, 0}; // constant, linear, quadratic
};

struct MaterialState {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0;
};

// Capabilities glEnable knows, as bit numbers of AttribState::enabled.
enum Cap : int {
    CAP_ALPHA_TEST,
    CAP_BLEND,
    CAP_CULL_FACE,
    CAP_DEPTH_TEST,
    CAP_DITHER,
    CAP_FOG,
    CAP_LIGHTING,
    CAP_LIGHT0, // .. CAP_LIGHT0 + 7
    CAP_NORMALIZE = CAP_LIGHT0 + kMaxLights,
    CAP_POINT_SMOOTH,
    CAP_LINE_SMOOTH,
    CAP_POLYGON_SMOOTH,
    CAP_POLYGON_STIPPLE,
    CAP_LINE_STIPPLE,
    CAP_SCISSOR_TEST,
    CAP_STENCIL_TEST,
    CAP_TEXTURE_2D,
    CAP_TEXTURE_1D,
    CAP_TEXTURE_GEN_S,
    CAP_TEXTURE_GEN_T,
    CAP_TEXTURE_GEN_R,
    CAP_TEXTURE_GEN_Q,
    CAP_COLOR_LOGIC_OP,
    CAP_COLOR_MATERIAL,
    CAP_POLYGON_OFFSET_FILL,
    CAP_RESCALE_NORMAL,
    CAP_CLIP_PLANE0, // .. CAP_CLIP_PLANE0 + 7
    CAP_COUNT = CAP_CLIP_PLANE0 + kMaxClipPlanes,
};
static_assert(CAP_COUNT <= 64, "enable bits fit one word");

// The state glPushAttrib saves: everything GL 1.1 keeps on the server side
// that this back end tracks, except matrices and objects.
struct AttribState {
    uint64_t enabled = 0; // bit per Cap
    // lighting
    LightState lights[kMaxLights];
    MaterialState material[2]; // front, back
    float lightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
    bool localViewer = false;
    bool twoSide = false;
    GLenum shadeModel = GL_SMOOTH;
    // fog
    GLenum fogMode = GL_EXP;
    float fogDensity = 1, fogStart = 0, fogEnd = 1;
    float fogColor[4] = {0, 0, 0, 0};
    // colour buffer
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    float clearColor[4] = {0, 0, 0, 0};
    // depth buffer
    GLenum depthFunc = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    float clearDepth = 1;
    // polygon
    GLenum cullFace = GL_BACK;
    // texture
    GLuint boundTexture = 0;
    GLenum texGenMode[2] = {GL_EYE_LINEAR, GL_EYE_LINEAR}; // s, t
    // viewport and scissor (not pushed: no VIEWPORT_BIT / SCISSOR_BIT use)
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissor[4] = {0, 0, 0, 0};
};

// One texture as the engine made it. Base formats: GL_RGB, GL_RGBA,
// GL_LUMINANCE, GL_LUMINANCE_ALPHA (the driver holds them as RGB8, RGBA8,
// R8, RG8).
struct TextureRecord {
    bool exists = false;
    GLint internalFormat = 0; // as the engine passed it
    GLenum baseFormat = 0;
    GLint width = 0, height = 0; // level 0
    uint32_t levels = 0;         // bit per level given an image
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
};

struct ClientArray {
    bool enabled = false;
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr; // an offset when buffer != 0
    GLuint buffer = 0;
};

// A buffer written front to back without waiting for the draws that read
// its earlier contents (writeStream in draw.cpp says how).
struct Stream {
    GLuint buffer = 0;
    size_t capacity = 0; // bytes of storage; 0 before the first write
    size_t offset = 0;   // bytes written into the storage since it was made or last wrapped
};

// The groups a state change can make stale. The first ones are uniform
// groups, uploaded to a program at its next draw when changed since it last
// drew; CHANGED_KEY makes that draw rebuild the program key.
enum Changed : uint32_t {
    CHANGED_MODELVIEW = 1u << 0, // the modelview matrix (the normal matrix is derived from it)
    CHANGED_PROJECTION = 1u << 1,
    CHANGED_TEXTURE_MATRIX = 1u << 2,
    CHANGED_LIGHTS = 1u << 3,    // the lights and the light model's ambient
    CHANGED_MATERIAL = 1u << 4,  // both sides' materials
    CHANGED_FOG_ALPHA = 1u << 5, // fog colour, range and density; alpha reference
    CHANGED_KEY = 1u << 6,       // anything ProgramKey reads (capabilities, modes, the bound texture)
};
constexpr int CHANGED_GROUP_COUNT = 7;
constexpr uint32_t CHANGED_ALL = (1u << CHANGED_GROUP_COUNT) - 1;

enum FogKind : uint8_t { FOG_OFF, FOG_LINEAR, FOG_EXP, FOG_EXP2 };
enum TexGenKind : uint8_t { TEXGEN_OFF, TEXGEN_SPHERE, TEXGEN_EYE, TEXGEN_OBJECT };
// How the shader widens the texture's channels to RGBA.
enum TextureKind : uint8_t { TEXTURE_RGBA, TEXTURE_LUMINANCE, TEXTURE_LUMINANCE_ALPHA, TEXTURE_ALPHA };
constexpr uint8_t kNoAlphaTest = 7;

// The state that changes a generated program's code. Built by
// currentProgramKey when the state changed (CHANGED_KEY), read by name by
// the generators. Zero-filled before the fields are set, so that packed()
// is the same for equal keys.
struct ProgramKey {
    uint64_t lighting : 1;
    uint64_t lightsOn : 8;   // bit per light switched on (with lighting)
    uint64_t positional : 8; // bit per light with w != 0
    uint64_t spot : 8;       // bit per light with a cutoff below 180 degrees
    uint64_t localViewer : 1;
    uint64_t twoSide : 1;
    uint64_t normalize : 1;
    uint64_t fog : 2;            // FogKind
    uint64_t texturing : 1;      // GL_TEXTURE_2D on with a complete texture bound
    uint64_t textureKind : 2;    // TextureKind
    uint64_t genS : 2, genT : 2; // TexGenKind
    uint64_t alphaTest : 3;      // the function - GL_NEVER; kNoAlphaTest: no test
    uint64_t flat : 1;
    uint64_t clampS : 1, clampT : 1; // GL_CLAMP filtered in by the shader
    uint64_t clampMipmapped : 1;     // ... with the mipmap level estimated
    // The texture matrix's last row is not (0, 0, 0, 1), so q can differ
    // from 1: only then does each fragment divide by it.
    uint64_t projective : 1;
};
static_assert(sizeof(ProgramKey) == sizeof(uint64_t), "a key packs into one word");
uint64_t packed(const ProgramKey& key);
ProgramKey unpackedKey(uint64_t bits);
ProgramKey currentProgramKey();

// One immediate-mode vertex as it goes into the stream buffer.
struct StreamVertex {
    float position[3];
    float normal[3];
    float color[4];
    float texCoord[2];
};

struct Context {
    GlesFlavor flavor = GlesFlavor::Es300;
    AttribState attrib;
    std::vector<AttribState> attribStack;
    std::vector<GLbitfield> attribMasks;
    // The texture params of the texture bound at each push, restored with
    // GL_TEXTURE_BIT.
    std::vector<TextureRecord> attribTextures;

    Mat4f modelview[kModelviewDepth];
    Mat4f projection[kProjectionDepth];
    Mat4f texture[kTextureDepth];
    int modelviewTop = 0, projectionTop = 0, textureTop = 0;
    GLenum matrixMode = GL_MODELVIEW;

    // current vertex attributes
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};

    float clipPlanes[kMaxClipPlanes][4] = {};
    GLubyte stipple[128];
    GLenum hints[5] = {GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE};
    GLint unpackAlignment = 4, packAlignment = 4;

    // client state
    ClientArray vertexArray, normalArray, texCoordArray;
    GLuint arrayBuffer = 0, elementBuffer = 0; // as the engine bound them

    std::vector<TextureRecord> textures; // by name

    // immediate mode: the vertices of the open glBegin follow the pending
    // ones, triangles of earlier pairs not drawn yet (drawPending)
    bool inBegin = false;
    GLenum beginMode = 0;
    std::vector<StreamVertex> vertices;
    size_t pendingVertices = 0;
    GLenum pendingMode = GL_TRIANGLES;

    GLenum error = GL_NO_ERROR; // the first error raised on this side

    // the driver
    // Immediate-mode vertices: their own stream, drawn through one vertex
    // array object whose pointers are set once (draws pass `first`).
    Stream immediateStream;
    GLuint immediateArrays = 0;
    // Client arrays and client indices: a stream and a vertex array object
    // whose pointers are set per draw.
    Stream clientStream, indexStream;
    GLuint clientArrays = 0;
    // The engine's glBufferData and glBufferSubData on GL_ELEMENT_ARRAY_BUFFER
    // bind the buffer here, the element binding being a vertex array object's.
    GLuint uploadArrays = 0;
    GLuint uploadElementBuffer = 0; // the element buffer bound in uploadArrays
    uint32_t clientAttribsEnabled = 0; // bit per attribute location enabled in clientArrays
    GLuint driverVertexArray = 0;      // the vertex array object the driver has bound
    GLuint driverArrayBuffer = 0;      // what the driver has bound to GL_ARRAY_BUFFER
    GLuint driverProgram = 0;
    // The generic attribute values sent for locations drawn without an
    // array (they are the context's, not a vertex array object's).
    float constantAttrib[4][4] = {};
    uint32_t constantAttribSent = 0; // bit per location whose constantAttrib the driver holds
    // The state's change counts by group (Changed): a program uploads a
    // group when the count differs from the one it last uploaded.
    uint64_t changeCount[CHANGED_GROUP_COUNT] = {};
    bool keyStale = true; // the program key needs rebuilding before the next draw
    GlesCounters counters; // what the back end has sent to the driver since the start
    std::string versionString;

    Mat4f& currentMatrix();
};
extern Context context;

#define PLINTH_ES_PLAIN_CALL(ret, name, params)                                                              \
    template <typename... A> inline ret DriverFunctions::name(A... a) {                                          \
        ++context.counters.calls;                                                                                 \
        return entry.name(a...);                                                                             \
    }
PLINTH_ES_PLAIN_FUNCTIONS(PLINTH_ES_PLAIN_CALL)
#undef PLINTH_ES_PLAIN_CALL

inline bool isEnabled(Cap cap) { return (context.attrib.enabled >> cap) & 1; }
// Marks state groups changed (a Changed bit set); the uniform groups go up
// again at the next draw of each program that reads them.
inline void markChanged(uint32_t groups) {
    for (int g = 0; g < CHANGED_GROUP_COUNT; ++g)
        if (groups & (1u << g)) ++context.changeCount[g];
    if (groups & (CHANGED_KEY | CHANGED_TEXTURE_MATRIX)) context.keyStale = true;
}
void raiseError(GLenum error);
// Reports a call the back end does not draw: once per function and value.
void unsupported(const char* function, unsigned value);
TextureRecord* boundTexture();
// Complete as GL 1.1 means it: level 0 given and, with a mipmap filter,
// every level down to 1x1.
bool textureComplete(const TextureRecord& t);

// ---- Drawing ----------------------------------------------------------------

// Attribute locations of the generated programs.
enum : GLuint { ATTR_POSITION = 0, ATTR_NORMAL = 1, ATTR_COLOR = 2, ATTR_TEXCOORD = 3 };

// Makes the program for the current state current on the driver and
// uploads the uniform groups that changed since it last drew.
void prepareProgram();
// Bit per attribute location the program made current by prepareProgram
// reads.
uint32_t attribsRead();
void releasePrograms();
int32_t programCount();

void bindDriverArrayBuffer(GLuint buffer);
void bindDriverVertexArray(GLuint array);
// Makes the vertex array objects and streams drawing starts with; with
// the context current.
void createDrawObjects();
void releaseDrawObjects();
// Draws the kept immediate-mode triangles; every entry point but the
// per-vertex ones and glBegin/glEnd calls it first (startGles wraps them).
void drawPending();

// Entry points defined in the back end's files, installed by startGles.
// The per-vertex ones (glBegin, glEnd, glVertex*, glColor*, glNormal*,
// glTexCoord*) are installed last, past the wrapping that draws the kept
// triangles: installPerVertexFunctions is the one list of them.
void installStateFunctions(GlApi& api);
void installDrawFunctions(GlApi& api);
void installPerVertexFunctions(GlApi& api);
void installTextureFunctions(GlApi& api);
// glBindTexture and glTexParameteri on GL_TEXTURE_2D as the back end
// answers them, for popAttrib's restore (the back end never calls back
// through the GL table).
void restoreTexture2D(GLuint name);
void restoreTexParameter(GLenum pname, GLint param);
void resetState();

} // namespace gles
