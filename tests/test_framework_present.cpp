// Presenting frames and ending the run with Escape in an offscreen window.
#include "framework/framework.h"
#include "framework/present.h"
#include "render/render.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

namespace {
// Exercises presentFrame and runMainLoop on a real GL window, judging them by pixels read back and
// by return values. The fixture opens a window for each test and closes it afterwards. For the
// loop test, countUpdate and drawGreen are registered as a part's callbacks, and updates and
// escapeAfter must be set before the loop starts.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // SDL reads this when its video subsystem starts, so it has to be set before createWindow.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, demoKeyHandler), 0);
    }
    void TearDown() override { closeWindow(); }
};

int escapeAfter = 0;
int updates = 0;
DemoPart part;
int32_t countUpdate() {
    // Equality makes this fire once: with escapeAfter at 4, the fourth update queues the key.
    if (++updates == escapeAfter) {
        SDL_Event key;
        SDL_zero(key);
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&key);
    }
    return 0;
}
void drawGreen() {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    presentFrame();
}
} // namespace

TEST_F(WindowTest, PresentedFrameReadsBackAndCountersReset) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS); // covers the left half
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    trianglesDrawn = 12;
    meshesDrawn = 3;
    EXPECT_EQ(presentFrame(), 0);
    EXPECT_EQ(trianglesDrawn, 0);
    EXPECT_EQ(meshesDrawn, 0);

    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readFrameRgb(0, 0, 800, 600, rgb));
    // Pixels are three bytes in rows of 800, so pixel(100, 300) starts at byte (300 * 800 + 100) *
    // 3 = 720300.
    auto pixel = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * 800 + x) * 3]; };
    EXPECT_EQ(pixel(100, 300)[2], 255);
    EXPECT_EQ(pixel(100, 300)[0], 0);
    EXPECT_EQ(pixel(700, 300)[0], 255);
    EXPECT_EQ(pixel(700, 300)[2], 0);
}

TEST_F(WindowTest, EscapeKeyEndsTheMainLoop) {
    partRegistry = PartRegistry();
    registerPart(&part, nullptr, nullptr, nullptr, countUpdate, drawGreen);
    loaderPart = currentPart = &part;
    updates = 0;
    escapeAfter = 4;
    SteppedClock clock;
    LoopOptions options;
    options.maxSteps = 100;
    EXPECT_EQ(runMainLoop(clock, options), 4);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readFrameRgb(400, 300, 1, 1, rgb));
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 255, 0}));
    partRegistry = PartRegistry();
}
