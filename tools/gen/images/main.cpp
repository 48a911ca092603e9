// gen-images OUTDIR [--timing]: writes every picture and font of gfx.dat
// into a folder tree under OUTDIR, then decodes each written file again and
// checks that every image the show looks up is present in its expected
// format. Exit status 0 on success, 1 on any missing or malformed file.
// --timing prints the time each group of pictures took.
#include "tools/gen/images/gen_images.h"

#include "image/image.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>

namespace {

struct Required {
    std::string name;  // file name; the show looks it up without its folder
    int bitsPerPixel;  // 24 or 32 as decoded
    int width, height; // 0: any
};

std::vector<Required> requiredImages() {
    std::vector<Required> list = {
        {"splash.bmp", 24, 0, 0},
        {"fixedsys.tga", 32, 0, 0},
        {"c64.tga", 32, 0, 0},
        {"fontPres.tga", 32, 0, 0},
        {"tahoma.bold.emboss.tga", 32, 0, 0},
        {"quarm-arm.tga", 32, 0, 0},
        {"blue_frame.tga", 24, 0, 0},
        {"pil.tga", 32, 0, 0},
        {"A149.bmp", 24, 256, 256},
        {"frame.tga", 32, 0, 0},
        {"quarm_bg.bmp", 24, 0, 0},
        {"quarm.tga", 24, 512, 512},
        {"water.bmp", 24, 0, 0},
        {"particle01.bmp", 24, 0, 0},
        {"particle03.tga", 32, 0, 0},
        {"partmap1.tga", 32, 0, 0},
    };
    for (int i = 1; i <= 16; ++i) list.push_back({"d" + std::to_string(i) + ".bmp", 24, 0, 0});
    for (const std::string& m : gen::materialNames()) list.push_back({m, 24, 0, 0});
    return list;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Decodes every file under root; checks names are unique (the show looks
// images up by upper-cased file name alone, at most 24 characters) and that
// each required image exists with the expected depth and size.
bool selfCheck(const std::string& root) {
    namespace fs = std::filesystem;
    bool ok = true;
    std::map<std::string, ::Image> found; // upper-case name -> decoded picture
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::string name = p.filename().string();
        if (name.size() > 24) {
            std::fprintf(stderr, "gen-images: %s: name longer than 24 characters\n", p.string().c_str());
            ok = false;
        }
        std::string error;
        if (!gen::checkPlainLayout(p.string(), error)) {
            std::fprintf(stderr, "gen-images: %s: %s\n", p.string().c_str(), error.c_str());
            ok = false;
            continue;
        }
        ::Image img;
        if (::decodeImageFile(p.string().c_str(), img) != 0) {
            std::fprintf(stderr, "gen-images: %s: the engine's decoder refuses it\n", p.string().c_str());
            ok = false;
            continue;
        }
        if (!found.emplace(upper(name), std::move(img)).second) {
            std::fprintf(stderr, "gen-images: %s: name used twice\n", p.string().c_str());
            ok = false;
        }
    }
    for (const Required& r : requiredImages()) {
        auto it = found.find(upper(r.name));
        if (it == found.end()) {
            std::fprintf(stderr, "gen-images: %s: required image missing\n", r.name.c_str());
            ok = false;
            continue;
        }
        const ::Image& img = it->second;
        if (img.bitsPerPixel != r.bitsPerPixel || (r.width && img.width != r.width) ||
            (r.height && img.height != r.height)) {
            std::fprintf(stderr, "gen-images: %s: decodes as %dx%d at %d bits, expected %dx%d at %d\n",
                         r.name.c_str(), img.width, img.height, img.bitsPerPixel, r.width, r.height,
                         r.bitsPerPixel);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool timing = argc == 3 && std::string(argv[2]) == "--timing";
    if (argc != 2 && !timing) {
        std::fprintf(stderr, "usage: gen-images OUTDIR [--timing]\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    gen::Output out;
    out.root = argv[1];
    struct Step {
        const char* what;
        void (*run)(gen::Output&);
    };
    const Step steps[] = {
        {"fonts", gen::generateFonts},
        {"splash", gen::generateSplash},
        {"portrait", gen::generatePortrait},
        {"overlays", gen::generateOverlays},
        {"surfaces", gen::generateSurfaces},
        {"greetings backgrounds", gen::generateGreetingBackgrounds},
        {"materials", gen::generateMaterials},
    };
    for (const Step& s : steps) {
        std::clock_t c0 = std::clock();
        auto t0 = std::chrono::steady_clock::now();
        s.run(out);
        if (timing)
            std::printf("gen-images: %-22s %7.0f ms (cpu %.0f ms)\n", s.what,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                        double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
    }
    if (out.failed) return 1;
    if (!selfCheck(out.root)) return 1;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("gen-images: %zu images in %s (%.1f s)\n", out.entries.size(), out.root.c_str(), ms / 1000.0);
    return 0;
}
