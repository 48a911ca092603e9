// Named texture sets loaded from a packed archive with sub-folders, from a
// plain folder, and from crafted archives that nest or loop.
#include "image/image.h"

#include "data/data.h"
#include "framework/framework.h"
#include "tests/gl_context.h"
#include "tests/test_image_util.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace imagetest;

// A hand-made archive with uncompressed members. Tables are reserved first
// and filled later, so that entries can point anywhere, loops included.
struct ArchiveBuilder {
    Bytes bytes;

    uint32_t addData(const Bytes& data) {
        uint32_t offset = uint32_t(bytes.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return offset;
    }
    uint32_t reserveTable(uint32_t entries) { return addData(Bytes(entries * kArchiveEntrySize, 0)); }
    void setEntry(uint32_t table, uint32_t index, bool directory, const std::string& name, uint32_t offset,
                  uint32_t size) {
        uint8_t* e = &bytes[table + index * kArchiveEntrySize];
        std::memcpy(e, directory ? "DIR\0" : "FILE", 4);
        std::memcpy(e + 4, name.data(), name.size());
        for (int i = 0; i < 4; ++i) {
            e[32 + i] = uint8_t(offset >> (8 * i));
            e[36 + i] = uint8_t(size >> (8 * i));
        }
    }
    Bytes finish(uint32_t rootTable, uint16_t rootCount) {
        Bytes out = bytes + Bytes{'A', 'R', 'C', 'H', 'N', 'O', 'N', 'E', 0, 0};
        put16(out, rootCount);
        put32(out, rootTable);
        return out;
    }
};

std::string here() { return currentDirectory(); }

void makeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

class TextureSetTest : public GlSuite {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlSuite::SetUp());
        freeTextureSets();
    }
    void TearDown() override {
        freeTextureSets();
        setShutdownHook(nullptr);
        std::system("rm -rf sets_tree sets_tree.dat sets_empty sets_folder sets_bomb.dat sets_deep.dat "
                    "sets_esc.dat sets_side.dat");
    }

    // tree/
    //   Fonts/dup.bmp (blue), Fonts/fontPres.tga (32-bit)
    //   a.bmp (red), bad.bmp (not an image), c.tga, notes.txt
    //   empty/, other/readme.txt, only/deeper/x.tga, sub/DUP.bmp (green)
    static std::string makeTree(const std::string& root) {
        std::system(("rm -rf " + root).c_str());
        for (const char* d : {"", "/Fonts", "/empty", "/other", "/only", "/only/deeper", "/sub"})
            makeFolder(root + d);
        writeFile(root + "/Fonts/dup.bmp", solidBmp(2, 2, 0, 0, 255));
        writeFile(root + "/Fonts/fontPres.tga", solidTga(4, 4, 32, 10, 20, 30, 50));
        writeFile(root + "/a.bmp", solidBmp(3, 1, 255, 0, 0));
        writeFile(root + "/bad.bmp", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        writeFile(root + "/c.tga", solidTga(2, 2, 24, 7, 7, 7));
        writeFile(root + "/notes.txt", Bytes{'h', 'i'});
        writeFile(root + "/other/readme.txt", Bytes{'h', 'i'});
        writeFile(root + "/only/deeper/x.tga", solidTga(1, 1, 24, 1, 1, 1));
        writeFile(root + "/sub/DUP.bmp", solidBmp(2, 2, 0, 255, 0));
        return root;
    }

    static Bytes firstTexel(uint32_t handle) {
        glBindTexture(GL_TEXTURE_2D, handle);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        Bytes rgba(size_t(w * h * 4));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return Bytes(rgba.begin(), rgba.begin() + 4);
    }
    static GLint internalFormat(uint32_t handle) {
        glBindTexture(GL_TEXTURE_2D, handle);
        GLint f = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
        return f;
    }
    static std::vector<std::string> setNames(const TextureSet* set) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < set->count; ++i)
            names.emplace_back(set->name(i), strnlen(set->name(i), 24));
        return names;
    }

};

TEST_F(TextureSetTest, PackedArchiveServesItsImagesByName) {
    std::string tree = makeTree("sets_tree");
    std::string error;
    ASSERT_EQ(packArchive(tree.c_str(), "sets_tree.dat", true, &error), 0) << error;

    const std::string before = here();
    int32_t formats[4] = {GL_RGBA, GL_RGB, 77, GL_LUMINANCE};
    EXPECT_EQ(loadTextureSets("sets_tree.dat|", formats, 4), 5);
    EXPECT_EQ(here(), before);
    EXPECT_EQ(formats[0], GL_RGB);
    EXPECT_EQ(formats[1], GL_LUMINANCE);

    // A set joins the list once its folder is done, after its sub-folders;
    // "only" holds no image of its own, "sub" only a name already taken.
    std::vector<std::vector<std::string>> expected = {
        {"DUP.BMP", "FONTPRES.TGA"}, {"X.TGA"}, {"A.BMP", "C.TGA"}};
    std::vector<std::vector<std::string>> actual;
    for (const TextureSet* set = firstTextureSet(); set; set = set->next) {
        actual.push_back(setNames(set));
        EXPECT_EQ(set->formatCount, 2);
        for (int32_t i = 0; i < set->count * 2; ++i)
            EXPECT_TRUE(glIsTexture(set->textures[size_t(i)]));
    }
    EXPECT_EQ(actual, expected);

    uint32_t rgb = 0, grey = 0, missing = 777;
    ASSERT_EQ(getTexture("FontPres.TGA", &rgb, GL_RGB), 0);
    ASSERT_EQ(getTexture("fontpres.tga", &grey, GL_LUMINANCE), 0);
    EXPECT_NE(rgb, grey);
    EXPECT_EQ(internalFormat(rgb), GL_RGBA);
    EXPECT_EQ(internalFormat(grey), GL_LUMINANCE_ALPHA);
    EXPECT_EQ(firstTexel(rgb), (Bytes{10, 20, 30, 50}));
    EXPECT_EQ(getTexture("fontPres.tga", &missing, GL_RGBA), 1);
    EXPECT_EQ(missing, 777u);

    // The first of two equal names to be loaded wins.
    uint32_t dup = 0;
    ASSERT_EQ(getTexture("dup.bmp", &dup, GL_RGB), 0);
    EXPECT_EQ(firstTexel(dup), (Bytes{0, 0, 255, 255}));

    for (const char* absent : {"bad.bmp", "notes.txt", "readme.txt", "fontPres", "deeper"})
        EXPECT_EQ(getTexture(absent, &missing, GL_RGB), 1) << absent;
    TextureSet* set = nullptr;
    EXPECT_EQ(findTextureName("C.tga", &set), 1); // no gap where bad.bmp failed
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 2);

    // The texture record holds every set texture until the sets go.
    TextureInfo info;
    ASSERT_TRUE(textureInfo(grey, info));
    EXPECT_EQ(info.format, GL_LUMINANCE_ALPHA);

    // The sets are released by the shut-down hook that the load installed.
    unloadAllParts();
    EXPECT_EQ(firstTextureSet(), nullptr);
    EXPECT_FALSE(glIsTexture(rgb));
    EXPECT_FALSE(textureInfo(rgb, info));
    EXPECT_FALSE(textureInfo(grey, info));
    EXPECT_EQ(getTexture("a.bmp", &missing, GL_RGB), 1);
}

TEST_F(TextureSetTest, FoldersWithoutImagesMakeNoSet) {
    std::string tree = makeTree("sets_empty");
    const int32_t formats[1] = {GL_RGB};
    for (const char* folder : {"sets_empty/empty", "sets_empty/other", "sets_empty/missing"}) {
        EXPECT_EQ(scanTextureDirectory(folder, formats, 1), 0) << folder;
        EXPECT_EQ(firstTextureSet(), nullptr) << folder;
    }
    EXPECT_EQ(scanTextureDirectory("sets_empty/only", formats, 1), 1);
    ASSERT_NE(firstTextureSet(), nullptr);
    EXPECT_EQ(firstTextureSet()->next, nullptr);

    // No supported format left: nothing is loaded.
    int32_t unsupported[2] = {GL_RGBA, GL_ALPHA};
    freeTextureSets();
    EXPECT_EQ(loadTextureSets("sets_empty", unsupported, 2), 0);
    EXPECT_EQ(firstTextureSet(), nullptr);
}

TEST_F(TextureSetTest, PlainFolderWithALinkLoopAndALongName) {
    std::string tree = makeTree("sets_folder");
    ASSERT_EQ(::symlink("..", "sets_folder/sub/loop"), 0);
    // 36 characters: stored as its first 24, and found by any name that
    // shares them.
    writeFile("sets_folder/other/averyveryverylongname_for_a_font.tga", solidTga(1, 1, 24, 5, 5, 5));

    const std::string before = here();
    int32_t formats[1] = {GL_RGB};
    EXPECT_EQ(loadTextureSets("sets_folder", formats, 1), 6);
    EXPECT_EQ(here(), before);
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("AVERYVERYVERYLONGNAME_FOR_A_FONT.TGA", &handle, GL_RGB), 0);
    EXPECT_EQ(getTexture("averyveryverylongname_foo.bmp", &handle, GL_RGB), 0);
    EXPECT_EQ(getTexture("averyveryverylongname_f", &handle, GL_RGB), 1);
}

TEST_F(TextureSetTest, CraftedArchiveNeitherLoopsNorExplodes) {
    // Twenty levels, each table holding two entries that lead to the same
    // next table and one that leads back to the top: a walk that follows
    // every entry would visit about a million directories, and never end.
    const int levels = 20;
    ArchiveBuilder a;
    uint32_t image = a.addData(solidBmp(1, 1, 9, 9, 9));
    uint32_t imageSize = uint32_t(solidBmp(1, 1, 9, 9, 9).size());
    std::vector<uint32_t> tables;
    for (int k = 0; k <= levels; ++k)
        tables.push_back(a.reserveTable(4));
    for (int k = 0; k <= levels; ++k) {
        uint32_t next = k < levels ? tables[size_t(k + 1)] : tables[0];
        a.setEntry(tables[size_t(k)], 0, true, "d0", next, 4);
        a.setEntry(tables[size_t(k)], 1, true, "d1", next, 4);
        a.setEntry(tables[size_t(k)], 2, true, "top", tables[0], 4);
        a.setEntry(tables[size_t(k)], 3, false, "l" + std::to_string(k) + ".bmp", image, imageSize);
    }
    writeFile("sets_bomb.dat", a.finish(tables[0], 4));

    const std::string before = here();
    int32_t formats[1] = {GL_RGB};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loadTextureSets("sets_bomb.dat|", formats, 1), levels + 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(here(), before);
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("l20.bmp", &handle, GL_RGB), 0);
}

TEST_F(TextureSetTest, CraftedArchiveNamesCannotLeadOutside) {
    // Both absolute names exist on disk and would load if entry names were
    // taken as paths. An entry name holds 24 characters: a short folder.
    char folder[] = "/tmp/plXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string outside = folder;
    makeFolder(outside + "/d");
    writeFile(outside + "/d/in_dir.bmp", solidBmp(1, 1, 1, 1, 1));
    writeFile(outside + "/f.bmp", solidBmp(1, 1, 1, 1, 1));
    ArchiveBuilder a;
    Bytes bmp = solidBmp(1, 1, 2, 2, 2);
    uint32_t image = a.addData(bmp);
    uint32_t root = a.reserveTable(4);
    a.setEntry(root, 0, false, outside + "/f.bmp", image, uint32_t(bmp.size()));
    a.setEntry(root, 1, true, outside + "/d", root, 4);
    a.setEntry(root, 2, false, "sub\\x.bmp", image, uint32_t(bmp.size()));
    a.setEntry(root, 3, false, "fine.bmp", image, uint32_t(bmp.size()));
    writeFile("sets_esc.dat", a.finish(root, 4));

    int32_t formats[1] = {GL_RGB};
    EXPECT_EQ(loadTextureSets("sets_esc.dat|", formats, 1), 1);
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("fine.bmp", &handle, GL_RGB), 0);
    EXPECT_EQ(getTexture("in_dir.bmp", &handle, GL_RGB), 1);
    std::system(("rm -rf " + outside).c_str());
}

TEST_F(TextureSetTest, LongWorkingDirectoryLosesNoImage) {
    // About 650 characters of working directory: archive paths built on it
    // once went past a cap of 259 and lost every image.
    std::string deep = here();
    for (char c : {'d', 'e', 'f'}) {
        deep += "/" + std::string(200, c);
        makeFolder(deep);
    }
    makeTree(deep + "/tree");
    std::string error;
    ASSERT_EQ(packArchive((deep + "/tree").c_str(), (deep + "/gfx.dat").c_str(), true, &error), 0) << error;
    const std::string before = here();
    ASSERT_EQ(chdir(deep.c_str()), 0);
    int32_t formats[1] = {GL_RGB};
    EXPECT_EQ(loadTextureSets("gfx.dat|", formats, 1), 5);
    ASSERT_EQ(chdir(before.c_str()), 0);
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("x.tga", &handle, GL_RGB), 0);
}

TEST_F(TextureSetTest, WhatCannotBeLoadedIsNamedOnStderr) {
    // A good image, one with 1 of its 16 pixels, and one that the table
    // says runs far past the end of the archive, where its pixels would be.
    ArchiveBuilder a;
    const Bytes good = solidBmp(2, 2, 1, 2, 3);
    const Bytes thin = cut(solidTga(4, 4, 24, 1, 1, 1), 18 + 3);
    const Bytes head = bmpHeaders(32, 32, 24);
    uint32_t goodAt = a.addData(good), thinAt = a.addData(thin), headAt = a.addData(head);
    uint32_t root = a.reserveTable(3);
    a.setEntry(root, 0, false, "good.bmp", goodAt, uint32_t(good.size()));
    a.setEntry(root, 1, false, "thin.tga", thinAt, uint32_t(thin.size()));
    a.setEntry(root, 2, false, "cut.bmp", headAt, uint32_t(head.size()) + 32 * 32 * 3);
    const Bytes archive = a.finish(root, 3);
    writeFile("sets_side.dat", archive);
    writeFile("sets_half.dat", cut(archive, archive.size() / 2));

    testing::internal::CaptureStderr();
    int32_t formats[1] = {GL_RGB};
    EXPECT_EQ(loadTextureSets("sets_side.dat|", formats, 1), 1);
    EXPECT_EQ(loadTextureSets("sets_half.dat|", formats, 1), 0);
    EXPECT_EQ(loadTextureSets("sets_none.dat|", formats, 1), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char* line :
         {"sets_side.dat|thin.tga: image not loaded: the pixel data ends early",
          "sets_side.dat|cut.bmp: damaged: the member runs past the end of its archive",
          "sets_side.dat|cut.bmp: image not loaded: the pixel data ends early",
          "sets_half.dat|: no images loaded from this folder: not an archive",
          "sets_none.dat|: no images loaded from this folder: the archive cannot be opened"})
        EXPECT_NE(said.find(line), std::string::npos) << line << " not in:\n" << said;
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("good.bmp", &handle, GL_RGB), 0);
    handle = 0;
    EXPECT_EQ(getTexture("cut.bmp", &handle, GL_RGB), 1);
    EXPECT_EQ(handle, 0u);
}

TEST_F(TextureSetTest, DeepNestingStopsAtThirtyTwoLevels) {
    // Level k (the top is level 1) holds "lvK.bmp" and the folder "n".
    const int levels = 40;
    ArchiveBuilder a;
    Bytes bmp = solidBmp(1, 1, 1, 2, 3);
    uint32_t image = a.addData(bmp);
    std::vector<uint32_t> tables;
    for (int k = 1; k <= levels; ++k)
        tables.push_back(a.reserveTable(2));
    for (int k = 1; k <= levels; ++k) {
        uint32_t t = tables[size_t(k - 1)];
        a.setEntry(t, 0, false, "lv" + std::to_string(k) + ".bmp", image, uint32_t(bmp.size()));
        if (k < levels)
            a.setEntry(t, 1, true, "n", tables[size_t(k)], 2);
        else
            a.setEntry(t, 1, false, "end.txt", image, 1);
    }
    writeFile("sets_deep.dat", a.finish(tables[0], 2));

    const std::string before = here();
    int32_t formats[1] = {GL_RGB};
    EXPECT_EQ(loadTextureSets("sets_deep.dat|", formats, 1), 32);
    EXPECT_EQ(here(), before);
    uint32_t handle = 0;
    EXPECT_EQ(getTexture("lv32.bmp", &handle, GL_RGB), 0);
    EXPECT_EQ(getTexture("lv33.bmp", &handle, GL_RGB), 1);
}

} // namespace
