// The window's context on each drawing path, on SDL's offscreen driver.
#include "glapi/glapi.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(PlatformGlContext, EachPathGetsItsKindOfContextOrNamesWhatFailed) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Failures go to stderr only: no box may wait for a click.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        GlPath path;
        const char* version; // in the driver's GL_VERSION of such a context
    };
    const Case cases[] = {
        {GlPath::Es, "OpenGL ES 3."},
        {GlPath::Core, "(Core Profile)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(glPathName(c.path));
        glPathChoice = c.path;
        testing::internal::CaptureStderr();
        const int32_t created = createWindow("OpenGL application", 800, 600, 32, 0, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (created == 0) {
            EXPECT_EQ(currentGlPath(), c.path);
            // The driver's own answer: the back end may answer glGetString itself.
            using GetString = const GLubyte*(APIENTRY*)(GLenum);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            ASSERT_NE(getString, nullptr);
            const std::string version = reinterpret_cast<const char*>(getString(GL_VERSION));
            EXPECT_NE(version.find(c.version), std::string::npos) << version;
            EXPECT_EQ(closeWindow(), 0);
        } else {
            // The back end could not start on the context.
            EXPECT_EQ(created, -1);
            const std::string expected = std::string("ERROR: ") + glPathRequest(c.path) + ": ";
            EXPECT_NE(err.find(expected), std::string::npos) << err;
            EXPECT_TRUE(windowClosedByFailure());
        }
        EXPECT_FALSE(windowExists());
        EXPECT_EQ(currentGlPath(), GlPath::Legacy);
    }

    // Back to a compatibility context, none of the others' attributes kept,
    // with the table on the driver's own functions.
    glPathChoice = GlPath::Legacy;
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, nullptr), 0);
    EXPECT_EQ(currentGlPath(), GlPath::Legacy);
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    closeWindow();
}
