// The entry-point table itself: every GL name the engine calls goes through
// it, and useGlPath loads exactly the entries past OpenGL 1.1 by name, the
// buffer objects being required and the framebuffer objects not.
#include "glapi/glapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

#define PLINTH_STRING_OF(x) #x
#define PLINTH_EXPANDED_STRING_OF(x) PLINTH_STRING_OF(x)

// A name without its remapping macro would call the driver directly,
// past the back end.
TEST(GlTable, EveryEntryIsCalledThroughTheTable) {
#define PLINTH_GL_CHECK_REMAP(ret, name, params, args)                                                       \
    EXPECT_STREQ(PLINTH_EXPANDED_STRING_OF(name), "glapi." #name);
    PLINTH_GL_FUNCTIONS(PLINTH_GL_CHECK_REMAP)
#undef PLINTH_GL_CHECK_REMAP
}

// What a loader was asked for, and which names it answers with null.
struct FakeDriver {
    std::vector<std::string> asked;
    std::vector<std::string> lacking;
    char entries[64] = {}; // entry n is &entries[n]: distinct non-null addresses, never called
};
FakeDriver driver;

void* fakeLoad(const char* name) {
    driver.asked.push_back(name);
    for (const std::string& lacking : driver.lacking)
        if (lacking == name) return nullptr;
    return &driver.entries[driver.asked.size() % sizeof driver.entries];
}

bool useFakeDriver(std::vector<std::string> lacking, std::string& error) {
    driver = FakeDriver();
    driver.lacking = std::move(lacking);
    error.clear();
    return useGlPath(GlPath::Legacy, fakeLoad, &error);
}

TEST(GlTable, LoadsEveryEntryPastOpenGl11ByName) {
    // In this file the GL names are the table's entries (glapi.NAME).
    const auto linkedClear = glClear;
    std::string error;
    ASSERT_TRUE(useFakeDriver({}, error)) << error;
    const std::vector<std::string> loaded = {
        "glBindBuffer",         "glBufferData",          "glBufferSubData",
        "glDeleteBuffers",      "glGenBuffers",          "glBindFramebuffer",
        "glBindRenderbuffer",   "glBlitFramebuffer",     "glCheckFramebufferStatus",
        "glDeleteFramebuffers", "glDeleteRenderbuffers", "glFramebufferRenderbuffer",
        "glGenFramebuffers",    "glGenRenderbuffers",    "glRenderbufferStorage",
    };
    EXPECT_EQ(driver.asked, loaded);
    EXPECT_EQ(reinterpret_cast<void*>(glGenBuffers), &driver.entries[5]);
    EXPECT_EQ(reinterpret_cast<void*>(glRenderbufferStorage), &driver.entries[15]);
    EXPECT_EQ(glClear, linkedClear) << "OpenGL 1.1 stays linked";
    EXPECT_EQ(currentGlPath(), GlPath::Legacy);
}

TEST(GlTable, BufferObjectsAreRequiredFramebufferObjectsAreNot) {
    std::string error;
    EXPECT_FALSE(useFakeDriver({"glGenBuffers"}, error));
    EXPECT_EQ(error, "the driver lacks glGenBuffers");
    EXPECT_EQ(glGenBuffers, nullptr);

    EXPECT_TRUE(useFakeDriver({"glBlitFramebuffer", "glGenFramebuffers"}, error)) << error;
    EXPECT_EQ(glBlitFramebuffer, nullptr);
    EXPECT_EQ(glGenFramebuffers, nullptr);
    EXPECT_NE(glBindFramebuffer, nullptr);

    // A later context's driver fills what an earlier one lacked.
    EXPECT_TRUE(useFakeDriver({}, error)) << error;
    EXPECT_NE(glBlitFramebuffer, nullptr);
}

} // namespace
