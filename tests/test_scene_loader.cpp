// The .sce tokens, the loader's records and passes, and the files it refuses.
#include "scene/scene.h"
#include "scene/scene_local.h"

#include "data/data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Builds scene text in memory and checks what the number readers, the tokenizer and the loader
// make of it. Small helpers assemble records as strings; load puts the finished text into a file
// in the working directory and hands its path to loadScene, while the readToken test reads
// straight from memory through TextStream. The loader tests then inspect the returned scene, or
// the error text when it is null. One number test switches the process locale and must put it
// back, because other tests compare with strtod, which follows that locale.
class TextStream : public Stream {
public:
    explicit TextStream(std::string text) : text_(std::move(text)) {}
    // The cast keeps bytes from 0x80 up positive, so a 0xFF byte comes out as 255 and is not taken
    // for the -1 that marks the end. Calls past the end go on returning -1, so a reader may ask
    // again after the last token.
    int32_t getc() override { return pos_ < text_.size() ? (unsigned char)text_[pos_++] : -1; }

private:
    std::string text_;
    size_t pos_ = 0;
};

// Binary mode keeps the line feeds as written; a text mode that added carriage returns would
// change the tokens, since readToken does not skip those. The name becomes part of the path, so
// two calls with the same name write to the same file.
std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = "scene_loader_" + name + ".sce";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// The path made from the name is what error messages begin with, so tests can look for it there. A
// null error is passed on as it is, for callers that need only the result.
std::unique_ptr<Scene> load(const std::string& name, const std::string& text, std::string* error = nullptr) {
    return loadScene(writeFile(name, text).c_str(), error);
}

// Three axes of three numbers, then the translation that axis(3) gives back. The closing blank is
// needed because obj appends the links directly after it.
const char* kIdentity = "1 0 0 0 1 0 0 0 1 0 0 0 ";
// Path id, percent, follow mode, no position track, target id, roll, no
// rotation track, no scale track.
const char* kNoLinks = "-1 0 -1 0 -1 0 0 0 ";

// One object record; `typeAndTail` is the type token and its tail tokens.
std::string obj(int id, const std::string& name, const std::string& typeAndTail, int children = 0,
                const std::string& links = kNoLinks, const std::string& local = kIdentity) {
    // The two matrices come one after the other, the given local one and then the identity. The
    // blank before the line feed matters: a line feed does not end a token, so "0\n2" would be
    // read as one child count and the next object's id would be lost.
    return std::to_string(id) + " " + name + " " + local + " " + kIdentity + links + typeAndTail + " " +
           std::to_string(children) + " \n";
}

// Faceted, one-sided, solid grey; opacity, texture and generation given.
std::string material(const std::string& opacity, const std::string& texture, const std::string& generation) {
    // Twenty tokens when generation holds two numbers: three switches, four colours of three,
    // shininess, opacity, texture, and the generation pair. An empty texture name has to be passed
    // as a quoted pair, or the tokens after it would move up by one.
    return "1 0 0 .1 .1 .1 .5 .5 .5 1 1 1 0 0 0 20 " + opacity + " " + texture + " " + generation + " \n";
}

// The triangle (0,0,0), (1,0,0), (0,1,0) with a fourth, unused vertex.
const char* kTriangle = "4 1 \n0 0 0 1 0 0 0 1 0 9 9 9 \n0 0 0 1 1 0 2 0 1 ";

// Copies the bits, as comparing floats with == would take -0 for 0 and would find a NaN unequal to
// itself.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// What the loader's float reading must give: strtod's double in the C
// locale, rounded to float.
uint32_t strtodBits(const char* text) { return bitsOf(float(std::strtod(text, nullptr))); }

const float kInf = std::numeric_limits<float>::infinity();

// The table is run twice: in the C locale, where strtod must agree with it too, and in a locale
// with a decimal comma, where only the expected column still holds.
struct FloatCase {
    const char* text;
    float expected; // compared bit for bit, so -0 and 0 differ
} const kFloatCases[] = {
    {"1.5", 1.5f},
    {" \t\n\v\f\r-2.25", -2.25f}, // blanks skipped
    {"+0.5", 0.5f},
    {"1.5abc", 1.5f}, // the longest number at the start
    {"abc", 0},
    {"", 0},
    {"-", 0},
    {"+-1", 0},
    {"--1", 0},
    {"-abc", 0}, // nothing read: +0, not -0
    {"-0", -0.0f},
    {".5", 0.5f},
    {"5.", 5},
    {".", 0},
    {".e1", 0},
    {"1e3", 1000},
    {"1e", 1},
    {"1e+", 1},
    {"2E-1x", 0.2f},
    {"1,5", 1}, // a comma ends the number in every locale
    {"007.25", 7.25f},
    {"0x1p3", 8}, // hexadecimal as strtod reads it
    {"-0X1.8P1", -3},
    {"0x.8", 0.5f},
    {"0x", 0},
    {"0xg", 0},
    {"-0xg", -0.0f}, // "-0" read
    {"0x-1", 0},
    {"0x1p", 1},
    {"inf", kInf},
    {"-Infinity", -kInf},
    {"INFINIT", kInf}, // "INF" read
    {"1e400", kInf},  // beyond double: infinity
    {"-1e400", -kInf},
    {"1e-400", 0}, // below double's smallest: zero
    {"-1e-400", -0.0f},
    {"1e99999999999999999999", kInf},
    {"0x1p99999", kInf},
    {"-0x1p-99999", -0.0f},
    {"1e-300", 0},    // a double, but below float's smallest
    {"1e39", kInf},   // a double, but beyond float
    {"1.4e-45", 1.4e-45f}, // float's smallest subnormal
    {"0.1", 0.1f},
    {"-123.456", -123.456f},
    {"3.4028235e38", 3.4028235e38f},
    // Just below halfway between two floats: the double is the halfway
    // point itself, which then rounds to the even float, above the text.
    {"1.0000001788139343261718749999", 1.00000023841857910156f},
};

} // namespace

TEST(SceneNumbers, FloatsReadAsStrtodInTheCLocale) {
    for (const FloatCase& c : kFloatCases) {
        EXPECT_EQ(bitsOf(sceneFloat(c.text)), bitsOf(c.expected)) << "\"" << c.text << "\"";
        // Checks the table itself as well: a wrong expected value would fail here or in the line
        // above, even if sceneFloat were right.
        EXPECT_EQ(bitsOf(sceneFloat(c.text)), strtodBits(c.text)) << "\"" << c.text << "\"";
    }
    // NaN has many bit patterns, so these inputs are checked for being NaN and for their sign, not
    // bit for bit.
    for (const char* nan : {"nan", "NaN", "nan(123)", "-nan"}) {
        const float f = sceneFloat(nan);
        EXPECT_TRUE(std::isnan(f)) << nan;
        EXPECT_EQ(std::signbit(f), nan[0] == '-') << nan;
    }
    // Numbers as tools print them, from every range, to the last bit.
    uint32_t seed = 2024;
    // The seed is fixed, so each run tries the same numbers and a failure can be repeated.
    // Unsigned arithmetic wraps by definition, and the shift keeps the upper 24 bits, a value from
    // 0 to 16777215.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    char text[64];
    for (int i = 0; i < 20000; i++) {
        // Dividing by 2 to the 24th gives a fraction from 0 up to but not including 1; the second
        // draw picks the sign.
        const double mantissa = double(next()) / double(1 << 24) * ((next() & 1) ? 1 : -1);
        // The exponent runs from -45 to 44, which reaches past both ends of float's range, into
        // zero and infinity. The conversion to int comes before the subtraction, since an unsigned
        // 10 - 45 would wrap to a huge number.
        const double value = mantissa * std::pow(10.0, int(next() % 90) - 45);
        // One to twenty significant digits, so both short numbers and ones longer than a double
        // can hold are read.
        std::snprintf(text, sizeof text, "%.*g", int(next() % 20) + 1, value);
        ASSERT_EQ(bitsOf(sceneFloat(text)), strtodBits(text)) << text;
    }
}

// Values outside int stop at its nearest end: 2147483648 reads as 2147483647. The lowest int is
// written as -2147483647 - 1 because 2147483648 by itself does not fit an int.
TEST(SceneNumbers, IntsReadAsAtoiAndSaturate) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},           {" \t-17x", -17},   {"+8", 8},   {"1.9", 1},
        {"abc", 0},           {"--1", 0},         {"", 0},     {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(sceneInt(c.text), c.expected) << "\"" << c.text << "\"";
}

// A process whose locale has a decimal comma still reads "1.5" as 1.5.
TEST(SceneNumbers, TheProcessLocaleDoesNotMatter) {
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    // Systems spell locale names differently, so several are tried. Having the locale is not
    // enough; its decimal point must really be a comma, or the test would prove nothing.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "ru_RU.UTF-8", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    if (!found) {
        // A name that was accepted but had no comma is still in force after the loop, so the old
        // locale is put back before skipping too.
        std::setlocale(LC_ALL, before.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Under a decimal comma strtod stops at the point and gives 1. Without this check the test
    // could pass while the locale had no effect.
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0) << found; // the locale is in force
    // Only the table is compared here, as strtod itself now gives different answers.
    for (const FloatCase& c : kFloatCases)
        EXPECT_EQ(bitsOf(sceneFloat(c.text)), bitsOf(c.expected)) << found << ": \"" << c.text << "\"";
    // Later tests use strtod as their reference and need the earlier locale. The checks above are
    // EXPECTs, which do not leave the function, so this line is reached after a failure as well.
    std::setlocale(LC_ALL, before.c_str());
}

// Every number of the show's scenes keeps the bits the C library's strtod
// gave it, so that the frames stay the same.
TEST(SceneNumbers, TheShowsScenesKeepTheirBits) {
    const std::string archive = std::string(PLINTH_BINARY_DIR) + "/data/sce.dat";
    DirectoryListing listing;
    // The path with nothing after the bar asks for the archive's entries. A successful open
    // already holds the first one, which is why the loop below tests nextEntry at its end.
    if (listing.openListing((archive + "|").c_str()) != 0) GTEST_SKIP() << "no " << archive;
    long numbers = 0;
    do {
        const std::string name = listing.name;
        // The length is tested first, since size() - 4 would wrap for a shorter name and compare
        // would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".sce") != 0) continue;
        std::unique_ptr<Stream> s(openStream((archive + "|" + name).c_str(), OPEN_READ));
        ASSERT_TRUE(s) << name;
        std::string token;
        for (int32_t c = s->getc(); c != -1; c = s->getc()) {
            // Splits at line feeds as well as blanks, unlike readToken, so numbers on either side
            // of a line feed are compared one by one.
            if (c != ' ' && c != '\n') {
                token += char(c);
                continue;
            }
            // The test for empty is needed because strchr also finds the terminating zero: two
            // blanks in a row would otherwise count as a number. Names that start with a digit are
            // compared too, which does no harm as both readers stop at the same place.
            if (!token.empty() && std::strchr("+-.0123456789", token[0])) {
                ASSERT_EQ(bitsOf(sceneFloat(token.c_str())), strtodBits(token.c_str())) << name << ": " << token;
                numbers++;
            }
            token.clear();
        }
    } while (listing.nextEntry() == 0);
    // Keeps an archive without scenes from passing with nothing compared.
    EXPECT_GT(numbers, 0);
}

// A token holds at most 259 characters. Of 300, the first 259 form one token, the next is read and
// lost, and the last 40 form a second. In a quoted text the rest is read as unquoted, so its
// closing quote becomes part of the token. With exactly 259 the blank takes the place of the lost
// character and nothing goes missing.
TEST(ReadToken, Rules) {
    std::string longText(300, 'x');
    struct Case {
        std::string input;
        std::vector<std::string> tokens; // then an empty token at the end
    } cases[] = {
        {"a b", {"a", "b"}},
        {"  \n\n abc  ", {"abc"}},
        {"\"hello world\" x", {"hello world", "x"}},
        {"\"two\nlines\" ", {"two\nlines"}},
        {"\"\" x", {"", "x"}},
        {"3\n4 5", {"3\n4", "5"}},         // a line feed does not end a token
        {"\ta\r b", {"\ta\r", "b"}},       // tabs and carriage returns are not skipped
        {"ab", {"ab"}},                    // the end ends a token
        {"\"open quote", {"open quote"}},
        {longText, {std::string(259, 'x'), std::string(40, 'x')}}, // the 260th is dropped
        {"\"" + longText + "\" y", {std::string(259, 'x'), std::string(40, 'x') + "\"", "y"}},
        {std::string(259, 'x') + " y", {std::string(259, 'x'), "y"}},
    };
    for (const Case& c : cases) {
        TextStream s(c.input);
        for (const std::string& expected : c.tokens) EXPECT_EQ(readToken(&s), expected) << "input " << c.input;
        EXPECT_STREQ(readToken(&s), "") << "input " << c.input;
        // Reading on at the end keeps giving empty tokens, which cannot be told from a quoted
        // empty one by their text.
        EXPECT_STREQ(readToken(&s), "");
    }
}

// After the keyword come the material, mesh and child counts. The keyword matches in any case, but
// the whole token must match, so "RootObjects" is refused.
TEST(LoadScene, MinimalFiles) {
    auto s = load("lower", "rootobject 0 0 0 ");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->materialCount(), 0);
    EXPECT_EQ(s->meshCount(), 0);
    EXPECT_EQ(s->childCount(), 0);
    EXPECT_EQ(s->id, 0);
    EXPECT_EQ(s->name[0], 0);
    EXPECT_EQ(s->flags, FLAG_UPDATE | FLAG_DRAW);
    EXPECT_EQ(s->followMode, -1);

    // Ends early: the missing counts read as 0.
    ASSERT_TRUE(load("early", "RootObject"));
    ASSERT_TRUE(load("early2", "ROOTOBJECT 0 "));
    // "0\n7" is one token and reads as 0: no child follows.
    auto s2 = load("lf", "RootObject 0 0 0\n7 ");
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->childCount(), 0);

    std::string error;
    EXPECT_FALSE(load("notroot", "RootObjects 0 0 0 ", &error));
    EXPECT_NE(error.find("scene_loader_notroot.sce: token 1:"), std::string::npos) << error;
    EXPECT_FALSE(load("empty", ""));
    EXPECT_FALSE(loadScene("no/such/file.sce", &error));
    // A file that cannot be opened is reported with the system's reason and without a token
    // number, as no token was read.
    EXPECT_EQ(error, "no/such/file.sce: No such file or directory");
}

// The generation pairs give these modes: "0 3" eye linear, "0 2" object linear, "1 7" sphere map,
// and "0 9" none. Texture names lose everything up to the last slash, backslash or bar but keep
// their case.
TEST(LoadScene, Materials) {
    std::string text = "RootObject 4 0 0 \n" + material("1.0", "\"\"", "0 3") + material("0.999", "maps/a.bmp", "1 7") +
                       material("0.5", "gfx.dat|x\\Wood.TGA", "0 2") + material("1", "\"\"", "0 9");
    auto s = load("materials", text);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->materialCount(), 4);
    const Material& opaque = s->materials[0];
    EXPECT_EQ(opaque.flags, MAT_FACETED);
    EXPECT_EQ(opaque.texGenMode, GLenum(GL_EYE_LINEAR));
    EXPECT_EQ(opaque.textureName, "");
    EXPECT_EQ(opaque.diffuse.r, 0.5f);
    EXPECT_EQ(opaque.specular.g, 1);
    EXPECT_EQ(opaque.emission.b, 0);
    EXPECT_EQ(opaque.shininess, 20);
    EXPECT_EQ(opaque.ambient.a, 1);
    // 0.999 is transparent; a sphere map takes the same 20 tokens.
    const Material& sphere = s->materials[1];
    EXPECT_EQ(sphere.flags, MAT_FACETED | MAT_TRANSPARENT);
    EXPECT_EQ(sphere.texGenMode, GLenum(GL_SPHERE_MAP));
    EXPECT_EQ(sphere.textureName, "a.bmp");
    // The opacity is found in the alpha of the emission colour, while the ambient alpha stays 1.
    EXPECT_EQ(sphere.emission.a, 0.999f);
    EXPECT_EQ(sphere.textureRgb, 0u); // no texture sets loaded
    EXPECT_EQ(sphere.textureLuminance, 0u);
    EXPECT_EQ(s->materials[2].textureName, "Wood.TGA");
    EXPECT_EQ(s->materials[2].texGenMode, GLenum(GL_OBJECT_LINEAR));
    EXPECT_EQ(s->materials[3].texGenMode, 0u);
    EXPECT_EQ(s->materials[3].flags, MAT_FACETED);
}

TEST(LoadScene, MeshesAndNormals) {
    auto s = load("mesh", std::string("RootObject 0 1 0 \n") + kTriangle);
    ASSERT_TRUE(s);
    const MeshData& m = s->meshes[0];
    ASSERT_EQ(m.vertexCount(), 4);
    ASSERT_EQ(m.faceCount(), 1);
    // The corners run along x and then y, whose cross product points to +z. The loader's normal
    // points the other way, so clockwise faces look towards the viewer.
    EXPECT_EQ(m.faces[0].normal, Vec3(0, 0, -1));
    EXPECT_EQ(m.normals[1], Vec3(0, 0, -1));
    // No face adds to this vertex, so its normal must stay zero and not become NaN through a
    // division by zero length.
    EXPECT_EQ(m.normals[3], Vec3(0, 0, 0)); // unused
    EXPECT_EQ(m.positions[3], Vec3(9, 9, 9));
    EXPECT_EQ(m.faces[0].b, 1);
    EXPECT_EQ(m.faces[0].uvB[0], 1);
    EXPECT_EQ(m.faces[0].uvC[1], 1);
}

// Ten records but nine children of the root, because the first has a child count of 1 and takes
// the second. From index 1 on, a root child's id is therefore its index plus 2.
TEST(LoadScene, ObjectsAndTails) {
    std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    std::string text =
        "RootObject 1 1 9 \n" + material("1", "\"\"", "0 0") + kTriangle + "\n" +
        obj(1, thirty, "SceneObject", 1) + obj(2, "Kid", "unknown-type") +
        obj(3, "Cam", "Camera 60 1 900", 0, "-1 0 -1 0 1 0.5 0 0 ") +
        obj(4, "Lamp", "Light 1 30 2 .1 .2 .3 .4 .5 .6 .7 .8 .9 1 .01 .001 2") +
        obj(5, "Path", "Shape 2 0 2 0 0 0 0 0 0 0 0 0 1 0 0 1 0 0 1 0 0 1 1 5 5 5 5 5 5 5 5 5") +
        obj(6, "Box", "BoxGizmo 1 2 3 4") + obj(7, "Ball", "SphereGizmo 1.5 2") + obj(8, "Tube", "CylinderGizmo 1 2 3") +
        obj(9, "Rider", "SceneObject", 0, "0 25 4 2 0 0 0 0 0 10 100 0 0 0 -1 0 0 0 ") +
        obj(10, "Mesh", "MeshObject 0 0 0", 0, kNoLinks, "2 0 0 0 2 0 0 0 2 7 8 9");
    auto s = load("objects", text);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->childCount(), 9);
    // objectTypeName gives back the keyword each class was made from, and
    // the root's, the token that opens the file.
    const char* keywords[] = {"SceneObject", "Camera",        "Light",       "Shape",     "BoxGizmo",
                              "SphereGizmo", "CylinderGizmo", "SceneObject", "MeshObject"};
    for (int i = 0; i < 9; i++) EXPECT_STREQ(objectTypeName(s->children[size_t(i)]->typeCode()), keywords[i]) << i;
    EXPECT_STREQ(objectTypeName(s->typeCode()), "RootObject");

    SceneObject* named = s->findByName(thirty.c_str());
    ASSERT_TRUE(named);
    // Names are lowered and cut to 24 characters. The search does the same with its argument, so
    // differences after the 24th do not matter, and it starts with the object it is called on.
    EXPECT_STREQ(named->name, "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(named->findByName("ABCDEFGHIJKLMNOPQRSTUVWXzzz"), named);
    SceneObject* kid = s->findByName("kid");
    ASSERT_TRUE(kid);
    EXPECT_EQ(kid->typeCode(), 0); // child count followed the type token directly
    EXPECT_EQ(kid->parent, named);
    EXPECT_EQ(named->parent, s.get());

    Camera* cam = static_cast<Camera*>(s->findByName("cam"));
    // The static_cast checks nothing, so the type code is asserted before the class's own fields
    // are read.
    ASSERT_EQ(cam->typeCode(), 3);
    EXPECT_EQ(cam->fov, 60);
    EXPECT_EQ(cam->nearPlane, 1);
    EXPECT_EQ(cam->farPlane, 900);
    // The file gives only the id 1; the loader has turned it into a pointer and kept the id beside
    // it.
    EXPECT_EQ(cam->target, named);
    EXPECT_EQ(cam->targetId, 1);
    EXPECT_EQ(cam->roll, 0.5f);
    EXPECT_EQ(cam->flags, FLAG_UPDATE | FLAG_DRAW); // no tracks

    Light* lamp = static_cast<Light*>(s->findById(4));
    ASSERT_EQ(lamp->typeCode(), 4);
    EXPECT_EQ(lamp->kind, 1);
    EXPECT_EQ(lamp->spotCutoff, 30);
    EXPECT_EQ(lamp->spotExponent, 2);
    EXPECT_EQ(lamp->ambient.g, 0.2f);
    EXPECT_EQ(lamp->diffuse.r, 0.4f);
    EXPECT_EQ(lamp->specular.b, 0.9f);
    EXPECT_EQ(lamp->specular.a, 1);
    EXPECT_EQ(lamp->constantAttenuation, 1);
    EXPECT_EQ(lamp->linearAttenuation, 0.01f);
    EXPECT_EQ(lamp->quadraticAttenuation, 0.001f);
    EXPECT_EQ(lamp->intensity, 2);

    Shape* path = static_cast<Shape*>(s->findById(5));
    ASSERT_EQ(path->splineCount(), 2);
    // Each point takes nine numbers. The first spline is "0 2", open with two points, and the
    // second "1 1", closed with one.
    EXPECT_EQ(path->splines[0].pointCount(), 2);
    EXPECT_EQ(path->splines[0].closed, 0);
    EXPECT_EQ(path->splines[0].points[1], Vec3(1, 0, 0));
    EXPECT_EQ(path->splines[1].closed, 1);
    EXPECT_EQ(path->splines[1].outControls[0], Vec3(5, 5, 5));

    BoxGizmo* box = static_cast<BoxGizmo*>(s->findById(6));
    EXPECT_EQ(box->param3, 3);
    EXPECT_EQ(box->param4, 4);
    EXPECT_EQ(static_cast<SphereGizmo*>(s->findById(7))->param2, 2);
    EXPECT_EQ(static_cast<CylinderGizmo*>(s->findById(8))->param2, 2);

    // Path id 0 names the root; its position track is a path percent track.
    SceneObject* rider = s->findById(9);
    EXPECT_EQ(rider->path, s.get());
    EXPECT_EQ(rider->pathPercent, 25);
    EXPECT_EQ(rider->followMode, 4);
    ASSERT_TRUE(dynamic_cast<FloatTrack*>(rider->positionTrack.get()));
    EXPECT_EQ(static_cast<FloatTrack*>(rider->positionTrack.get())->keys[1].value, 100);
    EXPECT_TRUE(rider->flags & FLAG_TRACKS);
    // Time 5 lies halfway between the keys at 0 and 10, with values 0 and 100, so 50 replaces the
    // 25 from the file.
    s->animate(5);
    EXPECT_EQ(rider->pathPercent, 50);

    MeshObject* mesh = static_cast<MeshObject*>(s->findById(10));
    ASSERT_EQ(mesh->typeCode(), 2);
    EXPECT_EQ(mesh->material, &s->materials[0]);
    EXPECT_EQ(mesh->meshData, &s->meshes[0]);
    EXPECT_FALSE(mesh->skin);
    // The bounds are in the mesh's own space and include the unused vertex: with the object's
    // scale of 2 and its translation they would reach 25, 26, 27.
    EXPECT_EQ(mesh->boundsMax, Vec3(9, 9, 9));
    EXPECT_EQ(mesh->localMatrix.axis(3), Vec3(7, 8, 9));
}

TEST(LoadScene, TracksOfEveryKind) {
    // Vec3 position (2 keys), rotation (1 key), Vec3 scale (1 key).
    std::string links = "-1 0 -1 2 \n"
                        "0 0 0 0 0 0 0 0 0 0 0 \n"
                        "10 10 0 0 0 0 0 0 0 0 0 \n"
                        "-1 0 1 0 0 0 1 1.570796 \n"
                        "1 0 2 2 2 0 0 0 0 0 0 0 \n";
    auto s = load("tracks", "RootObject 0 0 1 \n" + obj(1, "mover", "SceneObject", 0, links));
    ASSERT_TRUE(s);
    SceneObject* o = s->findById(1);
    ASSERT_TRUE(dynamic_cast<Vec3Track*>(o->positionTrack.get()));
    ASSERT_TRUE(dynamic_cast<RotationTrack*>(o->rotationTrack.get()));
    ASSERT_TRUE(dynamic_cast<Vec3Track*>(o->scaleTrack.get()));
    EXPECT_TRUE(o->flags & FLAG_TRACKS);
    s->animate(5);
    // Half way along x, turned a quarter clockwise about z, scaled by 2.
    EXPECT_FLOAT_EQ(o->localMatrix.axis(3).x, 5);
    // A quarter turn takes (1,0,0) to (0,-1,0), and the scale makes it -2. The tolerance allows
    // for the angle being written with only six decimals.
    EXPECT_NEAR(o->localMatrix.axis(0).y, -2, 1e-5);
}

// After the bone count and the slots per vertex come the bones' object ids, then for each vertex a
// count followed by that many pairs of bone index and weight.
TEST(LoadScene, SkinsBindToTheirBones) {
    std::string mesh = "3 1 \n0 0 0 1 0 0 0 1 0 \n0 0 0 1 0 0 2 0 0 ";
    std::string text = "RootObject 0 1 2 \n" + mesh + "\n" +
                       obj(1, "bone", "SceneObject", 0, kNoLinks, "1 0 0 0 1 0 0 0 1 5 0 0") +
                       obj(2, "skinned", "MeshObject -1 0 2 2 1 1 \n1 0 1 \n2 0 0.5 1 0.5 \n0", 0, kNoLinks,
                           "1 0 0 0 1 0 0 0 1 0 3 0");
    auto s = load("skin", text);
    ASSERT_TRUE(s);
    MeshObject* m = static_cast<MeshObject*>(s->findById(2));
    ASSERT_TRUE(m->skin);
    const SkinData& skin = *m->skin;
    EXPECT_EQ(skin.boneCount(), 2);
    EXPECT_EQ(skin.maxInfluences, 2);
    EXPECT_EQ(skin.vertexCount(), 3);
    EXPECT_EQ(skin.faceCount(), 1);
    EXPECT_EQ(skin.bones[0].object, s->findById(1));
    // Two bones may name the same object; each keeps its own entry.
    EXPECT_EQ(skin.bones[1].object, s->findById(1));
    EXPECT_EQ(skin.bones[0].bindMatrix.axis(3), Vec3(5, 0, 0));
    EXPECT_EQ(skin.meshBindMatrix.axis(3), Vec3(0, 3, 0));
    EXPECT_EQ(skin.influenceCounts, (std::vector<int>{1, 2, 0}));
    // Vertex v starts at v times maxInfluences. The file holds only the used pairs, and the slots
    // left over are 0: vertex 1 fills slots 2 and 3, vertex 2 none.
    EXPECT_EQ(skin.boneIndices, (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(skin.weights, (std::vector<float>{1, 0, 0.5f, 0.5f, 0, 0}));
    EXPECT_EQ(m->boundsMax, Vec3(1, 1, 0)); // the rest pose

    // A stride wider than the bone count, as exporters that always write
    // four slots do: one bone, each vertex using one of its four slots.
    auto wide = load("widestride", "RootObject 0 1 1 \n" + mesh + "\n" +
                                       obj(1, "skinned", "MeshObject -1 0 1 4 1 \n1 0 1 \n1 0 1 \n1 0 0.5"));
    ASSERT_TRUE(wide);
    const SkinData& four = *static_cast<MeshObject*>(wide->findById(1))->skin;
    EXPECT_EQ(four.boneCount(), 1);
    EXPECT_EQ(four.maxInfluences, 4);
    EXPECT_EQ(four.influenceCounts, (std::vector<int>{1, 1, 1}));
    // Third vertex, first slot: 2 * 4 + 0 = 8. The bone here is the skinned object itself, id 1.
    EXPECT_EQ(four.weights[8], 0.5f);
}

TEST(LoadScene, RefusesFilesThatBreakTheLimits) {
    std::string tri = kTriangle;
    std::string deep;
    // A chain of 257 objects, each the only child of the one before. The root is not counted, so
    // this is one level too many.
    for (int i = 0; i < 257; i++) deep += obj(i + 1, "n", "SceneObject", i < 256 ? 1 : 0);
    // Each text breaks one rule, and problem is a part of the message expected for it. Counts are
    // not held to a fixed maximum alone: a child count of 2 is refused where the file ends right
    // after it, though nine children load elsewhere.
    struct Case {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"negmaterials", "RootObject -1 0 0 ", "negative material count"},
        {"negchildren", "RootObject 0 0 -2 ", "negative child count"},
        {"hugemeshes", "RootObject 0 2000000000 0 ", "mesh count 2000000000 is more than"},
        {"hugevertices", "RootObject 0 1 0 99999999 0 ", "vertex count"},
        {"hugefaces", "RootObject 0 1 0 3 1000000 0 0 0 1 0 0 0 1 0 ", "face count"},
        {"corner", "RootObject 0 1 0 3 1 0 0 0 1 0 0 0 1 0 0 0 0 1 0 0 3 0 0 ", "face corner 3"},
        {"negcorner", "RootObject 0 1 0 3 1 0 0 0 1 0 0 0 1 0 0 0 0 -1 0 0 2 0 0 ", "face corner -1"},
        {"material", "RootObject 0 0 1 " + obj(1, "m", "MeshObject 0 -1 0"), "material index 0"},
        {"mesh", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 1 0"), "mesh index 1"},
        {"negbones", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 0 -1"), "negative bone count"},
        {"bonesnomesh", "RootObject 0 0 1 " + obj(1, "m", "MeshObject -1 -1 1 1 1"), "needs a mesh"},
        {"neginf", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 0 1 -1 1 0 0 0 0"), "negative influence"},
        {"influences", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 0 1 1 1 2 0 1 0 1 0 0 0 "),
         "vertex 0 has 2 influences"},
        {"boneindex", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 0 1 1 1 1 1 1 0 0 0 "), "bone index 1"},
        {"boneobject", "RootObject 0 1 1 " + tri + obj(1, "m", "MeshObject -1 0 1 1 42 0 0 0 0 "),
         "bone object id 42"},
        {"keys", "RootObject 0 0 1 " + obj(1, "k", "SceneObject", 0, "-1 0 -1 -3 -1 0 0 0 "), "negative key count"},
        {"hugekeys", "RootObject 0 0 1 " + obj(1, "k", "SceneObject", 0, "-1 0 -1 50000000 -1 0 0 0 "), "key count"},
        {"splines", "RootObject 0 0 1 " + obj(1, "s", "Shape -1"), "negative spline count"},
        {"points", "RootObject 0 0 1 " + obj(1, "s", "Shape 1 0 9999999"), "point count"},
        {"children", "RootObject 0 0 1 " + obj(1, "c", "SceneObject", 2), "child count 2 is more than"},
        {"deep", "RootObject 0 0 1 " + deep, "nested deeper than 256"},
        {"selftarget", "RootObject 0 0 1 " + obj(1, "t", "SceneObject", 0, "-1 0 -1 0 1 0 0 0 "), "lead back"},
        {"looptarget",
         "RootObject 0 0 2 " + obj(1, "a", "SceneObject", 0, "-1 0 -1 0 2 0 0 0 ") +
             obj(2, "b", "SceneObject", 0, "-1 0 -1 0 1 0 0 0 "),
         "lead back"},
        {"pathloop", "RootObject 0 0 1 " + obj(1, "p", "Shape 1 0 2 0 0 0 0 0 0 0 0 0 1 0 0 1 0 0 1 0 0", 0,
                                              "1 50 -1 0 -1 0 0 0 "),
         "lead back"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(c.name, c.text, &error)) << c.name;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.name << ": " << error;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the file and token.
        EXPECT_EQ(error.rfind(std::string("scene_loader_") + c.name + ".sce: token ", 0), 0u) << error;
    }
    // The message counts tokens from 1.
    std::string error;
    load("tokennumber", "RootObject 0 -1 0 ", &error);
    // "RootObject" is token 1, the material count token 2, and the -1 token 3.
    EXPECT_NE(error.find(": token 3: negative mesh count"), std::string::npos) << error;

    // Exactly at the depth limit loads.
    std::string ok;
    for (int i = 0; i < 256; i++) ok += obj(i + 1, "n", "SceneObject", i < 255 ? 1 : 0);
    EXPECT_TRUE(load("deepok", "RootObject 0 0 1 " + ok));
}

// There is no loop here, so the check for links that lead back would not catch it, and 24 levels
// are far below the nesting limit. Yet with a call each for parent and target, the deepest object
// would need about 2 to the 24th, some 16 million calls.
TEST(LoadScene, LinkChainsThatWouldNotEnd) {
    // Each object is the child of the one before and targets its own parent:
    // a world matrix call doubles at every level.
    std::string text;
    int levels = 24;
    for (int i = 1; i <= levels; i++) {
        std::string links = "-1 0 -1 0 " + std::to_string(i - 1) + " 0 0 0 ";
        text += obj(i, "x", "SceneObject", i < levels ? 1 : 0, links);
    }
    std::string error;
    EXPECT_FALSE(load("diamond", "RootObject 0 0 1 " + text, &error));
    EXPECT_NE(error.find("chain too deep"), std::string::npos) << error;
}

TEST(LoadScene, ReadsArchiveMembers) {
    // The result is not looked at, so a directory left by an earlier run does not stop the test.
    mkdir("scene_loader_pack", 0755);
    writeFile("pack", "RootObject 0 0 1 " + obj(1, "Camera01", "Camera 45 1 100"));
    std::rename("scene_loader_pack.sce", "scene_loader_pack/cam.sce");
    std::string error;
    ASSERT_EQ(packArchive("scene_loader_pack", "scene_loader_pack.dat", true, &error), 0) << error;
    // The bar separates the archive's path from the member's name, in the same form as the listing
    // test uses.
    auto s = loadScene("scene_loader_pack.dat|cam.sce", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->findByName("camera01"));
}
