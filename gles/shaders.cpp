// The fixed-function pipeline as generated programs. The state that
// changes the code is packed into a key; each key's program is generated
// once and cached. Everything else goes in as uniforms, uploaded when the
// state changed since the program last saw it.
//
// Lighting is computed per vertex with GL 1.1's equation; fog per fragment
// from the eye distance |z| interpolated, as Mesa does; texturing is
// GL_MODULATE, with luminance textures held as red (and green for alpha).
#define GLAPI_NO_REMAP 1
#include "gles/gles_local.h"

#include "base/portable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace gles {

namespace {

// Key layout, from bit 0:
//   0      lighting           1..8   lights on           9..16  positional
//   17..24 spot              25     local viewer        26     two-sided
//   27     normalize          28..29 fog (0 off, 1 linear, 2 exp, 3 exp2)
//   30     texturing          31..32 texture (0 rgb(a), 1 luminance, 2 luminance-alpha, 3 alpha)
//   33..34 s generation       35..36 t generation (0 off, 1 sphere, 2 eye, 3 object)
//   37..39 alpha test (GL function - GL_NEVER; 7 = always, no test)
//   40     flat shading       41, 42 GL_CLAMP on s, t    43     mipmapped (with 41 or 42)
using Key = uint64_t;

// Uniform block: vec4 slots of uState.
constexpr int U_MODELVIEW = 0;    // 4 columns
constexpr int U_PROJECTION = 4;   // 4 columns
constexpr int U_TEXTURE = 8;      // 4 columns
constexpr int U_NORMAL = 12;      // 3 columns (xyz)
constexpr int U_SCENE_FRONT = 15; // emission + ambient * light model ambient
constexpr int U_SCENE_BACK = 16;
constexpr int U_MATERIAL = 17;    // front shininess, back shininess, front alpha, back alpha
constexpr int U_LIGHTS = 18;      // 9 per light:
constexpr int L_AMBIENT = 0, L_DIFFUSE = 1, L_SPECULAR = 2; // front products
constexpr int L_BACK_AMBIENT = 3, L_BACK_DIFFUSE = 4, L_BACK_SPECULAR = 5;
constexpr int L_POSITION = 6;
constexpr int L_SPOT = 7;   // direction (unit), cos(cutoff)
constexpr int L_ATTEN = 8;  // constant, linear, quadratic, spot exponent
constexpr int kLightSlots = 9;
constexpr int U_COUNT = U_LIGHTS + kMaxLights * kLightSlots;

// Fragment uniforms: fog colour, fog (start, end, density, 1 / (end - start)), alpha reference.
constexpr int F_FOG_COLOR = 0, F_FOG = 1, F_ALPHA = 2, F_COUNT = 3;

struct Program {
    GLuint handle = 0;
    GLint state = -1, frag = -1;
    uint64_t version = 0; // stateVersion of the last upload
};

struct Programs {
    std::unordered_map<Key, Program> byKey;
    Key lastKey = ~Key(0);
    Program* last = nullptr;
};
Programs programs;

int texGenCode(int coord) {
    if (!isEnabled(coord == 0 ? CAP_TEXTURE_GEN_S : CAP_TEXTURE_GEN_T)) return 0;
    switch (gs.server.texGenMode[coord]) {
    case GL_SPHERE_MAP: return 1;
    case GL_EYE_LINEAR: return 2;
    default: return 3;
    }
}

Key currentKey() {
    const Server& s = gs.server;
    Key k = 0;
    if (isEnabled(CAP_LIGHTING)) {
        k |= 1;
        for (int i = 0; i < kMaxLights; ++i) {
            if (!isEnabled(Cap(CAP_LIGHT0 + i))) continue;
            k |= Key(1) << (1 + i);
            if (s.lights[i].position[3] != 0) k |= Key(1) << (9 + i);
            if (s.lights[i].spotCutoff != 180) k |= Key(1) << (17 + i);
        }
        if (s.localViewer) k |= Key(1) << 25;
        if (s.twoSide) k |= Key(1) << 26;
    }
    if (isEnabled(CAP_NORMALIZE)) k |= Key(1) << 27;
    if (isEnabled(CAP_FOG)) {
        const Key fog = s.fogMode == GL_LINEAR ? 1 : s.fogMode == GL_EXP ? 2 : 3;
        k |= fog << 28;
    }
    if (isEnabled(CAP_TEXTURE_2D)) {
        const TextureRecord* t = boundTexture();
        if (t && textureComplete(*t)) {
            k |= Key(1) << 30;
            const Key format = t->baseFormat == GL_LUMINANCE         ? 1
                               : t->baseFormat == GL_LUMINANCE_ALPHA ? 2
                               : t->baseFormat == GL_ALPHA           ? 3
                                                                     : 0;
            k |= format << 31;
            k |= Key(texGenCode(0)) << 33;
            k |= Key(texGenCode(1)) << 35;
            // GL_CLAMP filters the border colour in near the edges; with
            // nearest filtering it never shows.
            if (t->magFilter == GL_LINEAR) {
                if (t->wrapS == GL_CLAMP) k |= Key(1) << 41;
                if (t->wrapT == GL_CLAMP) k |= Key(1) << 42;
                if ((k >> 41) & 3 && t->minFilter != GL_LINEAR && t->minFilter != GL_NEAREST) k |= Key(1) << 43;
            }
        }
    }
    const Key alpha = isEnabled(CAP_ALPHA_TEST) ? Key(s.alphaFunc - GL_NEVER) : 7;
    k |= alpha << 37;
    if (s.shadeModel == GL_FLAT) k |= Key(1) << 40;
    return k;
}

bool bit(Key k, int b) { return (k >> b) & 1; }

std::string header() {
    return gs.flavor == GlesFlavor::Es300 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                          : "#version 330 core\n";
}

// One light's contribution for one side; `n` faces that side.
void lightCode(std::string& src, Key k, int i, bool back) {
    char buf[1600];
    const int base = U_LIGHTS + i * kLightSlots;
    const bool positional = bit(k, 9 + i), spot = bit(k, 17 + i);
    const char* side = back ? "b" : "f";
    const char* nrm = back ? "-n" : "n";
    const int amb = base + (back ? L_BACK_AMBIENT : L_AMBIENT);
    const int dif = base + (back ? L_BACK_DIFFUSE : L_DIFFUSE);
    const int spe = base + (back ? L_BACK_SPECULAR : L_SPECULAR);
    src += "    {\n        float att = 1.0;\n";
    if (positional) {
        std::snprintf(buf, sizeof buf,
                      "        vec3 vp = uState[%d].xyz / uState[%d].w - eye.xyz;\n"
                      "        float d = length(vp);\n"
                      "        vp = vp / d;\n"
                      "        att = 1.0 / (uState[%d].x + uState[%d].y * d + uState[%d].z * d * d);\n",
                      base + L_POSITION, base + L_POSITION, base + L_ATTEN, base + L_ATTEN, base + L_ATTEN);
    } else {
        std::snprintf(buf, sizeof buf, "        vec3 vp = normalize(uState[%d].xyz);\n", base + L_POSITION);
    }
    src += buf;
    if (spot) {
        std::snprintf(buf, sizeof buf,
                      "        float sd = dot(-vp, uState[%d].xyz);\n"
                      "        att *= sd >= uState[%d].w ? pow(max(sd, 0.0), uState[%d].w) : 0.0;\n",
                      base + L_SPOT, base + L_SPOT, base + L_ATTEN);
        src += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "        float nv = dot(%s, vp);\n"
                  "        vec3 h = normalize(vp + toEye);\n"
                  "        float nh = max(dot(%s, h), 0.0);\n"
                  "        float sh = uState[%d].%s;\n"
                  "        float spec = nv > 0.0 ? (sh == 0.0 ? 1.0 : pow(nh, sh)) : 0.0;\n"
                  "        %s += att * (uState[%d].rgb + max(nv, 0.0) * uState[%d].rgb + spec * uState[%d].rgb);\n"
                  "    }\n",
                  nrm, nrm, U_MATERIAL, back ? "y" : "x", side, amb, dif, spe);
    src += buf;
}

std::string vertexSource(Key k) {
    const bool lighting = bit(k, 0), twoSide = bit(k, 26), flat = bit(k, 40);
    const bool texturing = bit(k, 30);
    const int genS = int((k >> 33) & 3), genT = int((k >> 35) & 3);
    const bool fog = ((k >> 28) & 3) != 0;
    const bool needEye = lighting || fog || genS == 1 || genT == 1 || genS == 2 || genT == 2;
    const bool needNormal = lighting || genS == 1 || genT == 1;
    const char* q = flat ? "flat " : "";
    std::string s = header();
    char buf[512];
    std::snprintf(buf, sizeof buf, "uniform vec4 uState[%d];\n", U_COUNT);
    s += buf;
    s += "in vec3 aPosition;\nin vec3 aNormal;\nin vec4 aColor;\nin vec2 aTexCoord;\n";
    s += std::string(q) + "out vec4 vColor;\n";
    if (twoSide && lighting) s += std::string(q) + "out vec4 vBackColor;\n";
    if (texturing) s += "out vec3 vTexCoord;\n";
    if (fog) s += "out float vFogDistance;\n";
    s += "void main() {\n";
    s += "    mat4 modelview = mat4(uState[0], uState[1], uState[2], uState[3]);\n";
    s += "    mat4 projection = mat4(uState[4], uState[5], uState[6], uState[7]);\n";
    s += "    vec4 eye = modelview * vec4(aPosition, 1.0);\n";
    s += "    gl_Position = projection * eye;\n";
    (void)needEye;
    if (needNormal) {
        s += "    vec3 n = mat3(uState[12].xyz, uState[13].xyz, uState[14].xyz) * aNormal;\n";
        if (bit(k, 27)) s += "    n = normalize(n);\n";
    }
    if (lighting) {
        s += bit(k, 25) ? "    vec3 toEye = -normalize(eye.xyz);\n" : "    vec3 toEye = vec3(0.0, 0.0, 1.0);\n";
        s += "    vec3 f = uState[15].rgb;\n";
        if (twoSide) s += "    vec3 b = uState[16].rgb;\n";
        for (int i = 0; i < kMaxLights; ++i) {
            if (!bit(k, 1 + i)) continue;
            lightCode(s, k, i, false);
            if (twoSide) lightCode(s, k, i, true);
        }
        s += "    vColor = vec4(clamp(f, 0.0, 1.0), clamp(uState[17].z, 0.0, 1.0));\n";
        if (twoSide) s += "    vBackColor = vec4(clamp(b, 0.0, 1.0), clamp(uState[17].w, 0.0, 1.0));\n";
    } else {
        s += "    vColor = clamp(aColor, 0.0, 1.0);\n";
    }
    if (texturing) {
        s += "    vec4 tc = vec4(aTexCoord, 0.0, 1.0);\n";
        if (genS == 1 || genT == 1) {
            s += "    vec3 u = normalize(eye.xyz);\n"
                 "    vec3 r = u - 2.0 * n * dot(n, u);\n"
                 "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n";
        }
        const char* coords[2] = {"x", "y"};
        const int gens[2] = {genS, genT};
        for (int c = 0; c < 2; ++c) {
            const char* co = coords[c];
            if (gens[c] == 1)
                std::snprintf(buf, sizeof buf, "    tc.%s = r.%s / m + 0.5;\n", co, co);
            else if (gens[c] == 2)
                // The default eye plane (1,0,0,0) / (0,1,0,0), set under an
                // identity modelview.
                std::snprintf(buf, sizeof buf, "    tc.%s = eye.%s;\n", co, co);
            else if (gens[c] == 3)
                std::snprintf(buf, sizeof buf, "    tc.%s = aPosition.%s;\n", co, co);
            else
                buf[0] = '\0';
            s += buf;
        }
        s += "    tc = mat4(uState[8], uState[9], uState[10], uState[11]) * tc;\n";
        s += "    vTexCoord = tc.xyw;\n";
    }
    if (fog) s += "    vFogDistance = abs(eye.z);\n";
    s += "}\n";
    return s;
}

std::string fragmentSource(Key k) {
    const bool lighting = bit(k, 0), twoSide = bit(k, 26) && lighting, flat = bit(k, 40);
    const bool texturing = bit(k, 30);
    const int format = int((k >> 31) & 3);
    const int fog = int((k >> 28) & 3);
    const int alpha = int((k >> 37) & 7);
    const char* q = flat ? "flat " : "";
    std::string s = header();
    char buf[256];
    std::snprintf(buf, sizeof buf, "uniform vec4 uFrag[%d];\n", F_COUNT);
    s += buf;
    s += std::string(q) + "in vec4 vColor;\n";
    if (twoSide) s += std::string(q) + "in vec4 vBackColor;\n";
    if (texturing) s += "uniform sampler2D uTexture;\nin vec3 vTexCoord;\n";
    if (fog) s += "in float vFogDistance;\n";
    s += "out vec4 fragColor;\nvoid main() {\n";
    s += twoSide ? "    vec4 c = gl_FrontFacing ? vColor : vBackColor;\n" : "    vec4 c = vColor;\n";
    if (texturing) {
        s += "    vec4 t = textureProj(uTexture, vTexCoord);\n";
        if (bit(k, 41) || bit(k, 42)) {
            // The border (0, 0, 0, 0) takes the share of the filter that
            // falls outside the image: within half a texel of the level's
            // edge, or more outside [0, 1]. The level is estimated as the
            // nearest one GL_*_MIPMAP_NEAREST picks.
            s += "    vec2 st = vTexCoord.xy / vTexCoord.z;\n"
                 "    vec2 size = vec2(textureSize(uTexture, 0));\n";
            if (bit(k, 43))
                s += "    vec2 dx = dFdx(st * size), dy = dFdy(st * size);\n"
                     "    float lod = log2(max(length(dx), length(dy)));\n"
                     "    size = max(floor(size / exp2(lod > 0.5 ? floor(lod + 0.5) : 0.0)), vec2(1.0));\n";
            s += "    vec2 inside = clamp(st, 0.0, 1.0);\n"
                 "    vec2 w = clamp(min(inside * size + 0.5, (1.0 - inside) * size + 0.5), 0.0, 1.0);\n";
            if (bit(k, 41)) s += "    t *= w.x;\n";
            if (bit(k, 42)) s += "    t *= w.y;\n";
        }
        if (format == 1) s += "    t = vec4(t.rrr, 1.0);\n";
        if (format == 2) s += "    t = vec4(t.rrr, t.g);\n";
        if (format == 3) s += "    t = vec4(1.0, 1.0, 1.0, t.r);\n";
        s += "    c *= t;\n";
    }
    if (fog) {
        s += "    float z = vFogDistance;\n";
        if (fog == 1) s += "    float f = (uFrag[1].y - z) * uFrag[1].w;\n";
        if (fog == 2) s += "    float f = exp(-uFrag[1].z * z);\n";
        if (fog == 3) s += "    float f = exp(-(uFrag[1].z * z) * (uFrag[1].z * z));\n";
        s += "    c.rgb = mix(uFrag[0].rgb, c.rgb, clamp(f, 0.0, 1.0));\n";
    }
    if (alpha != 7) {
        static const char* const tests[7] = {"false", "c.a < r", "c.a == r", "c.a <= r", "c.a > r", "c.a != r",
                                             "c.a >= r"};
        std::snprintf(buf, sizeof buf, "    float r = uFrag[2].x;\n    if (!(%s)) discard;\n", tests[alpha]);
        s += buf;
    }
    s += "    fragColor = c;\n}\n";
    return s;
}

GLuint compile(GLenum type, const std::string& source) {
    const GLuint shader = es.CreateShader(type);
    const char* text = source.c_str();
    es.ShaderSource(shader, 1, &text, nullptr);
    es.CompileShader(shader);
    GLint ok = 0;
    es.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        es.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "gles: shader does not compile: %s\n%s", log, source.c_str());
    }
    return shader;
}

Program build(Key k) {
    Program p;
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource(k));
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource(k));
    p.handle = es.CreateProgram();
    es.AttachShader(p.handle, vs);
    es.AttachShader(p.handle, fs);
    es.BindAttribLocation(p.handle, ATTR_POSITION, "aPosition");
    es.BindAttribLocation(p.handle, ATTR_NORMAL, "aNormal");
    es.BindAttribLocation(p.handle, ATTR_COLOR, "aColor");
    es.BindAttribLocation(p.handle, ATTR_TEXCOORD, "aTexCoord");
    es.LinkProgram(p.handle);
    es.DeleteShader(vs);
    es.DeleteShader(fs);
    GLint ok = 0;
    es.GetProgramiv(p.handle, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        es.GetProgramInfoLog(p.handle, sizeof log, nullptr, log);
        std::fprintf(stderr, "gles: program does not link: %s\n", log);
        // Drawing with it would draw nothing: a fault to report like a call
        // outside the subset, once per key.
        unsupported("program for key", unsigned(k & 0xFFFFFFFFu) ^ unsigned(k >> 32));
    }
    p.state = es.GetUniformLocation(p.handle, "uState");
    p.frag = es.GetUniformLocation(p.handle, "uFrag");
    const GLint sampler = es.GetUniformLocation(p.handle, "uTexture");
    if (sampler >= 0) {
        es.UseProgram(p.handle);
        es.Uniform1i(sampler, 0);
        gs.driverProgram = p.handle;
    }
    return p;
}

void put4(float* slot, const float* v) { std::memcpy(slot, v, 4 * sizeof(float)); }

void product(float* out, const float* a, const float* b) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] * b[i];
}

void upload(Program& p) {
    const Server& s = gs.server;
    float u[U_COUNT * 4] = {};
    std::memcpy(&u[U_MODELVIEW * 4], gs.modelview[gs.modelviewTop].m, 16 * sizeof(float));
    std::memcpy(&u[U_PROJECTION * 4], gs.projection[gs.projectionTop].m, 16 * sizeof(float));
    std::memcpy(&u[U_TEXTURE * 4], gs.texture[gs.textureTop].m, 16 * sizeof(float));
    float nm[9];
    normalMatrix(gs.modelview[gs.modelviewTop], nm);
    for (int c = 0; c < 3; ++c) std::memcpy(&u[(U_NORMAL + c) * 4], &nm[c * 3], 3 * sizeof(float));
    if (isEnabled(CAP_LIGHTING)) {
        for (int side = 0; side < 2; ++side) {
            const MaterialState& m = s.material[side];
            float* scene = &u[(side ? U_SCENE_BACK : U_SCENE_FRONT) * 4];
            for (int i = 0; i < 3; ++i) scene[i] = m.emission[i] + m.ambient[i] * s.lightModelAmbient[i];
        }
        float* mat = &u[U_MATERIAL * 4];
        mat[0] = s.material[0].shininess;
        mat[1] = s.material[1].shininess;
        mat[2] = s.material[0].diffuse[3];
        mat[3] = s.material[1].diffuse[3];
        for (int i = 0; i < kMaxLights; ++i) {
            if (!isEnabled(Cap(CAP_LIGHT0 + i))) continue;
            const LightState& l = s.lights[i];
            float* L = &u[(U_LIGHTS + i * kLightSlots) * 4];
            product(&L[L_AMBIENT * 4], s.material[0].ambient, l.ambient);
            product(&L[L_DIFFUSE * 4], s.material[0].diffuse, l.diffuse);
            product(&L[L_SPECULAR * 4], s.material[0].specular, l.specular);
            product(&L[L_BACK_AMBIENT * 4], s.material[1].ambient, l.ambient);
            product(&L[L_BACK_DIFFUSE * 4], s.material[1].diffuse, l.diffuse);
            product(&L[L_BACK_SPECULAR * 4], s.material[1].specular, l.specular);
            put4(&L[L_POSITION * 4], l.position);
            const float* d = l.spotDirection;
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float* spot = &L[L_SPOT * 4];
            for (int c = 0; c < 3; ++c) spot[c] = len > 0 ? d[c] / len : 0;
            spot[3] = std::cos(l.spotCutoff * float(kPi / 180.0));
            float* at = &L[L_ATTEN * 4];
            at[0] = l.attenuation[0];
            at[1] = l.attenuation[1];
            at[2] = l.attenuation[2];
            at[3] = l.spotExponent;
        }
    }
    if (p.state >= 0) es.Uniform4fv(p.state, U_COUNT, u);
    float f[F_COUNT * 4] = {};
    put4(&f[F_FOG_COLOR * 4], s.fogColor);
    f[F_FOG * 4 + 0] = s.fogStart;
    f[F_FOG * 4 + 1] = s.fogEnd;
    f[F_FOG * 4 + 2] = s.fogDensity;
    f[F_FOG * 4 + 3] = s.fogEnd != s.fogStart ? 1.0f / (s.fogEnd - s.fogStart) : 0.0f;
    f[F_ALPHA * 4] = s.alphaRef;
    if (p.frag >= 0) es.Uniform4fv(p.frag, F_COUNT, f);
    p.version = gs.stateVersion;
}

} // namespace

void prepareProgram() {
    const Key k = currentKey();
    Program* p = programs.last;
    if (k != programs.lastKey || !p) {
        auto found = programs.byKey.find(k);
        if (found == programs.byKey.end()) found = programs.byKey.emplace(k, build(k)).first;
        p = &found->second;
        programs.lastKey = k;
        programs.last = p;
    }
    if (gs.driverProgram != p->handle) {
        es.UseProgram(p->handle);
        gs.driverProgram = p->handle;
    }
    if (p->version != gs.stateVersion) upload(*p);
}

void releasePrograms() {
    for (auto& entry : programs.byKey) es.DeleteProgram(entry.second.handle);
    programs = Programs();
}

int32_t programCount() { return int32_t(programs.byKey.size()); }

} // namespace gles
