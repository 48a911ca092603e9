// A 16-bit picture on each drawing path: the render target keeps 5, 6 and
// 5 bits per colour on the fixed-function back end as on OpenGL 1.1, and
// the two pictures match.
#include "glapi/glapi.h"
#include "platform/platform.h"
#include "render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 200, kHeight = 150;

void drawPicture() {
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.2f, 0.1f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Smooth ramps in every channel show the 16-bit steps.
    glBegin(GL_TRIANGLE_STRIP);
    glColor4f(0, 0, 0, 1);
    glVertex2f(0.05f, 0.05f);
    glColor4f(1, 0, 0.5f, 1);
    glVertex2f(0.95f, 0.05f);
    glColor4f(0, 1, 0.2f, 1);
    glVertex2f(0.05f, 0.95f);
    glColor4f(1, 1, 1, 1);
    glVertex2f(0.95f, 0.95f);
    glEnd();
}

// The picture read back, or empty when the path cannot run here.
std::vector<uint8_t> pictureOn(GlPath path) {
    glPathChoice = path;
    std::vector<uint8_t> rgb;
    if (createWindow("OpenGL application", 800, 600, 16, 0, nullptr) != 0) return rgb;
    if (openRenderTarget(kWidth, kHeight, 16, false)) {
        drawPicture();
        readFrameRgb(0, 0, kWidth, kHeight, rgb);
        closeRenderTarget();
    }
    closeWindow();
    glPathChoice = GlPath::Legacy;
    return rgb;
}

// Every value is an expanded 5- or 6-bit one: its low bits repeat its high
// bits, as a 16-bit colour buffer read back as bytes gives.
bool sixteenBit(const std::vector<uint8_t>& rgb) {
    for (size_t i = 0; i < rgb.size(); ++i) {
        const int bits = i % 3 == 1 ? 6 : 5;
        const int v = rgb[i] >> (8 - bits);
        const int expanded = (v << (8 - bits)) | (v >> (2 * bits - 8));
        if (rgb[i] != expanded) return false;
    }
    return true;
}

TEST(RenderPaths16Bpp, BackEndDrawsTheSame16BitPicture) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::vector<uint8_t> legacy = pictureOn(GlPath::Legacy);
    ASSERT_EQ(legacy.size(), size_t(kWidth) * kHeight * 3);
    EXPECT_TRUE(sixteenBit(legacy));
    for (GlPath path : {GlPath::Es, GlPath::Core}) {
        const std::vector<uint8_t> picture = pictureOn(path);
        ASSERT_EQ(picture.size(), legacy.size()) << glPathName(path);
        EXPECT_TRUE(sixteenBit(picture)) << glPathName(path);
        double sum = 0;
        for (size_t i = 0; i < picture.size(); ++i) {
            const double d = double(picture[i]) - double(legacy[i]);
            sum += d * d;
        }
        const double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(picture.size()) / sum);
        EXPECT_GE(psnr, 35.0) << glPathName(path);
    }
}

} // namespace
