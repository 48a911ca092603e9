// The fixed-function pipeline as generated programs. The state that
// changes the code is a ProgramKey; each key's program is generated once
// and cached. Everything else goes in as uniforms, in groups (Changed): a
// draw uploads a group to its program only when the group changed since
// that program's last draw and its values differ from those it holds.
//
// Lighting is computed per vertex with GL 1.1's equation, the light and
// material products in the shader, the normal matrix derived there from
// the modelview; fog per fragment from the eye distance |z| interpolated,
// as Mesa does; texturing is GL_MODULATE, with luminance textures held as
// red (and green for alpha).
#include "gles/gles_local.h"

#include "base/portable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace gles {

namespace {

// The uniform groups, in Changed's bit order: one vec4 array each.
constexpr int UNIFORM_GROUP_COUNT = 6;
// The values double as indices into kUniforms, the per-group arrays in Program and
// context.changeCount, so reordering them means reordering all of those together.
enum UniformGroup : int { U_MODELVIEW, U_PROJECTION, U_TEXTURE_MATRIX, U_LIGHTS, U_MATERIAL, U_FRAG };

// uLights: the light model's ambient, then kLightVec4s per light.
constexpr int L_AMBIENT = 0, L_DIFFUSE = 1, L_SPECULAR = 2, L_POSITION = 3;
constexpr int L_SPOT = 4;  // direction (unit), cos(cutoff)
// The spot exponent rides in the attenuation's free w, as the cosine of the cutoff rides in the
// direction's; lightCode reads both back from there.
constexpr int L_ATTEN = 5; // constant, linear, quadratic, spot exponent
constexpr int kLightVec4s = 6;
// Index of a vec4 in uLights, past the model ambient in slot 0. For light 1, L_POSITION is 1 + 1 *
// 6 + 3 = 10; fillGroup multiplies by 4 to get a float index.
int lightSlot(int light, int field) { return 1 + light * kLightVec4s + field; }

// uMaterial: kMaterialVec4s per side, front then back.
constexpr int M_AMBIENT = 0, M_DIFFUSE = 1, M_SPECULAR = 2, M_EMISSION = 3;
constexpr int M_SHININESS_ALPHA = 4; // shininess, diffuse alpha
constexpr int kMaterialVec4s = 5;
// Index of a vec4 in uMaterial. The back side's emission is 5 + 3 = 8, so a one-sided program can
// declare just the first five.
int materialSlot(bool back, int field) { return (back ? kMaterialVec4s : 0) + field; }

// uFrag: fog colour; fog start, end, density, 1 / (end - start); alpha reference.
constexpr int F_FOG_COLOR = 0, F_FOG = 1, F_ALPHA = 2;

struct UniformArray {
    const char* name;
    int maxVec4s;
    int offset; // into Program::sent, in floats
};
// Sizes are the largest a group can need; a program may declare fewer through groupVec4s. Each
// offset is the sum of the sizes before it times 4: the three matrices take 3 * 16 = 48 floats,
// where uLights starts. A change to one size has to be carried into the later offsets and
// kUniformFloats.
constexpr UniformArray kUniforms[UNIFORM_GROUP_COUNT] = {
    {"uModelview", 4, 0},
    {"uProjection", 4, 16},
    {"uTextureMatrix", 4, 32},
    {"uLights", 1 + kMaxLights * kLightVec4s, 48},
    {"uMaterial", 2 * kMaterialVec4s, 48 + (1 + kMaxLights * kLightVec4s) * 4},
    {"uFrag", 3, 48 + (1 + kMaxLights * kLightVec4s + 2 * kMaterialVec4s) * 4},
};
constexpr int kUniformFloats = 48 + (1 + kMaxLights * kLightVec4s + 2 * kMaterialVec4s + 3) * 4;
// Marks a group with no upload yet. It must differ from every real change count, or uploadChanged
// would skip the first upload.
constexpr uint64_t kNeverUploaded = ~uint64_t(0);

// One generated program and a record of what the driver holds for it. build fills the handles,
// check fills the locations and sizes at the first draw, and uploadChanged keeps uploaded and sent
// in step with the driver.
struct Program {
    GLuint handle = 0;
    GLuint shaders[2] = {0, 0}; // vertex, fragment; deleted once the link is checked
    ProgramKey key;
    bool checked = false; // link checked and locations read (at the first draw)
    bool drawn = false;
    GLint location[UNIFORM_GROUP_COUNT] = {-1, -1, -1, -1, -1, -1};
    int vec4s[UNIFORM_GROUP_COUNT] = {}; // of each group this program reads; 0 for none
    // The context's change count at the last look at each group, not a count of uploads: it moves
    // on even when the values turn out equal.
    uint64_t uploaded[UNIFORM_GROUP_COUNT] = {kNeverUploaded, kNeverUploaded, kNeverUploaded,
                                              kNeverUploaded, kNeverUploaded, kNeverUploaded};
    float sent[kUniformFloats] = {}; // the values the driver holds, per group at kUniforms[g].offset
};

struct Programs {
    std::unordered_map<uint64_t, Program> byKey;
    // Points into byKey. Entries of an unordered_map keep their address when others are inserted,
    // so it stays valid until releasePrograms replaces the whole structure.
    Program* current = nullptr; // the program of the key last built
    bool showPrepared = false;  // glesPrepareShowPrograms ran
};
Programs programs;

// Coordinate 0 is S, anything else T. Modes other than sphere map and eye linear count as object
// linear.
TexGenKind texGenKind(int coord) {
    if (!isEnabled(coord == 0 ? CAP_TEXTURE_GEN_S : CAP_TEXTURE_GEN_T)) return TEXGEN_OFF;
    switch (context.attrib.texGenMode[coord]) {
    case GL_SPHERE_MAP: return TEXGEN_SPHERE;
    case GL_EYE_LINEAR: return TEXGEN_EYE;
    default: return TEXGEN_OBJECT;
    }
}

// Returns -1 with no light on, which groupVec4s turns into a light array holding just the model
// ambient.
int highestLight(const ProgramKey& k) {
    int highest = -1;
    for (int i = 0; i < kMaxLights; ++i)
        if ((k.lightsOn >> i) & 1) highest = i;
    return highest;
}

// The number of vec4s the key's program declares, 0 when it does not read the group. The
// declarations, the upload size and fillGroup's loops all follow from this number, so it must
// cover every index the generated code uses.
int groupVec4s(int group, const ProgramKey& k) {
    switch (group) {
    case U_MODELVIEW:
    case U_PROJECTION: return 4;
    case U_TEXTURE_MATRIX: return k.texturing ? 4 : 0;
    // Covers every light up to the highest enabled one, gaps included, since slots are fixed by
    // light number. With lights 0 and 2 on this is 1 + 3 * 6 = 19, light 1's six slots being
    // carried unread.
    case U_LIGHTS: return k.lighting ? lightSlot(highestLight(k) + 1, 0) : 0;
    case U_MATERIAL: return k.lighting ? (k.twoSide ? 2 : 1) * kMaterialVec4s : 0;
    // The alpha reference comes last, so an alpha test takes all 3 vec4s even without fog, while
    // fog alone takes 2.
    default: return k.alphaTest != kNoAlphaTest ? F_ALPHA + 1 : k.fog != FOG_OFF ? F_FOG + 1 : 0;
    }
}

} // namespace

// The key's raw bytes serve as map key and as the number in the prepared list. This and
// unpackedKey are inverses only while ProgramKey is exactly 8 bytes; changing its layout changes
// the meaning of stored numbers.
uint64_t packed(const ProgramKey& key) {
    uint64_t bits = 0;
    std::memcpy(&bits, &key, sizeof bits);
    return bits;
}

ProgramKey unpackedKey(uint64_t bits) {
    ProgramKey key;
    std::memcpy(&key, &bits, sizeof key);
    return key;
}

// Reduces the state to what alters the generated text. Fields under a disabled feature stay 0, so
// that, for example, light settings changed while lighting is off do not lead to another program.
ProgramKey currentProgramKey() {
    const AttribState& s = context.attrib;
    // Starting from zero bits also clears any bits no field covers; left undefined, they would
    // make equal states pack to different numbers.
    ProgramKey k = unpackedKey(0);
    if (isEnabled(CAP_LIGHTING)) {
        k.lighting = 1;
        for (int i = 0; i < kMaxLights; ++i) {
            if (!isEnabled(Cap(CAP_LIGHT0 + i))) continue;
            k.lightsOn |= 1u << i;
            // A w of 0 is a direction, which needs neither a distance nor attenuation in the
            // shader.
            if (s.lights[i].position[3] != 0) k.positional |= 1u << i;
            // A cutoff of 180 degrees means light in all directions, so the cone test is left out.
            if (s.lights[i].spotCutoff != 180) k.spot |= 1u << i;
        }
        k.localViewer = s.localViewer;
        k.twoSide = s.twoSide;
    }
    k.normalize = isEnabled(CAP_NORMALIZE);
    if (isEnabled(CAP_FOG)) k.fog = s.fogMode == GL_LINEAR ? FOG_LINEAR : s.fogMode == GL_EXP ? FOG_EXP : FOG_EXP2;
    if (isEnabled(CAP_TEXTURE_2D)) {
        const TextureRecord* t = boundTexture();
        // With no bound or an incomplete texture the key stays untextured, as GL then draws as if
        // texturing were disabled.
        if (t && textureComplete(*t)) {
            k.texturing = 1;
            k.textureKind = t->baseFormat == GL_LUMINANCE         ? TEXTURE_LUMINANCE
                            : t->baseFormat == GL_LUMINANCE_ALPHA ? TEXTURE_LUMINANCE_ALPHA
                            : t->baseFormat == GL_ALPHA           ? TEXTURE_ALPHA
                                                                  : TEXTURE_RGBA;
            k.genS = texGenKind(0);
            k.genT = texGenKind(1);
            const float* m = context.texture[context.textureTop].m; // column-major
            // These four are the matrix's bottom row, which yields q. When it is 0, 0, 0, 1, q is
            // 1 for every vertex and the division per fragment can be dropped.
            k.projective = m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1;
            // GL_CLAMP filters the border colour in near the edges; with
            // nearest filtering it never shows.
            if (t->magFilter == GL_LINEAR) {
                k.clampS = t->wrapS == GL_CLAMP;
                k.clampT = t->wrapT == GL_CLAMP;
                // Only a mipmapped minification filter can sample a level other than 0, so only
                // then must the shader estimate the level's size for the border.
                k.clampMipmapped = (k.clampS || k.clampT) && t->minFilter != GL_LINEAR && t->minFilter != GL_NEAREST;
            }
        }
    }
    // GL's comparison constants are consecutive from GL_NEVER, so the difference is the index into
    // fragmentSource's table: GL_GREATER gives 4.
    k.alphaTest = isEnabled(CAP_ALPHA_TEST) ? uint8_t(s.alphaFunc - GL_NEVER) : kNoAlphaTest;
    k.flat = s.shadeModel == GL_FLAT;
    return k;
}

namespace {

// GLSL wants the version directive ahead of everything else, so both stage sources begin with
// this.
std::string header() {
    return context.flavor == GlesFlavor::Es300 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                               : "#version 330 core\n";
}

// One light's contribution for one side; `n` faces that side.
void lightCode(std::string& src, const ProgramKey& k, int i, bool back) {
    // Appends a braced block, so each light can declare the same local names again. The block
    // relies on eye, n, toEye and the sum f or b, which vertexSource must have declared before it.
    char buf[1600];
    const bool positional = (k.positional >> i) & 1, spot = (k.spot >> i) & 1;
    const int position = lightSlot(i, L_POSITION), atten = lightSlot(i, L_ATTEN);
    src += "    {\n        float att = 1.0;\n";
    // The light's position is divided by w, and the attenuation uses the distance before vp is
    // made unit length. With factors 1, 0, 0.25 and a distance of 2, att is 1 / (1 + 0 + 0.25 * 4)
    // = 0.5. A directional light keeps att at 1.
    if (positional) {
        std::snprintf(buf, sizeof buf,
                      "        vec3 vp = uLights[%d].xyz / uLights[%d].w - eye.xyz;\n"
                      "        float d = length(vp);\n"
                      "        vp = vp / d;\n"
                      "        att = 1.0 / (uLights[%d].x + uLights[%d].y * d + uLights[%d].z * d * d);\n",
                      position, position, atten, atten, atten);
    } else {
        std::snprintf(buf, sizeof buf, "        vec3 vp = normalize(uLights[%d].xyz);\n", position);
    }
    src += buf;
    // The cosine at the vertex is compared with the cosine of the cutoff: at 60 degrees, anything
    // below 0.5 gets no light. The max keeps pow off negative bases, where GLSL leaves it
    // undefined.
    if (spot) {
        const int dir = lightSlot(i, L_SPOT);
        std::snprintf(buf, sizeof buf,
                      "        float sd = dot(-vp, uLights[%d].xyz);\n"
                      "        att *= sd >= uLights[%d].w ? pow(max(sd, 0.0), uLights[%d].w) : 0.0;\n",
                      dir, dir, atten);
        src += buf;
    }
    // nv stays unclamped so its sign can switch the specular term off on a surface facing away;
    // the diffuse term clamps it instead. A shininess of 0 is answered with 1 directly, because
    // pow(0, 0) is undefined in GLSL. The ambient term is scaled by att too, so a spot light gives
    // none outside its cone.
    std::snprintf(buf, sizeof buf,
                  "        float nv = dot(%s, vp);\n"
                  "        vec3 h = normalize(vp + toEye);\n"
                  "        float nh = max(dot(%s, h), 0.0);\n"
                  "        float sh = uMaterial[%d].x;\n"
                  "        float spec = nv > 0.0 ? (sh == 0.0 ? 1.0 : pow(nh, sh)) : 0.0;\n"
                  "        %s += att * (uLights[%d].rgb * uMaterial[%d].rgb + max(nv, 0.0) * (uLights[%d].rgb * "
                  "uMaterial[%d].rgb) + spec * (uLights[%d].rgb * uMaterial[%d].rgb));\n"
                  "    }\n",
                  back ? "-n" : "n", back ? "-n" : "n", materialSlot(back, M_SHININESS_ALPHA), back ? "b" : "f",
                  lightSlot(i, L_AMBIENT), materialSlot(back, M_AMBIENT), lightSlot(i, L_DIFFUSE),
                  materialSlot(back, M_DIFFUSE), lightSlot(i, L_SPECULAR), materialSlot(back, M_SPECULAR));
    src += buf;
}

// "uniform vec4 NAME[COUNT];" for each group the key's program reads.
std::string uniformDeclarations(const ProgramKey& k, bool vertexStage) {
    std::string s;
    char buf[96];
    for (int g = 0; g < UNIFORM_GROUP_COUNT; ++g) {
        const int n = groupVec4s(g, k);
        // The comparison sends uFrag to the fragment stage and every other group to the vertex
        // stage, so no group is declared in both.
        if (n == 0 || (g == U_FRAG) == vertexStage) continue;
        std::snprintf(buf, sizeof buf, "uniform vec4 %s[%d];\n", kUniforms[g].name, n);
        s += buf;
    }
    return s;
}

// Writes the vertex stage in dependency order: eye position, normal, colour, texture coordinate,
// fog distance. Its outputs must match fragmentSource's inputs in name, type and flat qualifier,
// or the program does not link.
std::string vertexSource(const ProgramKey& k) {
    const bool sphere = k.genS == TEXGEN_SPHERE || k.genT == TEXGEN_SPHERE;
    // Sphere mapping reflects about the normal, so it needs one even when lighting is off.
    // attribsRead repeats this condition.
    const bool needNormal = k.lighting || sphere;
    const char* q = k.flat ? "flat " : "";
    std::string s = header() + uniformDeclarations(k, true);
    char buf[512];
    s += "in vec3 aPosition;\nin vec3 aNormal;\nin vec4 aColor;\nin vec2 aTexCoord;\n";
    s += std::string(q) + "out vec4 vColor;\n";
    if (k.twoSide && k.lighting) s += std::string(q) + "out vec4 vBackColor;\n";
    if (k.texturing) s += k.projective ? "out vec3 vTexCoord;\n" : "out vec2 vTexCoord;\n";
    if (k.fog) s += "out float vFogDistance;\n";
    s += "void main() {\n";
    s += "    mat4 modelview = mat4(uModelview[0], uModelview[1], uModelview[2], uModelview[3]);\n";
    s += "    vec4 eye = modelview * vec4(aPosition, 1.0);\n";
    s += "    gl_Position = mat4(uProjection[0], uProjection[1], uProjection[2], uProjection[3]) * eye;\n";
    if (needNormal) {
        // The inverse transpose of the upper 3x3: its cofactors over the
        // determinant; a singular one leaves the normal as it is.
        s += "    vec3 c0 = cross(uModelview[1].xyz, uModelview[2].xyz);\n"
             "    vec3 c1 = cross(uModelview[2].xyz, uModelview[0].xyz);\n"
             "    vec3 c2 = cross(uModelview[0].xyz, uModelview[1].xyz);\n"
             "    float det = dot(uModelview[0].xyz, c0);\n"
             "    vec3 n = det != 0.0 ? mat3(c0, c1, c2) * aNormal / det : aNormal;\n";
        // A modelview scaling by 2 has cofactors of 4 and a determinant of 8, so a unit normal
        // arrives here 0.5 long; without GL_NORMALIZE that length goes into the lighting as it is.
        if (k.normalize) s += "    n = normalize(n);\n";
    }
    if (k.lighting) {
        s += k.localViewer ? "    vec3 toEye = -normalize(eye.xyz);\n" : "    vec3 toEye = vec3(0.0, 0.0, 1.0);\n";
        // Each side's sum starts with emission plus material ambient times the model ambient in
        // uLights[0]. That slot is declared whenever lighting is on, even with no light enabled.
        for (int back = 0; back < (k.twoSide ? 2 : 1); ++back) {
            std::snprintf(buf, sizeof buf, "    vec3 %s = uMaterial[%d].rgb + uMaterial[%d].rgb * uLights[0].rgb;\n",
                          back ? "b" : "f", materialSlot(back, M_EMISSION), materialSlot(back, M_AMBIENT));
            s += buf;
        }
        // The lights are unrolled into the text, so a disabled one costs no shader work. The back
        // side repeats each light with the normal negated.
        for (int i = 0; i < kMaxLights; ++i) {
            if (!((k.lightsOn >> i) & 1)) continue;
            lightCode(s, k, i, false);
            if (k.twoSide) lightCode(s, k, i, true);
        }
        // The clamp comes after all lights are summed. Alpha is the material's diffuse alpha
        // alone, kept beside the shininess; the lights do not touch it.
        std::snprintf(buf, sizeof buf, "    vColor = vec4(clamp(f, 0.0, 1.0), clamp(uMaterial[%d].y, 0.0, 1.0));\n",
                      materialSlot(false, M_SHININESS_ALPHA));
        s += buf;
        if (k.twoSide) {
            std::snprintf(buf, sizeof buf,
                          "    vBackColor = vec4(clamp(b, 0.0, 1.0), clamp(uMaterial[%d].y, 0.0, 1.0));\n",
                          materialSlot(true, M_SHININESS_ALPHA));
            s += buf;
        }
    } else {
        s += "    vColor = clamp(aColor, 0.0, 1.0);\n";
    }
    if (k.texturing) {
        s += "    vec4 tc = vec4(aTexCoord, 0.0, 1.0);\n";
        // This is GL's sphere map formula. A reflection straight back at the viewer, r = (0, 0,
        // 1), gives m = 2 * sqrt(4) = 4, and 0 / 4 + 0.5 puts it at the centre of the image.
        if (sphere) {
            s += "    vec3 u = normalize(eye.xyz);\n"
                 "    vec3 r = u - 2.0 * n * dot(n, u);\n"
                 "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));\n";
        }
        const char* coords[2] = {"x", "y"};
        const int gens[2] = {int(k.genS), int(k.genT)};
        // S and T are generated independently. For a coordinate without generation buf is emptied,
        // since it would otherwise append text left from an earlier step; tc then keeps the value
        // from aTexCoord.
        for (int c = 0; c < 2; ++c) {
            const char* co = coords[c];
            if (gens[c] == TEXGEN_SPHERE)
                std::snprintf(buf, sizeof buf, "    tc.%s = r.%s / m + 0.5;\n", co, co);
            else if (gens[c] == TEXGEN_EYE)
                // The default eye plane (1,0,0,0) / (0,1,0,0), set under an
                // identity modelview.
                std::snprintf(buf, sizeof buf, "    tc.%s = eye.%s;\n", co, co);
            else if (gens[c] == TEXGEN_OBJECT)
                std::snprintf(buf, sizeof buf, "    tc.%s = aPosition.%s;\n", co, co);
            else
                buf[0] = '\0';
            s += buf;
        }
        // The texture matrix comes after generation, as in GL, so it also moves generated
        // coordinates.
        s += "    tc = mat4(uTextureMatrix[0], uTextureMatrix[1], uTextureMatrix[2], uTextureMatrix[3]) * tc;\n";
        // textureProj with a vec3 divides by the third component, so q is moved there from w.
        s += k.projective ? "    vTexCoord = tc.xyw;\n" : "    vTexCoord = tc.xy;\n";
    }
    if (k.fog) s += "    vFogDistance = abs(eye.z);\n";
    s += "}\n";
    return s;
}

// Writes the fragment stage in GL's order: texture, fog, alpha test. Fog changes only the colour,
// so the test sees the alpha left by texturing.
std::string fragmentSource(const ProgramKey& k) {
    const bool twoSide = k.twoSide && k.lighting;
    const char* q = k.flat ? "flat " : "";
    std::string s = header() + uniformDeclarations(k, false);
    char buf[256];
    s += std::string(q) + "in vec4 vColor;\n";
    if (twoSide) s += std::string(q) + "in vec4 vBackColor;\n";
    if (k.texturing) s += k.projective ? "uniform sampler2D uTexture;\nin vec3 vTexCoord;\n" : "uniform sampler2D uTexture;\nin vec2 vTexCoord;\n";
    if (k.fog) s += "in float vFogDistance;\n";
    s += "out vec4 fragColor;\nvoid main() {\n";
    s += twoSide ? "    vec4 c = gl_FrontFacing ? vColor : vBackColor;\n" : "    vec4 c = vColor;\n";
    if (k.texturing) {
        s += k.projective ? "    vec4 t = textureProj(uTexture, vTexCoord);\n" : "    vec4 t = texture(uTexture, vTexCoord);\n";
        if (k.clampS || k.clampT) {
            // The border (0, 0, 0, 0) takes the share of the filter that
            // falls outside the image: within half a texel of the level's
            // edge, or more outside [0, 1]. The level is estimated as the
            // nearest one GL_*_MIPMAP_NEAREST picks.
            s += k.projective ? "    vec2 st = vTexCoord.xy / vTexCoord.z;\n" : "    vec2 st = vTexCoord;\n";
            s += "    vec2 size = vec2(textureSize(uTexture, 0));\n";
            // Level 0's size is shrunk to the estimated level's: for 64 texels and a lod of 1.7,
            // floor(2.2) = 2 gives 64 / 4 = 16. Up to a lod of 0.5 level 0 is kept, and no side
            // goes below 1.
            if (k.clampMipmapped)
                s += "    vec2 dx = dFdx(st * size), dy = dFdy(st * size);\n"
                     "    float lod = log2(max(length(dx), length(dy)));\n"
                     "    size = max(floor(size / exp2(lod > 0.5 ? floor(lod + 0.5) : 0.0)), vec2(1.0));\n";
            // Per axis, the share of the filter inside the image. On an axis of 8 texels, st =
            // 0.03125 lies 0.25 texel from the edge and gives 0.75; at the edge or beyond it is
            // 0.5, and from half a texel inward 1.
            s += "    vec2 inside = clamp(st, 0.0, 1.0);\n"
                 "    vec2 w = clamp(min(inside * size + 0.5, (1.0 - inside) * size + 0.5), 0.0, 1.0);\n";
            // The axes multiply, so a corner clamped both ways keeps 0.5 * 0.5 = 0.25 of the
            // texel.
            if (k.clampS) s += "    t *= w.x;\n";
            if (k.clampT) s += "    t *= w.y;\n";
        }
        // These expansions must follow the border weighting: the constant components, such as a
        // luminance texture's alpha of 1, are then not darkened by it.
        if (k.textureKind == TEXTURE_LUMINANCE) s += "    t = vec4(t.rrr, 1.0);\n";
        if (k.textureKind == TEXTURE_LUMINANCE_ALPHA) s += "    t = vec4(t.rrr, t.g);\n";
        if (k.textureKind == TEXTURE_ALPHA) s += "    t = vec4(1.0, 1.0, 1.0, t.r);\n";
        s += "    c *= t;\n";
    }
    if (k.fog) {
        std::snprintf(buf, sizeof buf, "    float z = vFogDistance;\n    vec4 fog = uFrag[%d];\n", F_FOG);
        s += buf;
        // f is the share of the fragment's own colour that remains. With start 10 and end 30,
        // fog.w is 0.05, and at z = 20 f is (30 - 20) * 0.05 = 0.5. Values outside 0 to 1 are
        // clamped in the mix below.
        if (k.fog == FOG_LINEAR) s += "    float f = (fog.y - z) * fog.w;\n";
        if (k.fog == FOG_EXP) s += "    float f = exp(-fog.z * z);\n";
        if (k.fog == FOG_EXP2) s += "    float f = exp(-(fog.z * z) * (fog.z * z));\n";
        std::snprintf(buf, sizeof buf, "    c.rgb = mix(uFrag[%d].rgb, c.rgb, clamp(f, 0.0, 1.0));\n", F_FOG_COLOR);
        s += buf;
    }
    if (k.alphaTest != kNoAlphaTest) {
        // Ordered as GL's constants from GL_NEVER to GL_GEQUAL, since the key's alphaTest is the
        // index. Entry 0 never passes, so every fragment is discarded.
        static const char* const tests[7] = {"false", "c.a < r", "c.a == r", "c.a <= r", "c.a > r", "c.a != r",
                                             "c.a >= r"};
        std::snprintf(buf, sizeof buf, "    float r = uFrag[%d].x;\n    if (!(%s)) discard;\n", F_ALPHA,
                      tests[k.alphaTest]);
        s += buf;
    }
    s += "    fragColor = c;\n}\n";
    return s;
}

// Does not ask for the compile status, which could make the driver finish the compile first;
// errors come out in check.
GLuint compile(GLenum type, const std::string& source) {
    const GLuint shader = driver.CreateShader(type);
    const char* text = source.c_str();
    driver.ShaderSource(shader, 1, &text, nullptr);
    driver.CompileShader(shader);
    return shader;
}

// Sends the key's program to the driver to compile and link, asking
// nothing back: a driver that compiles in the background is not waited for.
Program& build(uint64_t bits) {
    // Creates the map entry. The key must not be there yet, or the handles of its earlier program
    // would be overwritten and lost.
    Program& p = programs.byKey[bits];
    p.key = unpackedKey(bits);
    p.shaders[0] = compile(GL_VERTEX_SHADER, vertexSource(p.key));
    p.shaders[1] = compile(GL_FRAGMENT_SHADER, fragmentSource(p.key));
    p.handle = driver.CreateProgram();
    driver.AttachShader(p.handle, p.shaders[0]);
    driver.AttachShader(p.handle, p.shaders[1]);
    // Attribute locations take effect at the link, so they are bound before it. The same four in
    // every program let one vertex setup serve them all.
    driver.BindAttribLocation(p.handle, ATTR_POSITION, "aPosition");
    driver.BindAttribLocation(p.handle, ATTR_NORMAL, "aNormal");
    driver.BindAttribLocation(p.handle, ATTR_COLOR, "aColor");
    driver.BindAttribLocation(p.handle, ATTR_TEXCOORD, "aTexCoord");
    driver.LinkProgram(p.handle);
    return p;
}

// The keys drawn since start, sorted, as gles/show_programs.inc holds them.
void writeDrawnKeys(const char* path) {
    std::vector<uint64_t> keys;
    // Programs that were prepared but never drawn are left out, so a rewritten list drops keys no
    // longer used.
    for (const auto& entry : programs.byKey)
        if (entry.second.drawn) keys.push_back(entry.first);
    // The map's order is unspecified; sorting makes equal sets of keys give an equal file.
    std::sort(keys.begin(), keys.end());
    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "gles: cannot write %s\n", path);
        return;
    }
    std::fprintf(f, "// The program keys (packed ProgramKey) the show draws with, for\n"
                    "// glesPrepareShowPrograms. Written by a whole run of the show with\n"
                    "// PLINTH_GLES_PROGRAM_LIST=gles/show_programs.inc; gl_es_whole_show checks it.\n");
    // Each line ends in a comma so the file can stand between the braces of kShowPrograms.
    for (uint64_t k : keys) std::fprintf(f, "0x%016llxull,\n", static_cast<unsigned long long>(k));
    std::fclose(f);
}

void printShaderLog(GLuint shader, const char* what) {
    GLint ok = 0;
    driver.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return;
    char log[2048] = "";
    driver.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "gles: %s shader does not compile: %s\n", what, log);
}

// At a program's first draw: its link checked, the shaders let go, the
// uniform locations read. The sampler keeps its initial unit 0.
void check(Program& p) {
    // Set before anything can fail, so a program that does not link is reported once and not at
    // every draw.
    p.checked = true;
    GLint ok = 0;
    // This query can wait for a link still running in the background, which is why it is put off
    // to the first draw.
    driver.GetProgramiv(p.handle, GL_LINK_STATUS, &ok);
    if (!ok) {
        printShaderLog(p.shaders[0], "vertex");
        printShaderLog(p.shaders[1], "fragment");
        char log[2048] = "";
        driver.GetProgramInfoLog(p.handle, sizeof log, nullptr, log);
        std::fprintf(stderr, "gles: program does not link: %s\n", log);
        // Drawing with it would draw nothing: a fault to report like a call
        // outside the subset, once per key.
        const uint64_t bits = packed(p.key);
        // The two halves of the key are folded into 32 bits by exclusive or, so the number
        // reported is not the key itself.
        unsupported("program for key", unsigned(bits & 0xFFFFFFFFu) ^ unsigned(bits >> 32));
    }
    // The logs above need the shader objects, so they are deleted only now. GL keeps an attached
    // shader until its program goes, and the zeros stop releasePrograms from deleting them again.
    driver.DeleteShader(p.shaders[0]);
    driver.DeleteShader(p.shaders[1]);
    p.shaders[0] = p.shaders[1] = 0;
    for (int g = 0; g < UNIFORM_GROUP_COUNT; ++g) {
        p.vec4s[g] = groupVec4s(g, p.key);
        if (p.vec4s[g] > 0) p.location[g] = driver.GetUniformLocation(p.handle, kUniforms[g].name);
        // A location of -1 means the linked program has no such active uniform; with a size of 0
        // uploadChanged passes the group over.
        if (p.location[g] < 0) p.vec4s[g] = 0;
    }
}

void putMatrix(float* out, const Mat4f& m) { std::memcpy(out, m.m, sizeof m.m); }

void put4(float* slot, const float* v) { std::memcpy(slot, v, 4 * sizeof(float)); }

// The group's first `vec4s` values from the state.
void fillGroup(int group, float* u, int vec4s) {
    const AttribState& s = context.attrib;
    // Some components are never filled, such as z and w beside the shininess. The caller's buffer
    // is uninitialised, so without the zeros its memcmp would see differences that mean nothing.
    std::memset(u, 0, size_t(vec4s) * 4 * sizeof(float));
    switch (group) {
    case U_MODELVIEW: return putMatrix(u, context.modelview[context.modelviewTop]);
    case U_PROJECTION: return putMatrix(u, context.projection[context.projectionTop]);
    case U_TEXTURE_MATRIX: return putMatrix(u, context.texture[context.textureTop]);
    case U_LIGHTS:
        put4(u, s.lightModelAmbient);
        // Stops at the first light beyond the declared array: for 13 vec4s, lights 0 and 1 start
        // at slots 1 and 7, and light 2 would start at 13.
        for (int i = 0; lightSlot(i, 0) < vec4s; ++i) {
            const LightState& l = s.lights[i];
            put4(&u[lightSlot(i, L_AMBIENT) * 4], l.ambient);
            put4(&u[lightSlot(i, L_DIFFUSE) * 4], l.diffuse);
            put4(&u[lightSlot(i, L_SPECULAR) * 4], l.specular);
            put4(&u[lightSlot(i, L_POSITION) * 4], l.position);
            const float* d = l.spotDirection;
            // The shader compares a dot product with a cosine, which holds only for a unit
            // direction. A zero direction stays zero rather than dividing by zero.
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float* spot = &u[lightSlot(i, L_SPOT) * 4];
            for (int c = 0; c < 3; ++c) spot[c] = len > 0 ? d[c] / len : 0;
            spot[3] = std::cos(l.spotCutoff * float(kPi / 180.0));
            float* at = &u[lightSlot(i, L_ATTEN) * 4];
            at[0] = l.attenuation[0];
            at[1] = l.attenuation[1];
            at[2] = l.attenuation[2];
            at[3] = l.spotExponent;
        }
        return;
    case U_MATERIAL:
        // 5 vec4s fill the front side only, 10 both.
        for (int side = 0; side * kMaterialVec4s < vec4s; ++side) {
            const MaterialState& m = s.material[side];
            put4(&u[materialSlot(side, M_AMBIENT) * 4], m.ambient);
            put4(&u[materialSlot(side, M_DIFFUSE) * 4], m.diffuse);
            put4(&u[materialSlot(side, M_SPECULAR) * 4], m.specular);
            put4(&u[materialSlot(side, M_EMISSION) * 4], m.emission);
            u[materialSlot(side, M_SHININESS_ALPHA) * 4] = m.shininess;
            u[materialSlot(side, M_SHININESS_ALPHA) * 4 + 1] = m.diffuse[3];
        }
        return;
    default:
        put4(&u[F_FOG_COLOR * 4], s.fogColor);
        u[F_FOG * 4 + 0] = s.fogStart;
        u[F_FOG * 4 + 1] = s.fogEnd;
        u[F_FOG * 4 + 2] = s.fogDensity;
        // Equal start and end would divide by zero; 0 makes the linear factor 0, which is full fog
        // at every distance.
        u[F_FOG * 4 + 3] = s.fogEnd != s.fogStart ? 1.0f / (s.fogEnd - s.fogStart) : 0.0f;
        // A program with fog but no alpha test declares 2 vec4s, so the reference would lie past
        // its group.
        if (vec4s > F_ALPHA) u[F_ALPHA * 4] = s.alphaRef;
        return;
    }
}

// Uploads each group the program reads that changed since its last draw
// and whose values differ from those the driver holds for it.
void uploadChanged(Program& p) {
    float values[kUniformFloats];
    for (int g = 0; g < UNIFORM_GROUP_COUNT; ++g) {
        // An equal count means nothing in the group changed since this program last looked, so the
        // values need not even be gathered.
        if (p.vec4s[g] == 0 || p.uploaded[g] == context.changeCount[g]) continue;
        // Read before the stamp is overwritten below. On the first pass sent holds only its
        // initial zeros, not values that were uploaded, so the comparison is not relied on.
        const bool first = p.uploaded[g] == kNeverUploaded;
        p.uploaded[g] = context.changeCount[g];
        const size_t bytes = size_t(p.vec4s[g]) * 4 * sizeof(float);
        fillGroup(g, values, p.vec4s[g]);
        float* sent = p.sent + kUniforms[g].offset;
        if (!first && std::memcmp(sent, values, bytes) == 0) continue;
        std::memcpy(sent, values, bytes);
        // glUniform calls write to the program in use, so prepareProgram must have made this one
        // current first.
        driver.Uniform4fv(p.location[g], p.vec4s[g], values);
    }
}

} // namespace

// Makes the program for the current state ready to draw: finds or builds it, checks it once, puts
// it in use and uploads what changed. That order matters, since the upload needs check's locations
// and the program in use.
void prepareProgram() {
    // The key is worked out again only when marked stale, so any state change that feeds
    // currentProgramKey has to set keyStale.
    if (context.keyStale || !programs.current) {
        context.keyStale = false;
        const uint64_t bits = packed(currentProgramKey());
        // A state changed and then changed back gives the same key, and the map lookup is skipped.
        if (!programs.current || packed(programs.current->key) != bits) {
            auto found = programs.byKey.find(bits);
            if (found == programs.byKey.end() && programs.showPrepared)
                std::fprintf(stderr, "gles: program 0x%016llx drawn without being prepared\n",
                             static_cast<unsigned long long>(bits));
            programs.current = found != programs.byKey.end() ? &found->second : &build(bits);
        }
    }
    Program& p = *programs.current;
    if (!p.checked) check(p);
    p.drawn = true;
    // context.driverProgram mirrors the driver's current program to save repeated calls; a
    // UseProgram made elsewhere without updating it would leave the wrong program in use.
    if (context.driverProgram != p.handle) {
        driver.UseProgram(p.handle);
        context.driverProgram = p.handle;
    }
    uploadChanged(p);
}

// A bit per attribute the current program's code reads. It dereferences programs.current, so
// prepareProgram must have run first, and its conditions must follow those in vertexSource.
uint32_t attribsRead() {
    const ProgramKey& k = programs.current->key;
    const bool sphere = k.genS == TEXGEN_SPHERE || k.genT == TEXGEN_SPHERE;
    uint32_t read = 1u << ATTR_POSITION;
    if (k.lighting || sphere) read |= 1u << ATTR_NORMAL;
    // Lit colours come from the material uniforms alone, so the vertex colour is not read then.
    if (!k.lighting) read |= 1u << ATTR_COLOR;
    if (k.texturing) read |= 1u << ATTR_TEXCOORD;
    return read;
}

void releasePrograms() {
    // The list has to be written before the map holding the drawn flags is cleared.
    if (const char* path = std::getenv("PLINTH_GLES_PROGRAM_LIST")) writeDrawnKeys(path);
    for (auto& entry : programs.byKey) {
        driver.DeleteProgram(entry.second.handle);
        // Programs never drawn still own their two shaders, as only check lets them go.
        for (GLuint shader : entry.second.shaders)
            if (shader != 0) driver.DeleteShader(shader);
    }
    // Also clears current, which would otherwise point into the destroyed map, and showPrepared.
    programs = Programs();
}

int32_t programCount() { return int32_t(programs.byKey.size()); }

} // namespace gles

// Starts building the listed programs ahead of drawing and returns how many were started. A bad
// compile or link does not show in that number, as check looks at each only at its first draw.
int32_t glesPrepareShowPrograms() {
    using namespace gles;
    static const uint64_t kShowPrograms[] = {
#include "gles/show_programs.inc"
    };
    // Without the driver's CreateShader entry nothing can be built, and showPrepared stays false
    // so later draws give no warnings.
    if (!driver.entry.CreateShader) return 0;
    programs.showPrepared = true;
    int32_t started = 0;
    for (uint64_t bits : kShowPrograms) {
        // A program already built, by a draw or an earlier call, is kept along with its upload
        // record; a second call starts none again.
        if (programs.byKey.count(bits)) continue;
        build(bits);
        ++started;
    }
    return started;
}
