// The GL 1.1 state: capabilities, matrices, lights, materials, fog, the
// attribute stack and the queries answered from them.
#include "gles/gles_local.h"

#include "base/portable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace gles {

// Keeps the fixed-function GL state in one global context and answers the application's calls from
// it. Each setter checks its arguments, stores the value, then either passes it to the driver or
// calls markChanged with the groups it affects. State the driver also holds is mirrored here, so
// several setters skip calls that change nothing, which works only while mirror and driver agree.
// pushAttrib copies the whole attribute state and popAttrib puts back the groups chosen by the
// saved mask. Queries read the context first and fall back to the driver. installStateFunctions
// publishes the entry points, and resetState returns the context to its starting values.
Context context;

namespace {

// Remembers which function and value pairs have been reported, so that unsupported prints each
// pair once and glesUnsupportedCount can return the number of distinct ones.
struct UnsupportedLog {
    // The function name is held as a std::string, so pairs compare by text and not by the address
    // of the literal passed in.
    std::set<std::pair<std::string, unsigned>> seen;
};
UnsupportedLog unsupportedLog;

// -1 for a capability glEnable does not know.
int capOf(GLenum cap) {
    // Lights and clip planes are mapped by offset, so GL_LIGHT2 becomes CAP_LIGHT0 + 2. This needs
    // the CAP_ values of each family to be consecutive and in GL's order.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kMaxLights) return CAP_LIGHT0 + int(cap - GL_LIGHT0);
    if (cap >= GL_CLIP_PLANE0 && cap < GL_CLIP_PLANE0 + kMaxClipPlanes)
        return CAP_CLIP_PLANE0 + int(cap - GL_CLIP_PLANE0);
    switch (cap) {
    case GL_ALPHA_TEST: return CAP_ALPHA_TEST;
    case GL_BLEND: return CAP_BLEND;
    case GL_CULL_FACE: return CAP_CULL_FACE;
    case GL_DEPTH_TEST: return CAP_DEPTH_TEST;
    case GL_DITHER: return CAP_DITHER;
    case GL_FOG: return CAP_FOG;
    case GL_LIGHTING: return CAP_LIGHTING;
    case GL_NORMALIZE: return CAP_NORMALIZE;
    case GL_POINT_SMOOTH: return CAP_POINT_SMOOTH;
    case GL_LINE_SMOOTH: return CAP_LINE_SMOOTH;
    case GL_POLYGON_SMOOTH: return CAP_POLYGON_SMOOTH;
    case GL_POLYGON_STIPPLE: return CAP_POLYGON_STIPPLE;
    case GL_LINE_STIPPLE: return CAP_LINE_STIPPLE;
    case GL_SCISSOR_TEST: return CAP_SCISSOR_TEST;
    case GL_STENCIL_TEST: return CAP_STENCIL_TEST;
    case GL_TEXTURE_2D: return CAP_TEXTURE_2D;
    case GL_TEXTURE_1D: return CAP_TEXTURE_1D;
    case GL_TEXTURE_GEN_S: return CAP_TEXTURE_GEN_S;
    case GL_TEXTURE_GEN_T: return CAP_TEXTURE_GEN_T;
    case GL_TEXTURE_GEN_R: return CAP_TEXTURE_GEN_R;
    case GL_TEXTURE_GEN_Q: return CAP_TEXTURE_GEN_Q;
    case GL_COLOR_LOGIC_OP: return CAP_COLOR_LOGIC_OP;
    case GL_COLOR_MATERIAL: return CAP_COLOR_MATERIAL;
    case GL_POLYGON_OFFSET_FILL: return CAP_POLYGON_OFFSET_FILL;
    case GL_RESCALE_NORMAL: return CAP_RESCALE_NORMAL;
    default: return -1;
    }
}

// The driver's own capability for those it has; 0 for the ones kept here.
GLenum driverCap(int cap) {
    // setCap uses this result to choose between calling the driver and marking the key changed, so
    // a capability added here stops touching the key.
    switch (cap) {
    case CAP_BLEND: return GL_BLEND;
    case CAP_CULL_FACE: return GL_CULL_FACE;
    case CAP_DEPTH_TEST: return GL_DEPTH_TEST;
    case CAP_DITHER: return GL_DITHER;
    case CAP_SCISSOR_TEST: return GL_SCISSOR_TEST;
    case CAP_STENCIL_TEST: return GL_STENCIL_TEST;
    case CAP_POLYGON_OFFSET_FILL: return GL_POLYGON_OFFSET_FILL;
    default: return 0;
    }
}

// Capabilities whose effect the back end does not draw: switching one on
// is reported. Point smoothing is accepted: no points are ever drawn.
bool drawsWith(int cap) {
    switch (cap) {
    case CAP_LINE_SMOOTH:
    case CAP_POLYGON_SMOOTH:
    case CAP_POLYGON_STIPPLE:
    case CAP_LINE_STIPPLE:
    case CAP_TEXTURE_1D:
    case CAP_TEXTURE_GEN_R:
    case CAP_TEXTURE_GEN_Q:
    case CAP_COLOR_LOGIC_OP:
    case CAP_COLOR_MATERIAL:
    case CAP_POLYGON_OFFSET_FILL:
    case CAP_RESCALE_NORMAL: return false;
    // Relies on the order of the CAP_ values: everything from CAP_CLIP_PLANE0 upwards counts as
    // not drawn, so a new drawable capability must be numbered below it or be given its own case.
    default: return cap < CAP_CLIP_PLANE0;
    }
}

// The one place where single bits of the enabled mask change, used by enable, disable and
// restoreCaps. The cap value is a shift count into 64 bits, so it must lie between 0 and 63;
// callers therefore weed out the -1 of capOf first.
void setCap(int cap, bool on) {
    const uint64_t bit = uint64_t(1) << cap;
    const bool was = (context.attrib.enabled & bit) != 0;
    // Leaving early on an unchanged bit saves a driver call and avoids marking the key for
    // nothing.
    if (was == on) return;
    context.attrib.enabled = on ? context.attrib.enabled | bit : context.attrib.enabled & ~bit;
    if (GLenum d = driverCap(cap)) {
        if (on)
            driver.Enable(d);
        else
            driver.Disable(d);
    }
    // Only capabilities the driver lacks are part of the key; blending or depth testing, for
    // instance, takes effect in the driver alone.
    if (driverCap(cap) == 0) markChanged(CHANGED_KEY);
}

// An unknown capability is reported and dropped. A known one that is not drawn is reported too but
// still recorded, so glIsEnabled and the attribute stack go on seeing what the application set.
void APIENTRY enable(GLenum cap) {
    const int c = capOf(cap);
    if (c < 0) return unsupported("glEnable", cap);
    if (!drawsWith(c)) unsupported("glEnable", cap);
    setCap(c, true);
}

// Switching off a capability that is not drawn needs no report, so unlike enable this does not ask
// drawsWith.
void APIENTRY disable(GLenum cap) {
    const int c = capOf(cap);
    if (c < 0) return unsupported("glDisable", cap);
    setCap(c, false);
}

GLboolean APIENTRY isEnabledGl(GLenum cap) {
    const int c = capOf(cap);
    if (c < 0) {
        // The client arrays are not in the enabled mask and capOf does not know them, so their
        // flags are read from the array records.
        if (cap == GL_VERTEX_ARRAY) return context.vertexArray.enabled;
        if (cap == GL_NORMAL_ARRAY) return context.normalArray.enabled;
        if (cap == GL_TEXTURE_COORD_ARRAY) return context.texCoordArray.enabled;
        unsupported("glIsEnabled", cap);
        return GL_FALSE;
    }
    return isEnabled(Cap(c)) ? GL_TRUE : GL_FALSE;
}

// ---- Matrices ----------------------------------------------------------------

void APIENTRY matrixMode(GLenum mode) {
    // Rejecting other modes here lets matrixChange, topOf, stackOf and currentMatrix treat
    // anything that is neither projection nor texture as modelview.
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) return unsupported("glMatrixMode", mode);
    context.matrixMode = mode;
}

// The group the current matrix mode's matrix belongs to.
uint32_t matrixChange() {
    return context.matrixMode == GL_PROJECTION ? CHANGED_PROJECTION
           : context.matrixMode == GL_TEXTURE  ? CHANGED_TEXTURE_MATRIX
                                               : CHANGED_MODELVIEW;
}

// Replaces the top of the current stack and marks its group. Code that edits the matrix in place
// must do the marking itself, as scalef and translatef do.
void setCurrent(const Mat4f& m) {
    context.currentMatrix() = m;
    markChanged(matrixChange());
}

// A default-constructed Mat4f is the identity; rotatef, frustum and ortho also count on this and
// fill in only the elements that differ.
void APIENTRY loadIdentity() { setCurrent(Mat4f()); }

// Takes 16 floats in column-major order, the layout Mat4f uses: element m[col * 4 + row].
void APIENTRY loadMatrixf(const GLfloat* m) {
    Mat4f r;
    std::memcpy(r.m, m, sizeof r.m);
    setCurrent(r);
}

// The new matrix goes on the right, so the transform given last is the first to act on a vertex,
// as GL requires.
void multCurrent(const Mat4f& m) { setCurrent(multiply(context.currentMatrix(), m)); }

void APIENTRY multMatrixf(const GLfloat* m) {
    Mat4f r;
    std::memcpy(r.m, m, sizeof r.m);
    multCurrent(r);
}

// Same result as multCurrent with a diagonal matrix, without the full product: x, y and z scale
// columns 0, 1 and 2, and the translation column stays as it is.
void APIENTRY scalef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4f& c = context.currentMatrix();
    for (int i = 0; i < 4; ++i) {
        c.m[i] *= x;
        c.m[4 + i] *= y;
        c.m[8 + i] *= z;
    }
    markChanged(matrixChange());
}

// Multiplying by a translation changes only the last column. Each row reads just its own four
// elements, so the update can be done in place; on an identity matrix, (5, 0, 0) puts 5 in m[12].
void APIENTRY translatef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4f& c = context.currentMatrix();
    for (int i = 0; i < 4; ++i) c.m[12 + i] = c.m[i] * x + c.m[4 + i] * y + c.m[8 + i] * z + c.m[12 + i];
    markChanged(matrixChange());
}

// Builds the rotation about a unit axis from the angle in degrees. For 90 degrees about z, c is
// about 0 and s is 1, so m[1] is 1 and m[4] is -1, which turns the x axis into the y axis.
void APIENTRY rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction and would divide by zero, so the matrix is left alone and no
    // error is raised.
    if (len == 0) return;
    x /= len;
    y /= len;
    z /= len;
    const float rad = angle * float(kPi / 180.0);
    const float c = std::cos(rad), s = std::sin(rad), t = 1 - c;
    Mat4f r;
    r.m[0] = x * x * t + c;
    r.m[1] = y * x * t + z * s;
    r.m[2] = x * z * t - y * s;
    r.m[4] = x * y * t - z * s;
    r.m[5] = y * y * t + c;
    r.m[6] = y * z * t + x * s;
    r.m[8] = x * z * t + y * s;
    r.m[9] = y * z * t - x * s;
    r.m[10] = z * z * t + c;
    multCurrent(r);
}

// Builds the perspective matrix. With l = b = -1, r = t = 1, n = 1 and f = 3, m[10] is -2 and
// m[14] is -3: z = -1 gives -1 with w = 1, and z = -3 gives 3 with w = 3, so depth runs from -1 to
// 1 after the divide.
void APIENTRY frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    // Both distances must be positive, and the other tests keep the divisors below from being
    // zero.
    if (n <= 0 || f <= 0 || l == r || b == t || n == f) return raiseError(GL_INVALID_VALUE);
    Mat4f m;
    m.m[0] = float(2 * n / (r - l));
    m.m[5] = float(2 * n / (t - b));
    m.m[8] = float((r + l) / (r - l));
    m.m[9] = float((t + b) / (t - b));
    m.m[10] = float(-(f + n) / (f - n));
    // Together with clearing m[15], this makes w equal to -z, which gives the perspective divide.
    // The identity's 1 in m[15] has to be overwritten for that.
    m.m[11] = -1;
    m.m[14] = float(-(2 * f * n) / (f - n));
    m.m[15] = 0;
    multCurrent(m);
}

// Maps the box linearly to -1..1. With l = 0 and r = 640, m[0] is 0.003125 and m[12] is -1, so x =
// 0 lands on -1 and x = 640 on 1. Unlike frustum, zero or negative n and f are allowed.
void APIENTRY ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    if (l == r || b == t || n == f) return raiseError(GL_INVALID_VALUE);
    Mat4f m;
    m.m[0] = float(2 / (r - l));
    m.m[5] = float(2 / (t - b));
    m.m[10] = float(-2 / (f - n));
    m.m[12] = float(-(r + l) / (r - l));
    m.m[13] = float(-(t + b) / (t - b));
    m.m[14] = float(-(f + n) / (f - n));
    multCurrent(m);
}

// Returns the top index of the mode's stack and sets depth to its capacity. It must choose by the
// same rule as stackOf, since pushMatrix uses the index from one with the array from the other.
int* topOf(GLenum mode, int& depth) {
    if (mode == GL_PROJECTION) {
        depth = kProjectionDepth;
        return &context.projectionTop;
    }
    if (mode == GL_TEXTURE) {
        depth = kTextureDepth;
        return &context.textureTop;
    }
    depth = kModelviewDepth;
    return &context.modelviewTop;
}

Mat4f* stackOf(GLenum mode) {
    return mode == GL_PROJECTION ? context.projection : mode == GL_TEXTURE ? context.texture : context.modelview;
}

void APIENTRY pushMatrix() {
    int depth = 0;
    int* top = topOf(context.matrixMode, depth);
    // The top is an index, not a count: a stack of depth 4 is full when the top is 3. The check
    // comes before any write, so a failed push leaves the stack as it was.
    if (*top + 1 >= depth) return raiseError(GL_STACK_OVERFLOW);
    Mat4f* stack = stackOf(context.matrixMode);
    // The new top is a copy of the old one, so the current matrix keeps its value and nothing
    // needs marking.
    stack[*top + 1] = stack[*top];
    ++*top;
}

void APIENTRY popMatrix() {
    int depth = 0;
    int* top = topOf(context.matrixMode, depth);
    // Index 0 is the base matrix, which can be changed but not popped.
    if (*top == 0) return raiseError(GL_STACK_UNDERFLOW);
    --*top;
    // The matrix uncovered may differ from the one dropped, so the group is marked even though no
    // element was written.
    markChanged(matrixChange());
}

// ---- Lights, materials, fog ---------------------------------------------------

void transformPoint(const Mat4f& m, const float in[4], float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = m.m[i] * in[0] + m.m[4 + i] * in[1] + m.m[8 + i] * in[2] + m.m[12 + i] * in[3];
}

// Stores one light parameter. Range checks come before the write, and failing paths return before
// markChanged, so a rejected call leaves both the light and the change flags untouched.
void APIENTRY lightfv(GLenum light, GLenum pname, const GLfloat* p) {
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kMaxLights) return raiseError(GL_INVALID_ENUM);
    LightState& l = context.attrib.lights[light - GL_LIGHT0];
    // The modelview top is used whatever the current matrix mode is, because GL turns light
    // positions and directions into eye space with it.
    const Mat4f& mv = context.modelview[context.modelviewTop];
    switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient, p, 4 * sizeof(float)); break;
    case GL_DIFFUSE: std::memcpy(l.diffuse, p, 4 * sizeof(float)); break;
    case GL_SPECULAR: std::memcpy(l.specular, p, 4 * sizeof(float)); break;
    // Transformed at the time of the call, so later modelview changes do not move the light; the
    // application must set the position again to make it follow.
    case GL_POSITION: transformPoint(mv, p, l.position); break;
    case GL_SPOT_DIRECTION: {
        // With w = 0 the translation column drops out, so the direction is turned by the matrix
        // but not shifted.
        const float d[4] = {p[0], p[1], p[2], 0};
        float e[4];
        transformPoint(mv, d, e);
        std::memcpy(l.spotDirection, e, 3 * sizeof(float));
        break;
    }
    case GL_SPOT_EXPONENT:
        if (p[0] < 0 || p[0] > 128) return raiseError(GL_INVALID_VALUE);
        l.spotExponent = p[0];
        break;
    case GL_SPOT_CUTOFF:
        // 180 is the one accepted value above 90 and means no cone at all, so 90 and 180 pass
        // while 120 is an error.
        if ((p[0] < 0 || p[0] > 90) && p[0] != 180) return raiseError(GL_INVALID_VALUE);
        l.spotCutoff = p[0];
        break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        if (p[0] < 0) return raiseError(GL_INVALID_VALUE);
        // The three attenuation enums are consecutive, so the subtraction gives 0 for constant, 1
        // for linear and 2 for quadratic.
        l.attenuation[pname - GL_CONSTANT_ATTENUATION] = p[0];
        break;
    default: return unsupported("glLightfv", pname);
    }
    // Position and cutoff mark the key as well as the light values; the other parameters change
    // values only.
    markChanged(pname == GL_POSITION || pname == GL_SPOT_CUTOFF ? CHANGED_LIGHTS | CHANGED_KEY : CHANGED_LIGHTS);
}

void APIENTRY lightf(GLenum light, GLenum pname, GLfloat param) {
    // Only single-valued parameters may go on: for a colour or position lightfv would read beyond
    // the one float whose address it is given.
    if (pname != GL_SPOT_EXPONENT && pname != GL_SPOT_CUTOFF && pname != GL_CONSTANT_ATTENUATION &&
        pname != GL_LINEAR_ATTENUATION && pname != GL_QUADRATIC_ATTENUATION)
        return raiseError(GL_INVALID_ENUM);
    lightfv(light, pname, &param);
}

void APIENTRY lightModelfv(GLenum pname, const GLfloat* p) {
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: std::memcpy(context.attrib.lightModelAmbient, p, 4 * sizeof(float)); break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: context.attrib.localViewer = p[0] != 0; break;
    case GL_LIGHT_MODEL_TWO_SIDE: context.attrib.twoSide = p[0] != 0; break;
    default: return unsupported("glLightModelfv", pname);
    }
    // The ambient colour is a plain value, while the local viewer and two-side flags belong to the
    // key.
    markChanged(pname == GL_LIGHT_MODEL_AMBIENT ? CHANGED_LIGHTS : CHANGED_KEY);
}

void APIENTRY lightModeli(GLenum pname, GLint param) {
    // The ambient colour needs four values, and lightModelfv would read past the single float
    // built here.
    if (pname == GL_LIGHT_MODEL_AMBIENT) return raiseError(GL_INVALID_ENUM);
    const GLfloat f = GLfloat(param);
    lightModelfv(pname, &f);
}

// Side 0 of the material array is the front and side 1 the back; GL_FRONT_AND_BACK writes both.
// The checks depend on pname and p alone, so a bad call fails at the first side it visits, before
// anything is stored.
void APIENTRY materialfv(GLenum face, GLenum pname, const GLfloat* p) {
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return raiseError(GL_INVALID_ENUM);
    for (int side = 0; side < 2; ++side) {
        if ((side == 0 && face == GL_BACK) || (side == 1 && face == GL_FRONT)) continue;
        MaterialState& m = context.attrib.material[side];
        switch (pname) {
        case GL_AMBIENT: std::memcpy(m.ambient, p, 4 * sizeof(float)); break;
        case GL_DIFFUSE: std::memcpy(m.diffuse, p, 4 * sizeof(float)); break;
        case GL_SPECULAR: std::memcpy(m.specular, p, 4 * sizeof(float)); break;
        case GL_EMISSION: std::memcpy(m.emission, p, 4 * sizeof(float)); break;
        case GL_AMBIENT_AND_DIFFUSE:
            std::memcpy(m.ambient, p, 4 * sizeof(float));
            std::memcpy(m.diffuse, p, 4 * sizeof(float));
            break;
        case GL_SHININESS:
            if (p[0] < 0 || p[0] > 128) return raiseError(GL_INVALID_VALUE);
            m.shininess = p[0];
            break;
        default: return unsupported("glMaterialfv", pname);
        }
    }
    markChanged(CHANGED_MATERIAL);
}

void APIENTRY materialf(GLenum face, GLenum pname, GLfloat param) {
    // Shininess is the only material parameter with a single value; the rest would make materialfv
    // read four floats.
    if (pname != GL_SHININESS) return raiseError(GL_INVALID_ENUM);
    materialfv(face, pname, &param);
}

void APIENTRY fogfv(GLenum pname, const GLfloat* p) {
    AttribState& s = context.attrib;
    switch (pname) {
    case GL_FOG_MODE: {
        // The mode arrives as a float even from fogi. These enums are small enough for a float to
        // hold them exactly, so the conversion back loses nothing.
        const GLenum mode = GLenum(p[0]);
        if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return raiseError(GL_INVALID_ENUM);
        s.fogMode = mode;
        break;
    }
    case GL_FOG_DENSITY:
        if (p[0] < 0) return raiseError(GL_INVALID_VALUE);
        s.fogDensity = p[0];
        break;
    case GL_FOG_START: s.fogStart = p[0]; break;
    case GL_FOG_END: s.fogEnd = p[0]; break;
    case GL_FOG_COLOR:
        for (int i = 0; i < 4; ++i) s.fogColor[i] = std::fmin(std::fmax(p[i], 0.0f), 1.0f);
        break;
    // Belongs to colour-index mode; it is accepted without an error and its value is not kept.
    case GL_FOG_INDEX: break;
    default: return raiseError(GL_INVALID_ENUM);
    }
    // The mode changes the key. Density, range and colour are values and go with the alpha
    // reference in the CHANGED_FOG_ALPHA group.
    markChanged(pname == GL_FOG_MODE ? CHANGED_KEY : CHANGED_FOG_ALPHA);
}

void APIENTRY fogf(GLenum pname, GLfloat param) {
    // fogfv would read four floats for the colour, and only one is there. fogi comes through here
    // too and so gets the same check.
    if (pname == GL_FOG_COLOR) return raiseError(GL_INVALID_ENUM);
    fogfv(pname, &param);
}

void APIENTRY fogi(GLenum pname, GLint param) {
    const GLfloat f = GLfloat(param);
    fogf(pname, f);
}

// ---- Fixed per-fragment and buffer state -------------------------------------

void APIENTRY alphaFunc(GLenum func, GLclampf ref) {
    // The eight comparison enums run without a gap from GL_NEVER to GL_ALWAYS, so a range test is
    // enough.
    if (func < GL_NEVER || func > GL_ALWAYS) return raiseError(GL_INVALID_ENUM);
    context.attrib.alphaFunc = func;
    context.attrib.alphaRef = std::fmin(std::fmax(ref, 0.0f), 1.0f);
    // Two groups are marked because the function belongs to the key and the reference to the fog
    // and alpha values.
    markChanged(CHANGED_KEY | CHANGED_FOG_ALPHA);
}

void APIENTRY blendFunc(GLenum src, GLenum dst) {
    // Skipping equal values relies on the stored pair being what the driver has. A direct
    // driver.BlendFunc call elsewhere would break that, and the same holds for depthFunc,
    // depthMask and cullFace.
    if (src == context.attrib.blendSrc && dst == context.attrib.blendDst) return;
    context.attrib.blendSrc = src;
    context.attrib.blendDst = dst;
    driver.BlendFunc(src, dst);
}

void APIENTRY depthFunc(GLenum func) {
    if (func < GL_NEVER || func > GL_ALWAYS) return raiseError(GL_INVALID_ENUM);
    if (func == context.attrib.depthFunc) return;
    context.attrib.depthFunc = func;
    driver.DepthFunc(func);
}

void APIENTRY depthMask(GLboolean flag) {
    // Any nonzero flag means true, so it is normalised before the comparison; otherwise 2 would
    // look different from a stored GL_TRUE.
    flag = flag ? GL_TRUE : GL_FALSE;
    if (flag == context.attrib.depthMask) return;
    context.attrib.depthMask = flag;
    driver.DepthMask(flag);
}

void APIENTRY colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    GLboolean* m = context.attrib.colorMask;
    m[0] = r ? GL_TRUE : GL_FALSE;
    m[1] = g ? GL_TRUE : GL_FALSE;
    m[2] = b ? GL_TRUE : GL_FALSE;
    m[3] = a ? GL_TRUE : GL_FALSE;
    driver.ColorMask(m[0], m[1], m[2], m[3]);
}

void APIENTRY clearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    float* c = context.attrib.clearColor;
    c[0] = std::fmin(std::fmax(r, 0.0f), 1.0f);
    c[1] = std::fmin(std::fmax(g, 0.0f), 1.0f);
    c[2] = std::fmin(std::fmax(b, 0.0f), 1.0f);
    c[3] = std::fmin(std::fmax(a, 0.0f), 1.0f);
    driver.ClearColor(c[0], c[1], c[2], c[3]);
}

void APIENTRY clearDepth(GLclampd depth) {
    // Clamped as a double and then narrowed, because the driver entry point takes a float; glGet
    // returns this narrowed value.
    context.attrib.clearDepth = float(std::fmin(std::fmax(depth, 0.0), 1.0));
    driver.ClearDepthf(context.attrib.clearDepth);
}

void APIENTRY cullFace(GLenum mode) {
    if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) return raiseError(GL_INVALID_ENUM);
    if (mode == context.attrib.cullFace) return;
    context.attrib.cullFace = mode;
    driver.CullFace(mode);
}

// Flat or smooth shading is not forwarded to the driver but becomes part of the key.
void APIENTRY shadeModel(GLenum mode) {
    if (mode != GL_FLAT && mode != GL_SMOOTH) return raiseError(GL_INVALID_ENUM);
    context.attrib.shadeModel = mode;
    markChanged(CHANGED_KEY);
}

void APIENTRY viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (w < 0 || h < 0) return raiseError(GL_INVALID_VALUE);
    GLint* v = context.attrib.viewport;
    // The rectangle is kept so that glGet can answer without asking the driver; scissor does the
    // same.
    v[0] = x, v[1] = y, v[2] = w, v[3] = h;
    driver.Viewport(x, y, w, h);
}

void APIENTRY scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (w < 0 || h < 0) return raiseError(GL_INVALID_VALUE);
    GLint* v = context.attrib.scissor;
    v[0] = x, v[1] = y, v[2] = w, v[3] = h;
    driver.Scissor(x, y, w, h);
}

void APIENTRY hint(GLenum target, GLenum mode) {
    // The position in this table is the index into context.hints, and trackedValues reads the
    // hints by these fixed numbers. Reordering one without the other would return the wrong hint.
    static const GLenum targets[5] = {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                                      GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT};
    if (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE) return raiseError(GL_INVALID_ENUM);
    for (int i = 0; i < 5; ++i)
        if (targets[i] == target) {
            context.hints[i] = mode;
            return;
        }
    unsupported("glHint", target);
}

// Only stores the equation, narrowed to float. Nothing is marked as changed, and enabling a plane
// is reported through drawsWith.
void APIENTRY clipPlane(GLenum plane, const GLdouble* equation) {
    if (plane < GL_CLIP_PLANE0 || plane >= GL_CLIP_PLANE0 + kMaxClipPlanes) return raiseError(GL_INVALID_ENUM);
    // Kept in object coordinates; only ever enabled as switched off.
    for (int i = 0; i < 4; ++i) context.clipPlanes[plane - GL_CLIP_PLANE0][i] = float(equation[i]);
}

void APIENTRY polygonStipple(const GLubyte* mask) { std::memcpy(context.stipple, mask, sizeof context.stipple); }

void APIENTRY texGeni(GLenum coord, GLenum pname, GLint param) {
    if (pname != GL_TEXTURE_GEN_MODE) return unsupported("glTexGeni", pname);
    // Only S and T have a slot in texGenMode, at index 0 and 1.
    if (coord != GL_S && coord != GL_T) return unsupported("glTexGeni", coord);
    if (param != GL_SPHERE_MAP && param != GL_EYE_LINEAR && param != GL_OBJECT_LINEAR)
        return raiseError(GL_INVALID_ENUM);
    context.attrib.texGenMode[coord == GL_S ? 0 : 1] = GLenum(param);
    markChanged(CHANGED_KEY);
}

void APIENTRY pixelStorei(GLenum pname, GLint param) {
    if (param != 1 && param != 2 && param != 4 && param != 8) return raiseError(GL_INVALID_VALUE);
    if (pname == GL_UNPACK_ALIGNMENT)
        context.unpackAlignment = param;
    else if (pname == GL_PACK_ALIGNMENT)
        context.packAlignment = param;
    else
        return unsupported("glPixelStorei", pname);
    // Reached only for the two alignments, which the driver needs as well for the pixel transfers
    // it carries out.
    driver.PixelStorei(pname, param);
}

// ---- Attribute stack -----------------------------------------------------------

constexpr GLbitfield kKnownAttribBits = GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_FOG_BIT | GL_DEPTH_BUFFER_BIT |
                                        GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT;

// Saves the whole attribute state whatever the mask says; popAttrib applies the mask. The three
// stacks for state, mask and texture grow and shrink together, so an entry at one height belongs
// to one push.
void APIENTRY pushAttrib(GLbitfield mask) {
    if (context.attribStack.size() >= size_t(kAttribDepth)) return raiseError(GL_STACK_OVERFLOW);
    // Bits that popAttrib has no branch for are reported, but the push still happens, so the
    // matching pop finds its entry.
    if (mask & ~kKnownAttribBits) unsupported("glPushAttrib", mask & ~kKnownAttribBits);
    context.attribStack.push_back(context.attrib);
    context.attribMasks.push_back(mask);
    const TextureRecord* t = boundTexture();
    // Texture parameters live in the texture's record and not in AttribState, so they are copied
    // separately. With no texture bound, a default record keeps the stacks level.
    context.attribTextures.push_back(t ? *t : TextureRecord());
}

// Goes through setCap, so the driver follows and bits that already match cost nothing. Since
// enable is bypassed, a capability that is not drawn is not reported again on restore.
void restoreCaps(uint64_t saved, uint64_t which) {
    for (int c = 0; c < CAP_COUNT; ++c)
        if ((which >> c) & 1) setCap(c, (saved >> c) & 1);
}

// Builds a mask with one bit for each capability listed, in the same layout as
// AttribState::enabled, to limit what restoreCaps touches.
uint64_t capBits(std::initializer_list<int> caps) {
    uint64_t bits = 0;
    for (int c : caps) bits |= uint64_t(1) << c;
    return bits;
}

// Restores the groups named in the saved mask. Values the driver also holds go back through their
// setters, and the rest are assigned directly. The setters compare with the current state, so
// assigning the saved struct whole beforehand would make them skip the driver calls.
void APIENTRY popAttrib() {
    if (context.attribStack.empty()) return raiseError(GL_STACK_UNDERFLOW);
    // These must be copies: a reference to back() would dangle after the pop_back calls below.
    const AttribState saved = context.attribStack.back();
    const GLbitfield mask = context.attribMasks.back();
    const TextureRecord savedTexture = context.attribTextures.back();
    context.attribStack.pop_back();
    context.attribMasks.pop_back();
    context.attribTextures.pop_back();
    AttribState& s = context.attrib;

    // Selects every capability; restoreCaps stops at CAP_COUNT, so the surplus bits do no harm. If
    // a group bit is set too, its own restoreCaps then finds nothing left to change.
    if (mask & GL_ENABLE_BIT) restoreCaps(saved.enabled, ~uint64_t(0));
    if (mask & GL_POLYGON_BIT) {
        restoreCaps(saved.enabled, capBits({CAP_CULL_FACE, CAP_POLYGON_SMOOTH, CAP_POLYGON_STIPPLE,
                                            CAP_POLYGON_OFFSET_FILL}));
        cullFace(saved.cullFace);
    }
    if (mask & GL_LIGHTING_BIT) {
        uint64_t lights = capBits({CAP_LIGHTING, CAP_COLOR_MATERIAL});
        for (int i = 0; i < kMaxLights; ++i) lights |= uint64_t(1) << (CAP_LIGHT0 + i);
        restoreCaps(saved.enabled, lights);
        // Light positions and spot directions were saved in eye space, so they are copied back as
        // they are; sending them through lightfv would transform them a second time.
        std::memcpy(s.lights, saved.lights, sizeof s.lights);
        std::memcpy(s.material, saved.material, sizeof s.material);
        std::memcpy(s.lightModelAmbient, saved.lightModelAmbient, sizeof s.lightModelAmbient);
        s.localViewer = saved.localViewer;
        s.twoSide = saved.twoSide;
        s.shadeModel = saved.shadeModel;
    }
    if (mask & GL_FOG_BIT) {
        restoreCaps(saved.enabled, capBits({CAP_FOG}));
        s.fogMode = saved.fogMode;
        s.fogDensity = saved.fogDensity;
        s.fogStart = saved.fogStart;
        s.fogEnd = saved.fogEnd;
        std::memcpy(s.fogColor, saved.fogColor, sizeof s.fogColor);
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        restoreCaps(saved.enabled, capBits({CAP_DEPTH_TEST}));
        depthFunc(saved.depthFunc);
        depthMask(saved.depthMask);
        clearDepth(saved.clearDepth);
    }
    if (mask & GL_COLOR_BUFFER_BIT) {
        restoreCaps(saved.enabled, capBits({CAP_ALPHA_TEST, CAP_BLEND, CAP_DITHER, CAP_COLOR_LOGIC_OP}));
        s.alphaFunc = saved.alphaFunc;
        s.alphaRef = saved.alphaRef;
        blendFunc(saved.blendSrc, saved.blendDst);
        colorMask(saved.colorMask[0], saved.colorMask[1], saved.colorMask[2], saved.colorMask[3]);
        clearColor(saved.clearColor[0], saved.clearColor[1], saved.clearColor[2], saved.clearColor[3]);
    }
    if (mask & GL_TEXTURE_BIT) {
        restoreCaps(saved.enabled, capBits({CAP_TEXTURE_1D, CAP_TEXTURE_2D, CAP_TEXTURE_GEN_S, CAP_TEXTURE_GEN_T,
                                            CAP_TEXTURE_GEN_R, CAP_TEXTURE_GEN_Q}));
        s.texGenMode[0] = saved.texGenMode[0];
        s.texGenMode[1] = saved.texGenMode[1];
        restoreTexture2D(saved.boundTexture);
        // The bound texture's parameters come back with it, as GL keeps them
        // with the binding.
        if (savedTexture.exists && saved.boundTexture != 0) {
            restoreTexParameter(GL_TEXTURE_MIN_FILTER, savedTexture.minFilter);
            restoreTexParameter(GL_TEXTURE_MAG_FILTER, savedTexture.magFilter);
            restoreTexParameter(GL_TEXTURE_WRAP_S, savedTexture.wrapS);
            restoreTexParameter(GL_TEXTURE_WRAP_T, savedTexture.wrapT);
        }
    }
    // The direct assignments above marked nothing, so all groups are marked here at once.
    markChanged(CHANGED_ALL);
}

// ---- Queries ---------------------------------------------------------------------

// Values of a tracked state; false for one that is not kept here.
bool trackedValues(GLenum pname, double* v, int& n) {
    // Fills v and sets n to the number of values. The caller's array must hold 16 doubles, the
    // size of a matrix. A double holds 32-bit integers, enums and floats exactly, so one table
    // serves the integer, float and boolean queries.
    const AttribState& s = context.attrib;
    auto put = [&](std::initializer_list<double> values) {
        n = 0;
        for (double x : values) v[n++] = x;
        return true;
    };
    auto putFloats = [&](const float* f, int count) {
        for (int i = 0; i < count; ++i) v[i] = f[i];
        n = count;
        return true;
    };
    // Capabilities are tried first, so glGet on an enable such as GL_BLEND gives 1 or 0 without
    // needing a case below.
    const int c = capOf(pname);
    if (c >= 0) return put({double(isEnabled(Cap(c)))});
    switch (pname) {
    case GL_MATRIX_MODE: return put({double(context.matrixMode)});
    case GL_MODELVIEW_MATRIX: return putFloats(context.modelview[context.modelviewTop].m, 16);
    case GL_PROJECTION_MATRIX: return putFloats(context.projection[context.projectionTop].m, 16);
    case GL_TEXTURE_MATRIX: return putFloats(context.texture[context.textureTop].m, 16);
    // The top is an index, so one is added: a stack with only its base matrix reports a depth of
    // 1. The attribute stack below reports its size and so starts at 0.
    case GL_MODELVIEW_STACK_DEPTH: return put({double(context.modelviewTop + 1)});
    case GL_PROJECTION_STACK_DEPTH: return put({double(context.projectionTop + 1)});
    case GL_TEXTURE_STACK_DEPTH: return put({double(context.textureTop + 1)});
    case GL_MAX_MODELVIEW_STACK_DEPTH: return put({double(kModelviewDepth)});
    case GL_MAX_PROJECTION_STACK_DEPTH: return put({double(kProjectionDepth)});
    case GL_MAX_TEXTURE_STACK_DEPTH: return put({double(kTextureDepth)});
    case GL_ATTRIB_STACK_DEPTH: return put({double(context.attribStack.size())});
    case GL_MAX_ATTRIB_STACK_DEPTH: return put({double(kAttribDepth)});
    case GL_MAX_LIGHTS: return put({double(kMaxLights)});
    case GL_MAX_CLIP_PLANES: return put({double(kMaxClipPlanes)});
    case GL_CURRENT_COLOR: return putFloats(context.color, 4);
    case GL_CURRENT_NORMAL: return putFloats(context.normal, 3);
    // Only two texture coordinates are kept; the third and fourth are filled in with GL's
    // defaults, 0 and 1.
    case GL_CURRENT_TEXTURE_COORDS: return put({context.texCoord[0], context.texCoord[1], 0, 1});
    case GL_LIGHT_MODEL_AMBIENT: return putFloats(s.lightModelAmbient, 4);
    case GL_LIGHT_MODEL_LOCAL_VIEWER: return put({double(s.localViewer)});
    case GL_LIGHT_MODEL_TWO_SIDE: return put({double(s.twoSide)});
    case GL_SHADE_MODEL: return put({double(s.shadeModel)});
    case GL_FOG_MODE: return put({double(s.fogMode)});
    case GL_FOG_DENSITY: return put({s.fogDensity});
    case GL_FOG_START: return put({s.fogStart});
    case GL_FOG_END: return put({s.fogEnd});
    case GL_FOG_COLOR: return putFloats(s.fogColor, 4);
    case GL_ALPHA_TEST_FUNC: return put({double(s.alphaFunc)});
    case GL_ALPHA_TEST_REF: return put({s.alphaRef});
    case GL_BLEND_SRC: return put({double(s.blendSrc)});
    case GL_BLEND_DST: return put({double(s.blendDst)});
    case GL_COLOR_WRITEMASK:
        return put({double(s.colorMask[0]), double(s.colorMask[1]), double(s.colorMask[2]), double(s.colorMask[3])});
    case GL_COLOR_CLEAR_VALUE: return putFloats(s.clearColor, 4);
    case GL_DEPTH_FUNC: return put({double(s.depthFunc)});
    case GL_DEPTH_WRITEMASK: return put({double(s.depthMask)});
    case GL_DEPTH_CLEAR_VALUE: return put({s.clearDepth});
    case GL_CULL_FACE_MODE: return put({double(s.cullFace)});
    case GL_TEXTURE_BINDING_2D: return put({double(s.boundTexture)});
    case GL_VIEWPORT: return put({double(s.viewport[0]), double(s.viewport[1]), double(s.viewport[2]), double(s.viewport[3])});
    case GL_SCISSOR_BOX: return put({double(s.scissor[0]), double(s.scissor[1]), double(s.scissor[2]), double(s.scissor[3])});
    case GL_UNPACK_ALIGNMENT: return put({double(context.unpackAlignment)});
    case GL_PACK_ALIGNMENT: return put({double(context.packAlignment)});
    case GL_ARRAY_BUFFER_BINDING: return put({double(context.arrayBuffer)});
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: return put({double(context.elementBuffer)});
    case GL_PERSPECTIVE_CORRECTION_HINT: return put({double(context.hints[0])});
    case GL_POINT_SMOOTH_HINT: return put({double(context.hints[1])});
    case GL_LINE_SMOOTH_HINT: return put({double(context.hints[2])});
    case GL_POLYGON_SMOOTH_HINT: return put({double(context.hints[3])});
    case GL_FOG_HINT: return put({double(context.hints[4])});
    case GL_VERTEX_ARRAY: return put({double(context.vertexArray.enabled)});
    case GL_NORMAL_ARRAY: return put({double(context.normalArray.enabled)});
    case GL_TEXTURE_COORD_ARRAY: return put({double(context.texCoordArray.enabled)});
    default: return false;
    }
}

// Asked of the driver as they are: sizes, limits and bindings it owns.
bool driverQuery(GLenum pname) {
    // Names listed here pass to the driver without a report. Others are reported by the getters
    // and still forwarded.
    switch (pname) {
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE:
    case GL_MAX_VIEWPORT_DIMS:
    case GL_READ_FRAMEBUFFER_BINDING:
    case GL_DRAW_FRAMEBUFFER_BINDING:
    case GL_RENDERBUFFER_BINDING:
    case GL_READ_BUFFER:
    case GL_DEPTH_BITS:
    case GL_STENCIL_BITS:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT:
    case GL_IMPLEMENTATION_COLOR_READ_TYPE: return true;
    default: return false;
    }
}

void APIENTRY getIntegerv(GLenum pname, GLint* out) {
    double v[16];
    int n = 0;
    if (trackedValues(pname, v, n)) {
        // GL maps colours to the full integer range instead of rounding them: 1.0 becomes
        // 2147483647 and 0.5 becomes 1073741824, where plain rounding would leave only 0 or 1.
        const bool color = pname == GL_CURRENT_COLOR || pname == GL_COLOR_CLEAR_VALUE || pname == GL_FOG_COLOR ||
                           pname == GL_LIGHT_MODEL_AMBIENT;
        for (int i = 0; i < n; ++i)
            out[i] = color ? GLint(std::lround(v[i] * 2147483647.0)) : GLint(std::lround(v[i]));
        return;
    }
    if (!driverQuery(pname)) unsupported("glGetIntegerv", pname);
    driver.GetIntegerv(pname, out);
}

void APIENTRY getFloatv(GLenum pname, GLfloat* out) {
    double v[16];
    int n = 0;
    if (trackedValues(pname, v, n)) {
        for (int i = 0; i < n; ++i) out[i] = float(v[i]);
        return;
    }
    if (!driverQuery(pname)) unsupported("glGetFloatv", pname);
    driver.GetFloatv(pname, out);
}

void APIENTRY getBooleanv(GLenum pname, GLboolean* out) {
    double v[16];
    int n = 0;
    if (trackedValues(pname, v, n)) {
        for (int i = 0; i < n; ++i) out[i] = v[i] != 0 ? GL_TRUE : GL_FALSE;
        return;
    }
    if (!driverQuery(pname)) unsupported("glGetBooleanv", pname);
    driver.GetBooleanv(pname, out);
}

GLenum APIENTRY getError() {
    // An error raised here is returned and cleared before the driver is asked, so one call gives
    // one error and a caller that loops until GL_NO_ERROR drains both.
    if (context.error != GL_NO_ERROR) {
        const GLenum e = context.error;
        context.error = GL_NO_ERROR;
        return e;
    }
    return driver.GetError();
}

const GLubyte* APIENTRY getString(GLenum name) {
    static const GLubyte none[] = "";
    switch (name) {
    // The pointer leads into context.versionString, so it lasts only until that string changes or
    // resetState rebuilds the context.
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(context.versionString.c_str());
    case GL_EXTENSIONS: return none;
    case GL_VENDOR:
    case GL_RENDERER:
    case GL_SHADING_LANGUAGE_VERSION: return driver.GetString(name);
    default: raiseError(GL_INVALID_ENUM); return nullptr;
    }
}

} // namespace

// Column-major product a * b, in which b acts on a vertex first. The result is built in its own
// matrix, so either argument may be the matrix that is later assigned to, as multCurrent does.
Mat4f multiply(const Mat4f& a, const Mat4f& b) {
    Mat4f r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                                 a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
    return r;
}

// Returns a reference to the stack's top element, so writing to it changes the live matrix. The
// caller then has to mark the group given by matrixChange.
Mat4f& Context::currentMatrix() {
    if (matrixMode == GL_PROJECTION) return projection[projectionTop];
    if (matrixMode == GL_TEXTURE) return texture[textureTop];
    return modelview[modelviewTop];
}

void raiseError(GLenum error) {
    // The first error stays until getError clears it; later ones are dropped, as GL specifies for
    // a single error flag.
    if (context.error == GL_NO_ERROR) context.error = error;
}

// Reports a call or value not handled here. Debug builds abort at the first report, while with
// NDEBUG the function returns and the caller carries on, so callers still need a sensible path
// after it.
void unsupported(const char* function, unsigned value) {
    // insert returns false in second for a pair already present, so a call repeated every frame
    // prints only once.
    if (!unsupportedLog.seen.insert({function, value}).second) return;
    std::fprintf(stderr, "gles: unsupported %s(0x%04X)\n", function, value);
#ifndef NDEBUG
    std::abort();
#endif
}

} // namespace gles

// Counts distinct function and value pairs since the last resetState, not the number of calls.
int32_t glesUnsupportedCount() { return int32_t(gles::unsupportedLog.seen.size()); }

namespace gles {

// Texture names index the table directly. Returns null for name 0, a name beyond the table or a
// record that does not exist. The result points into the table, so it should not be held while the
// table may change; pushAttrib copies the record for that reason.
TextureRecord* boundTexture() {
    const GLuint name = context.attrib.boundTexture;
    if (name == 0 || name >= context.textures.size() || !context.textures[name].exists) return nullptr;
    return &context.textures[name];
}

// Bit i of levels stands for mipmap level i. Level 0 and a positive size are needed in every case;
// the further levels matter only when the minification filter uses mipmaps.
bool textureComplete(const TextureRecord& t) {
    if (!(t.levels & 1) || t.width <= 0 || t.height <= 0) return false;
    const bool mipmapped = t.minFilter != GL_NEAREST && t.minFilter != GL_LINEAR;
    if (!mipmapped) return true;
    int count = 1;
    // Counts the levels down to 1 by halving the longer side: 64 x 16 gives 64, 32, 16, 8, 4, 2,
    // 1, so count is 7 and needed is 127, bits 0 to 6.
    for (int size = std::max(t.width, t.height); size > 1; size /= 2) ++count;
    // Shifting a 32-bit value by 32 is undefined, so that case is handled apart.
    const uint32_t needed = count >= 32 ? ~uint32_t(0) : (uint32_t(1) << count) - 1;
    return (t.levels & needed) == needed;
}

// Returns the context to its starting values, keeping flavor and version. It makes no driver call,
// so the setters that skip equal values work properly only if the driver holds the same starting
// values.
void resetState() {
    const GlesFlavor flavor = context.flavor;
    // A real copy is needed, because the destructor call below frees the original string.
    const std::string version = context.versionString;
    context.~Context();
    // Rebuilt at the same address, so code that names the global context goes on using the new
    // object.
    new (&context) Context();
    context.flavor = flavor;
    context.versionString = version;
    // In GL, light 0 alone starts with white diffuse and specular; the other lights keep what the
    // Context constructor gave them.
    context.attrib.lights[0].diffuse[0] = context.attrib.lights[0].diffuse[1] = context.attrib.lights[0].diffuse[2] = 1;
    context.attrib.lights[0].specular[0] = context.attrib.lights[0].specular[1] = context.attrib.lights[0].specular[2] = 1;
    // All bits set is GL's initial stipple, a pattern that masks nothing out.
    std::memset(context.stipple, 0xFF, sizeof context.stipple);
    context.attrib.enabled = uint64_t(1) << CAP_DITHER; // GL starts with dithering on
    unsupportedLog.seen.clear();
}

// The entry points are private to this file, so this table is how the rest of the program reaches
// them. A new one needs its assignment here, and entries of the table not named here are left
// untouched.
void installStateFunctions(GlApi& api) {
    api.glEnable = enable;
    api.glDisable = disable;
    api.glIsEnabled = isEnabledGl;
    api.glMatrixMode = matrixMode;
    api.glLoadIdentity = loadIdentity;
    api.glLoadMatrixf = loadMatrixf;
    api.glMultMatrixf = multMatrixf;
    api.glScalef = scalef;
    api.glTranslatef = translatef;
    api.glRotatef = rotatef;
    api.glFrustum = frustum;
    api.glOrtho = ortho;
    api.glPushMatrix = pushMatrix;
    api.glPopMatrix = popMatrix;
    api.glLightfv = lightfv;
    api.glLightf = lightf;
    api.glLightModelfv = lightModelfv;
    api.glLightModeli = lightModeli;
    api.glMaterialfv = materialfv;
    api.glMaterialf = materialf;
    api.glFogfv = fogfv;
    api.glFogf = fogf;
    api.glFogi = fogi;
    api.glAlphaFunc = alphaFunc;
    api.glBlendFunc = blendFunc;
    api.glDepthFunc = depthFunc;
    api.glDepthMask = depthMask;
    api.glColorMask = colorMask;
    api.glClearColor = clearColor;
    api.glClearDepth = clearDepth;
    api.glCullFace = cullFace;
    api.glShadeModel = shadeModel;
    api.glViewport = viewport;
    api.glScissor = scissor;
    api.glHint = hint;
    api.glClipPlane = clipPlane;
    api.glPolygonStipple = polygonStipple;
    api.glTexGeni = texGeni;
    api.glPixelStorei = pixelStorei;
    api.glPushAttrib = pushAttrib;
    api.glPopAttrib = popAttrib;
    api.glGetIntegerv = getIntegerv;
    api.glGetFloatv = getFloatv;
    api.glGetBooleanv = getBooleanv;
    api.glGetError = getError;
    api.glGetString = getString;
}

} // namespace gles
