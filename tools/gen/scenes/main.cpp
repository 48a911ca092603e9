// gen-scenes OUTDIR [--textures DIR] [--report]
//
// Writes the show's six scene files and the scroll text into OUTDIR (the
// build packs the folder into sce.dat). Each scene is written with the
// engine's writer, read back with the engine's loader and checked: the
// objects its part looks up, their classes and links, the range of its key
// times, the passes it needs, and that its camera frames the part's
// subject at the scene times the part shows it. With --textures every
// material's texture must exist as an image file somewhere below DIR (the
// images generator's output). --report prints where each subject lands on
// the screen. Exits 1 naming the file and problem when anything fails.
#include "tools/gen/scenes/gen_scenes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef PLINTH_SCROLL_SOURCE
#error "PLINTH_SCROLL_SOURCE must name the source file copied as the scroll text"
#endif

namespace fs = std::filesystem;
using namespace scenegen;

namespace {

// The scroll text: one of the show's own sources, wrapped to the left part
// of the screen. The intro draws line k of its window 2 units below line
// k - 1, starting 20 units above the top of its 100-unit view, with 2 units
// a character from x 3: 60 empty lines first put the text just below the
// bottom at the start, and 22 characters end by x 47.
const char* const kScrollSource = PLINTH_SCROLL_SOURCE;
constexpr int kScrollMinLines = 150;
constexpr size_t kScrollColumns = 22;
constexpr int kScrollLeadingLines = 60;

// Tabs become spaces; a longer line continues on lines indented two more
// than it, broken after a space where there is one.
std::string wrapScrollText(const std::string& text) {
    std::string out(size_t(kScrollLeadingLines), '\n');
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string expanded;
        for (char ch : line) {
            if (ch == '\t')
                expanded.append(4 - expanded.size() % 4, ' ');
            else if (ch != '\r')
                expanded += ch;
        }
        size_t indent = expanded.find_first_not_of(' ');
        if (indent == std::string::npos) indent = 0;
        const std::string more(std::min(indent + 2, kScrollColumns / 2), ' ');
        std::string rest = expanded, lead;
        while (lead.size() + rest.size() > kScrollColumns) {
            const size_t room = kScrollColumns - lead.size();
            size_t cut = rest.rfind(' ', room);
            if (cut == std::string::npos || cut <= rest.find_first_not_of(' ')) cut = room;
            out += lead + rest.substr(0, cut) + '\n';
            rest = rest.substr(rest.find_first_not_of(' ', cut) == std::string::npos ? rest.size()
                                                                                     : rest.find_first_not_of(' ', cut));
            lead = more;
        }
        out += lead + rest + '\n';
    }
    return out;
}

struct Problems {
    std::string file;
    int count = 0;
    void add(const std::string& what) {
        std::fprintf(stderr, "gen-scenes: %s: %s\n", file.c_str(), what.c_str());
        ++count;
    }
};

void visit(SceneObject& o, const std::function<void(SceneObject&)>& f) {
    f(o);
    for (auto& c : o.children)
        visit(*c, f);
}

// ---- Key times ----------------------------------------------------------------

void trackRange(const Track* t, float& low, float& high) {
    auto take = [&](float time) {
        low = std::min(low, time);
        high = std::max(high, time);
    };
    if (auto f = dynamic_cast<const FloatTrack*>(t))
        for (const FloatKey& k : f->keys)
            take(k.time);
    if (auto v = dynamic_cast<const Vec3Track*>(t))
        for (const Vec3Key& k : v->keys)
            take(k.time);
    if (auto r = dynamic_cast<const RotationTrack*>(t))
        for (const RotationKey& k : r->keys)
            take(k.time);
}

// Key times of the subtree of o (o included, or its children only).
void keyRange(SceneObject& o, float& low, float& high, bool includeSelf = true) {
    if (includeSelf) {
        trackRange(o.positionTrack.get(), low, high);
        trackRange(o.rotationTrack.get(), low, high);
        trackRange(o.scaleTrack.get(), low, high);
    }
    for (auto& c : o.children)
        keyRange(*c, low, high);
}

// ---- Framing ------------------------------------------------------------------

// The centre of an object: its mesh's box centre, or its origin.
Vec3 centreOf(SceneObject& o) {
    if (o.typeCode() == TYPE_MESH) {
        MeshObject& m = static_cast<MeshObject&>(o);
        return transformPoint(m.worldMatrix(), (m.boundsMin + m.boundsMax) * 0.5f);
    }
    Vec3 sum(0, 0, 0);
    int n = 0;
    for (auto& c : o.children)
        if (c->typeCode() == TYPE_MESH) {
            sum += centreOf(*c);
            ++n;
        }
    return n ? sum / float(n) : o.nodeWorldMatrix().axis(3);
}

// The figures' parts that must all be in the view for the figure to be
// recognised: the head and both arms, hands included.
const std::vector<std::string> kFigureParts = {".face", ".hair", ".arml.sleeve", ".armr.sleeve", ".arml.skin",
                                               ".armr.skin"};

struct Framing {
    const char* camera;
    const char* subject; // object name, or a figure's name with figureParts
    float t0, t1;        // key times during which the part shows it
    float aspect;        // view height / width
    float box[4];        // allowed screen area: x0, x1, y0, y1 in -1..1
    float minShare;      // share of the sampled times it must lie inside
    bool figureParts = false;
};

// The points that must be in view: every vertex of a figure's parts, or
// the subject's centre.
std::vector<Vec3> subjectPoints(Scene& scene, const Framing& f, bool& found) {
    found = true;
    if (!f.figureParts) {
        SceneObject* o = scene.findByName(f.subject);
        found = o != nullptr;
        return o ? std::vector<Vec3>{centreOf(*o)} : std::vector<Vec3>();
    }
    std::vector<Vec3> points;
    for (const std::string& part : kFigureParts) {
        SceneObject* o = scene.findByName((f.subject + part).c_str());
        if (!o || o->typeCode() != TYPE_MESH) {
            found = false;
            continue;
        }
        std::vector<Vec3> v = drawnVertices(static_cast<MeshObject&>(*o));
        points.insert(points.end(), v.begin(), v.end());
    }
    return points;
}

void checkFraming(Scene& scene, const Framing& f, bool report, Problems& problems) {
    SceneObject* c = scene.findByName(f.camera);
    bool found = false;
    subjectPoints(scene, f, found);
    if (!c || c->typeCode() != TYPE_CAMERA || !found) {
        problems.add(std::string("framing of \"") + f.subject + "\": camera or subject missing");
        return;
    }
    const Camera& cam = static_cast<const Camera&>(*c);
    int inside = 0, samples = 0;
    std::string trace;
    const int steps = f.t1 > f.t0 ? 24 : 0;
    for (int i = 0; i <= steps; ++i) {
        const float t = steps ? f.t0 + (f.t1 - f.t0) * float(i) / float(steps) : f.t0;
        scene.animate(t);
        c->animate(t);
        ScreenBounds p = screenBounds(cam, subjectPoints(scene, f, found), f.aspect);
        bool ok = p.inFront && p.x0 >= f.box[0] && p.x1 <= f.box[1] && p.y0 >= f.box[2] && p.y1 <= f.box[3];
        inside += ok;
        ++samples;
        char line[96];
        std::snprintf(line, sizeof line, " %.0f:(%+.2f..%+.2f,%+.2f..%+.2f)%s", t, p.x0, p.x1, p.y0, p.y1,
                      ok ? "" : "!");
        trace += line;
    }
    if (report) std::printf("  %s via %s:%s\n", f.subject, f.camera, trace.c_str());
    if (float(inside) < f.minShare * float(samples)) {
        char what[200];
        std::snprintf(what, sizeof what, "\"%s\" is framed by \"%s\" at %d of %d sampled times in %.0f..%.0f",
                      f.subject, f.camera, inside, samples, f.t0, f.t1);
        problems.add(what);
    }
}

// ---- Scene checks -------------------------------------------------------------

struct Required {
    const char* name;
    int typeCode; // -1: any class
};

struct SceneSpec {
    const char* file;
    std::function<std::unique_ptr<Scene>()> build;
    std::vector<Required> required;
    float keyEnd; // key times must lie in 0..keyEnd; negative: no tracks at all
    std::vector<Framing> framings;
    std::function<void(Scene&, Problems&)> extra;
};

int countMeshes(Scene& scene, const std::function<bool(MeshObject&)>& pred) {
    int n = 0;
    visit(scene, [&](SceneObject& o) {
        if (o.typeCode() == TYPE_MESH && pred(static_cast<MeshObject&>(o))) ++n;
    });
    return n;
}

bool transparent(MeshObject& m) { return m.material && (m.material->flags & MAT_TRANSPARENT); }

void checkOnShapePath(Scene& scene, const char* name, Problems& p) {
    SceneObject* o = scene.findByName(name);
    if (!o) return;
    if (!o->path || o->path->typeCode() != TYPE_SHAPE || o->followMode < 0 || o->followMode > 5 || !o->positionTrack)
        p.add(std::string("\"") + name + "\" must follow a Shape with a follow mode and a percent track");
}

void checkChildOfRoot(Scene& scene, const char* name, Problems& p) {
    SceneObject* o = scene.findByName(name);
    if (o && o->parent != &scene)
        p.add(std::string("\"") + name + "\" must hang from the root (parts copy its local matrix)");
}

std::vector<SceneSpec> sceneSpecs() {
    // Data scene subjects stand right of the caption arrow, below the caption.
    const float letterbox = 440.0f / 800.0f, full = 600.0f / 800.0f, square = 1.0f;
    std::vector<SceneSpec> specs;
    specs.push_back({"alv_scene03.sce",
                     buildIntroScene,
                     {{"camera01", 3}},
                     100,
                     {{"camera01", "gyro", 0, 100, full, {-0.8f, 0.8f, -0.8f, 0.8f}, 1.0f}},
                     [](Scene& s, Problems& p) {
                         int directional = 0, spot = 0;
                         visit(s, [&](SceneObject& o) {
                             if (o.typeCode() == TYPE_LIGHT) (static_cast<Light&>(o).kind ? spot : directional)++;
                         });
                         if (!directional || !spot) p.add("needs a directional and a spot light");
                         if (countMeshes(s, transparent)) p.add("the intro draws only opaque meshes");
                     }});
    specs.push_back({"data_scenen.sce",
                     buildDataScene,
                     {{"Camera01", 3}, {"viktig_grej", 2}},
                     500,
                     // While each caption is fully shown: below the caption,
                     // right of its arrow.
                     {{"Camera01", "coder01", 91, 95, letterbox, {-0.5f, 0.97f, -0.97f, 0.58f}, 1.0f, true},
                      {"Camera01", "coder02", 136, 140, letterbox, {-0.5f, 0.97f, -0.97f, 0.58f}, 1.0f, true},
                      {"Camera01", "coder03", 171, 175, letterbox, {-0.5f, 0.97f, -0.97f, 0.58f}, 1.0f, true},
                      {"Camera01", "musician", 248, 252, letterbox, {-0.5f, 0.97f, -0.97f, 0.58f}, 1.0f, true},
                      {"Camera01", "viktig_grej", 350, 495, letterbox, {-0.5f, 0.5f, -0.5f, 0.5f}, 1.0f}},
                     [](Scene& s, Problems& p) {
                         SceneObject* screen = s.findByName("viktig_grej");
                         if (screen && !static_cast<MeshObject*>(screen)->material)
                             p.add("\"viktig_grej\" needs a material");
                         if (!countMeshes(s, [](MeshObject& m) { return bool(m.skin); }))
                             p.add("needs a skinned mesh");
                         if (!countMeshes(s, transparent)) p.add("needs transparent materials for pass 1");
                     }});
    specs.push_back({"test03.sce",
                     buildPortraitScene,
                     {{"Camera05", 3}, {"Camera03", 3}, {"Point01", -1}},
                     100,
                     {{"Camera05", "Point01", 0, 100, square, {-0.8f, 0.8f, -0.9f, 0.6f}, 1.0f},
                      {"Camera03", "Point01", 0, 100, square, {-0.8f, 0.8f, -0.9f, 0.6f}, 1.0f}},
                     [](Scene& s, Problems& p) {
                         SceneObject* c = s.findByName("Camera03");
                         if (c && !c->target) p.add("\"Camera03\" needs a target (the beat rolls it)");
                         checkChildOfRoot(s, "Point01", p);
                     }});
    specs.push_back({"Blommor.sce",
                     buildFlowersScene,
                     {{"camera01", 3}, {"fluga01", -1}, {"fluga02", -1}, {"planpunkt", -1}},
                     470,
                     {{"camera01", "fluga01", 0, 470, full, {-1.0f, 1.0f, -1.0f, 1.0f}, 0.6f},
                      {"camera01", "fluga02", 0, 470, full, {-1.0f, 1.0f, -1.0f, 1.0f}, 0.6f}},
                     [](Scene& s, Problems& p) {
                         checkOnShapePath(s, "fluga01", p);
                         checkOnShapePath(s, "fluga02", p);
                         checkChildOfRoot(s, "planpunkt", p);
                         if (countMeshes(s, transparent)) p.add("transparent meshes are never drawn here");
                     }});
    specs.push_back({"boxar.sce",
                     buildTerminalScene,
                     {{"camera01", 3}},
                     100,
                     {{"camera01", "core", 0, 92, full, {-0.6f, 0.6f, -0.6f, 0.6f}, 1.0f}},
                     [](Scene& s, Problems& p) {
                         if (countMeshes(s, [](MeshObject& m) { return !transparent(m); }))
                             p.add("only transparent meshes are drawn here");
                         float low = 1e9f, high = -1e9f;
                         if (SceneObject* c = s.findByName("camera01")) keyRange(*c, low, high);
                         if (high > 92) p.add("the camera's keys must end by 92");
                     }});
    specs.push_back({"alv_scene4.sce",
                     buildGreetingsScene,
                     {{"camera01", 3}},
                     -1,
                     {{"camera01", "spritegrid", 0, 0, full, {-0.05f, 0.05f, -0.05f, 0.05f}, 1.0f}},
                     nullptr});
    return specs;
}

void checkScene(const SceneSpec& spec, Scene& scene, bool report, Problems& p) {
    for (const Required& r : spec.required) {
        SceneObject* o = scene.findByName(r.name);
        if (!o)
            p.add(std::string("required object \"") + r.name + "\" is missing");
        else if (r.typeCode >= 0 && o->typeCode() != r.typeCode)
            p.add(std::string("\"") + r.name + "\" has the wrong class");
    }
    float low = 1e9f, high = -1e9f;
    keyRange(scene, low, high);
    if (spec.keyEnd < 0 && high >= low) p.add("the scene must have no animation");
    if (spec.keyEnd >= 0 && high >= low && (low < 0 || high > spec.keyEnd)) {
        char what[96];
        std::snprintf(what, sizeof what, "key times %.1f..%.1f leave the range 0..%.0f", low, high,
                      spec.keyEnd);
        p.add(what);
    }
    if (spec.extra) spec.extra(scene, p);
    if (report) std::printf("%s: key times %.1f..%.1f\n", spec.file, low, high);
    for (const Framing& f : spec.framings)
        checkFraming(scene, f, report, p);
}

// Upper-case file names of every file below dir: the texture sets look
// images up by name alone.
std::set<std::string> imageNames(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string n = it->path().filename().string();
        for (char& ch : n)
            ch = char(std::toupper((unsigned char)ch));
        names.insert(n);
    }
    return names;
}

bool copyScrollText(const fs::path& out) {
    std::ifstream in(kScrollSource, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    if (!in || s.empty()) {
        std::fprintf(stderr, "gen-scenes: %s: cannot read the scroll text source\n", kScrollSource);
        return false;
    }
    int lines = 0;
    for (char ch : s)
        lines += ch == '\n';
    if (lines < kScrollMinLines) {
        std::fprintf(stderr, "gen-scenes: %s: %d lines, the scroll text needs at least %d\n", kScrollSource,
                     lines, kScrollMinLines);
        return false;
    }
    std::ofstream o(out, std::ios::binary);
    o << wrapScrollText(s);
    if (!o.flush()) {
        std::fprintf(stderr, "gen-scenes: %s: cannot write\n", out.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    fs::path outDir, textures;
    bool report = false, usage = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--textures") && i + 1 < argc)
            textures = argv[++i];
        else if (!std::strcmp(argv[i], "--report"))
            report = true;
        else if (outDir.empty() && argv[i][0] != '-')
            outDir = argv[i];
        else
            usage = true;
    }
    if (usage || outDir.empty()) {
        std::fprintf(stderr, "usage: gen-scenes OUTDIR [--textures DIR] [--report]\n");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    const std::set<std::string> images = textures.empty() ? std::set<std::string>() : imageNames(textures);
    if (!textures.empty() && images.empty()) {
        std::fprintf(stderr, "gen-scenes: %s: no images found\n", textures.string().c_str());
        return 1;
    }

    int failures = 0;
    for (const SceneSpec& spec : sceneSpecs()) {
        Problems problems;
        problems.file = (outDir / spec.file).string();
        std::unique_ptr<Scene> built = spec.build();
        std::string error;
        if (!saveScene(*built, problems.file.c_str(), &error)) {
            problems.add("not written: " + error);
            ++failures;
            continue;
        }
        std::unique_ptr<Scene> loaded = loadScene(problems.file.c_str(), &error);
        if (!loaded) {
            problems.add("the engine's loader refuses it: " + error);
            ++failures;
            continue;
        }
        checkScene(spec, *loaded, report, problems);
        for (const Material& m : loaded->materials) {
            if (m.textureName.empty() || images.empty()) continue;
            std::string key = m.textureName;
            for (char& ch : key)
                ch = char(std::toupper((unsigned char)ch));
            if (!images.count(key)) problems.add("texture \"" + m.textureName + "\" is not among the images");
        }
        int faces = 0;
        for (const MeshData& m : loaded->meshes)
            faces += m.faceCount();
        std::printf("gen-scenes: %s: %d materials, %d meshes, %d faces\n", spec.file, loaded->materialCount(),
                    loaded->meshCount(), faces);
        failures += problems.count;
    }
    if (!copyScrollText(outDir / "scrollkod.txt")) ++failures;
    return failures ? 1 : 0;
}
