// The effects' stepping without drawing: the water simulation and its
// normals, the tunnel's phases, the sprite picture's layout and wobble, and
// the exploding text's motion and fading.
#include "effects/effects.h"

#include "test_effects_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effectstest;

namespace {

// Steps the effect objects by hand and compares their public fields with values worked out from
// the stepping rules. Tests write a starting state into the fields, call animate (water, tunnel)
// or step (sprites, text) a known number of times, and read the fields back. Two things outlive a
// single object: the random generator, which must start a known sequence wherever exact draws are
// compared, and ParticleImage's wobble phase, which the wobble tests first set to 0. This helper
// returns a reference so that cells can be written too; a field whose width is not 40 must pass
// its own.
float& cell(std::vector<float>& field, int x, int y, int width = 40) { return field[size_t(y * width + x)]; }

// Compares magnitudes, because drops are negative and a plain maximum would miss a field made only
// of troughs. An empty field gives 0.
float largestHeight(const WaterSurface& w) {
    float m = 0;
    for (float h : w.heights)
        m = std::max(m, std::fabs(h));
    return m;
}

} // namespace

// ---- Water surface ----------------------------------------------------------

TEST(WaterSurface, ConstructorSetsMaterialAndStillFields) {
    WaterSurface w("NO_SUCH.BMP", 40, 30, 2, 0.95f, 0x2402);
    EXPECT_EQ(w.material.flags, MAT_TRANSPARENT);
    EXPECT_FLOAT_EQ(w.material.diffuse.b, 0.8f);
    EXPECT_FLOAT_EQ(w.material.specular.b, 1.0f);
    EXPECT_FLOAT_EQ(w.material.specular.r, 0.25f);
    EXPECT_FLOAT_EQ(w.material.shininess, 10);
    EXPECT_EQ(w.material.textureRgb, 0u);
    EXPECT_EQ(w.material.texGenMode, 0x2402u);
    EXPECT_EQ(w.typeCode(), 0);
    // Two divisions per vertex give a height field of 40 * 2 by 30 * 2 cells, while normals stay
    // one per vertex, 40 by 30.
    EXPECT_EQ(w.heights.size(), size_t(80 * 60));
    EXPECT_EQ(w.previousHeights.size(), size_t(80 * 60));
    ASSERT_EQ(w.normals.size(), size_t(40 * 30));
    for (const Vec3& n : w.normals)
        EXPECT_EQ(n, Vec3(0, 1, 0));
}

// Sums of unit normals: an inner vertex touches six triangles, an edge one
// three, the corners one or two.
TEST(WaterSurface, StillFieldStaysFlatWithUnnormalisedUpwardNormals) {
    WaterSurface w("X", 40, 40, 1, 0.95f, 0);
    // The argument does not scale the simulation: each call is one step, even at time 0. Two calls
    // also show that the normals are rebuilt each time, since sums carried over would give 12
    // instead of 6 at an inner vertex.
    w.animate(0);
    w.animate(0);
    EXPECT_EQ(largestHeight(w), 0.0f);
    for (const Vec3& n : w.normals) {
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_GT(n.y, 0.0f);
    }
    // A flat triangle adds a normal of length 1, so y is the number of triangles that meet at the
    // vertex. The corners fix the direction of the cut through each square: it joins (q + 1, r) to
    // (q, r + 1), so (39, 0) and (0, 39) touch two triangles and the other two corners one.
    // Cutting the other way would swap the two pairs.
    const struct {
        int q, r;
        float y;
    } cases[] = {{20, 20, 6}, {0, 20, 3}, {20, 39, 3}, {0, 0, 1}, {39, 39, 1}, {39, 0, 2}, {0, 39, 2}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(w.normals[size_t(c.r * 40 + c.q)].y, c.y) << c.q << "," << c.r;
}

TEST(WaterSurface, CentreDropSpreadsToItsNeighbours) {
    WaterSurface w("X", 40, 40, 1, 0.95f, 0);
    cell(w.heights, 20, 20) = -1;
    // A new height is half the sum of the four neighbours, less the cell's height two steps
    // before, all times the damping. A cell beside the drop gets (-1 * 0.5 - 0) * 0.95 = -0.475;
    // the drop's own cell sees four zeros and becomes 0.
    w.animate(0);
    EXPECT_FLOAT_EQ(cell(w.heights, 21, 20), -0.475f);
    EXPECT_FLOAT_EQ(cell(w.heights, 19, 20), -0.475f);
    EXPECT_FLOAT_EQ(cell(w.heights, 20, 21), -0.475f);
    EXPECT_FLOAT_EQ(cell(w.heights, 20, 19), -0.475f);
    EXPECT_EQ(cell(w.heights, 20, 20), 0.0f);
    EXPECT_EQ(std::count(w.heights.begin(), w.heights.end(), 0.0f), 40 * 40 - 4);
    // The field that was current before the step is now the previous one, which the following step
    // subtracts.
    EXPECT_EQ(cell(w.previousHeights, 20, 20), -1.0f);

    // The next step subtracts the field of two steps before: the -1.
    w.animate(0);
    // The four neighbours sum to -1.9, so the centre becomes (-0.95 + 1) * 0.95 = 0.0475.
    EXPECT_FLOAT_EQ(cell(w.heights, 20, 20), (-0.475f * 4 * 0.5f + 1) * 0.95f);
    // The diagonal cell has two wet neighbours, (21, 20) and (20, 21), whose half sum is again
    // -0.475; damping makes it -0.45125.
    EXPECT_FLOAT_EQ(cell(w.heights, 21, 21), -0.475f * 0.95f);
}

TEST(WaterSurface, EdgesCopyTheirInnerNeighboursSoWavesReflect) {
    // Inner cell next to each edge, the edge cell it is copied to, and the
    // inner cell beyond it.
    const struct {
        int x, y, edgeX, edgeY, nextX, nextY;
    } cases[] = {
        {1, 20, 0, 20, 2, 20}, {38, 20, 39, 20, 37, 20}, {20, 1, 20, 0, 20, 2}, {20, 38, 20, 39, 20, 37}};
    for (const auto& c : cases) {
        // A new surface for each edge keeps the wave of one case out of the next.
        WaterSurface w("X", 40, 40, 1, 0.95f, 0);
        cell(w.heights, c.x, c.y) = -1;
        cell(w.heights, 0, 0) = 5; // corners are never copied
        w.animate(0);
        // The copy goes into the current field before the new one is computed, and that field has
        // become the previous one by the time it is read here.
        EXPECT_EQ(cell(w.previousHeights, c.edgeX, c.edgeY), -1.0f) << c.x << "," << c.y;
        EXPECT_EQ(cell(w.previousHeights, 0, 0), 5.0f);
        // The copied edge feeds back into the cell it came from.
        EXPECT_FLOAT_EQ(cell(w.heights, c.x, c.y), -0.475f) << c.x << "," << c.y;
        // This cell has the drop as a direct neighbour, so it gets the same -0.475 as in open
        // water; the edge changes only what comes back to the drop's own cell.
        EXPECT_FLOAT_EQ(cell(w.heights, c.nextX, c.nextY), -0.475f);
        EXPECT_EQ(cell(w.heights, c.edgeX, c.edgeY), 0.0f); // edges of the new field are not written
    }
}

TEST(WaterSurface, RipplesDieAwayWithinSeconds) {
    // With damping 0.95 the loops below run 30 and then 120 more steps, 150 in all, which is one
    // and five seconds at 30 steps per second.
    WaterSurface w("X", 40, 40, 1, 0.95f, 0);
    cell(w.heights, 20, 20) = -1;
    for (int i = 0; i < 30; ++i)
        w.animate(0);
    EXPECT_GT(largestHeight(w), 0.01f); // still moving after one second
    for (int i = 0; i < 120; ++i)
        w.animate(0);
    EXPECT_LT(largestHeight(w), 0.005f); // all but gone after five
}

// A linear ramp is a fixed point of the undamped wave rule away from the
// edges, so its normals can be checked after a step.
TEST(WaterSurface, NormalsTiltAgainstTheSlope) {
    const struct {
        int divisions;
        bool alongX;
        Vec3 expected;
    } cases[] = {{1, true, Vec3(-0.1f, 1, 0)}, {1, false, Vec3(0, 1, -0.1f)}, {2, true, Vec3(-0.2f, 1, 0)}};
    for (const auto& c : cases) {
        // Damping must be 1 here: 0.95 would shrink the ramp by a twentieth in one step and
        // flatten the slope being checked.
        WaterSurface w("X", 20, 20, c.divisions, 1.0f, 0);
        // Cells per side, not vertices. With two divisions a vertex spans two cells, so a rise of
        // 0.1 per cell is 0.2 per vertex, hence the -0.2 in the third case.
        const int W = 20 * c.divisions;
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x)
                cell(w.heights, x, y, W) = cell(w.previousHeights, x, y, W) = 0.1f * float(c.alongX ? x : y);
        // For a ramp the half sum of the neighbours is twice the cell's height, and subtracting
        // the equal previous height leaves it unchanged: at x = 10, 4 * 1.0 / 2 - 1.0 = 1.0. Both
        // fields must therefore hold the ramp before the step.
        w.animate(0);
        // Vertex (10, 10) is far enough from the border that one step's edge copying cannot reach
        // it. The stored normal is a sum over triangles, so it is scaled to length 1 before
        // comparing directions.
        Vec3 n = w.normals[10 * 20 + 10];
        normalize(n);
        Vec3 e = c.expected;
        normalize(e);
        EXPECT_NEAR(n.x, e.x, 1e-5f) << c.divisions << c.alongX;
        EXPECT_NEAR(n.y, e.y, 1e-5f);
        EXPECT_NEAR(n.z, e.z, 1e-5f);
    }
}

TEST(WaterSurface, DegenerateGridsDoNothing) {
    // With -1 both sides come out as -4 and their product as +16, so a check of the product alone
    // would let this grid through. The fields must stay empty and animate must return without
    // touching them.
    for (int d : {0, -1}) {
        WaterSurface w("X", 4, 4, d, 0.95f, 0);
        w.animate(0);
        EXPECT_TRUE(w.heights.empty());
    }
    // One cell is a valid size but has no inner cells and no neighbours to read.
    WaterSurface tiny("X", 1, 1, 1, 0.95f, 0);
    tiny.animate(0);
    EXPECT_EQ(tiny.heights.size(), 1u);
}

// ---- Tunnel -------------------------------------------------------------------

TEST(Tunnel, ConstructorSetsMaterialAndRates) {
    Tunnel t("A149.BMP", 80, 30, 100);
    EXPECT_EQ(t.material.flags, 0);
    EXPECT_FLOAT_EQ(t.material.diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(t.material.specular.g, 0.2f);
    EXPECT_FLOAT_EQ(t.material.shininess, 10);
    EXPECT_EQ(t.material.texGenMode, 0u);
    EXPECT_EQ(t.ringStep, 1);
    EXPECT_EQ(t.segmentStep, 1);
    // At period 100 the rate is 6.283184 / 100, one full turn per 100 time units.
    EXPECT_FLOAT_EQ(t.swayRateX, 0.06283184f);
    EXPECT_FLOAT_EQ(t.swayRateY, 0.06283184f);
    EXPECT_FLOAT_EQ(t.scrollRate, 0.02f);
    EXPECT_EQ(t.scroll, 0.0f);
}

// The hidden message's clock runs at 5 units per second: a full sway takes
// 20 s and the image scrolls one length every 10 s.
TEST(Tunnel, SwayPeriodAndScrollRateAtPeriod100) {
    Tunnel t("X", 80, 30, 100);
    float time = 0;
    for (int step = 1; step <= 600; ++step) {
        // animate takes the total time, not the time since the last call. A step adds 33.33 ms *
        // 0.001 * 5 = 0.1667 units, so 300 steps make 50 units and 600 make 100. These numbers
        // need framePeriod to stand at 30 updates per second.
        time += framePeriod * 0.001f * 5;
        t.animate(time);
        if (step == 300) {
            EXPECT_NEAR(t.scroll, 1.0f, 1e-3f);
        }
    }
    EXPECT_NEAR(t.swayPhaseX, 6.283184f, 1e-3f);
    EXPECT_NEAR(t.swayPhaseY, 6.283184f, 1e-3f);
    // Besides the phase itself, the table-like fast functions must bring the sway back to its
    // starting point, within a small tolerance.
    EXPECT_NEAR(fastSin(t.swayPhaseX), 0.0f, 2e-3f);
    EXPECT_NEAR(fastCos(t.swayPhaseY), 1.0f, 1e-4f);
}

TEST(Tunnel, AnimateLeavesTheObjectsOwnAnimationAlone) {
    Tunnel t("X", 8, 6, 100);
    // A single key at (5, 5, 5) with tracks switched on would show up as the matrix's translation
    // if animate evaluated it. The translation must stay at zero while the phase and scroll still
    // follow from time 25, the scroll as 25 * 0.02 = 0.5.
    t.positionTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{Vec3Key{0, Vec3(5, 5, 5), {}, {}, 0}});
    t.flags |= FLAG_TRACKS;
    t.animate(25);
    EXPECT_EQ(t.localMatrix.axis(3), Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(t.swayPhaseX, 25 * 0.06283184f);
    EXPECT_FLOAT_EQ(t.scroll, 0.5f);
}

// ---- Particle sprites ------------------------------------------------------------

TEST(ParticleSystem, SetUpZeroesEverySlot) {
    ParticleSystem s;
    s.setUp(3, Vec3(40, 40, 0), 7);
    // Dirties a slot between two calls with the same count, so that a setUp which merely kept the
    // existing storage would fail the checks below.
    s.particles[1].color = Color4(1, 1, 1, 1);
    s.setUp(3, Vec3(40, 40, 0), 7);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.capacity, 3);
    EXPECT_EQ(s.texture, 7u);
    EXPECT_EQ(s.halfSize, Vec3(40, 40, 0));
    for (const Particle& p : s.particles) {
        EXPECT_EQ(p.position, Vec3(0, 0, 0));
        EXPECT_EQ(p.color.a, 0.0f);
        EXPECT_EQ(p.wobble, Vec3(0, 0, 0));
        EXPECT_EQ(p.phase, 0.0f);
    }
    // A negative count is treated as zero and drops the particles of the earlier call.
    s.setUp(-2, Vec3(), 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.particles.empty());
}

TEST(ParticleImage, RefusedImagesLeaveTheSystemEmpty) {
    const std::string rgb = writeTga("rgb24.tga", 2, 2, 24, std::vector<Rgba>(4, Rgba{1, 2, 3, 4}));
    const std::string garbage = writeTga("bits8.tga", 1, 1, 8, {});
    // A missing file, a 24-bit image and an 8-bit one must each give a non-zero result, whose
    // exact value is left open, and leave no particles behind.
    for (const std::string& path : {std::string("no/such/file.tga"), rgb, garbage}) {
        ParticleImage p;
        EXPECT_NE(p.buildFromImage(path.c_str(), 5), 0) << path;
        EXPECT_EQ(p.count, 0);
        EXPECT_TRUE(p.particles.empty());
    }
}

TEST(ParticleImage, PixelsBecomeAGridAtDepth20WithLopsidedJitter) {
    // Red holds the column and green the row, so mixed-up channels, rows or columns would be
    // noticed. The largest byte is 9 * 25 = 225, which still fits.
    std::vector<Rgba> pixels;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            pixels.push_back(Rgba{uint8_t(c * 20), uint8_t(r * 20), 7, uint8_t(c * 25)});
    const std::string path = writeTga("grid32.tga", 10, 10, 32, pixels);
    // A fixed seed makes the statistical checks at the end repeatable.
    seedRandom(1);
    ParticleImage p;
    ASSERT_EQ(p.buildFromImage(path.c_str(), 9), 0);
    EXPECT_EQ(p.count, 100);
    EXPECT_EQ(p.capacity, 100);
    EXPECT_EQ(p.texture, 9u);
    EXPECT_EQ(p.imageWidth, 10);
    EXPECT_EQ(p.imageHeight, 10);
    EXPECT_EQ(p.extent, Vec3(10, 10, 0));
    EXPECT_EQ(p.halfSize, Vec3(0.2f, 0.2f, 0.2f));

    double jitterSum = 0;
    float jitterMin = 1, jitterMax = -1;
    for (int m = 0; m < 100; ++m) {
        const Particle& q = p.particles[size_t(m)];
        const int c = m % 10, r = m / 10;
        // Removing the grid position leaves the jitter. The grid spans 10 units from -5 whatever
        // the image size, so ten pixels lie 1 apart and column 3 sits at -2.
        const float j[3] = {q.position.x - float(c - 5), q.position.y - float(r - 5), q.position.z - 20};
        for (float v : j) {
            EXPECT_GE(v, -0.25f);
            // The highest draw modulo 100 is 99, giving 99 / 150 * 0.5 - 0.25 = 0.08, so the range
            // is not symmetric about zero.
            EXPECT_LE(v, 0.0801f);
            jitterSum += v;
            jitterMin = std::min(jitterMin, v);
            jitterMax = std::max(jitterMax, v);
        }
        EXPECT_FLOAT_EQ(q.color.r, float(c * 20) / 255);
        EXPECT_FLOAT_EQ(q.color.g, float(r * 20) / 255);
        EXPECT_FLOAT_EQ(q.color.b, 7.0f / 255);
        EXPECT_FLOAT_EQ(q.color.a, float(c * 25) / 255);
        for (float v : {q.wobble.x, q.wobble.y, q.wobble.z}) {
            EXPECT_GE(v, -0.05f);
            EXPECT_LE(v, 0.0491f);
        }
        EXPECT_GE(q.phase, 0.0f);
        EXPECT_LE(q.phase, 1.5708f);
    }
    // Leaning negative: the mean of 300 draws sits near -0.085.
    EXPECT_NEAR(jitterSum / 300, -0.085, 0.025);
    EXPECT_LT(jitterMin, -0.2f);
    EXPECT_GT(jitterMax, 0.03f);
}

// Per pixel: jitter x, y, z; three wobble draws, the first for z; the phase.
TEST(ParticleImage, DrawsTheRandomNumbersInOrder) {
    const std::string path = writeTga("pair32.tga", 2, 1, 32, {Rgba{0, 0, 0, 255}, Rgba{0, 0, 0, 255}});
    // Two pixels take seven draws each. The comparison holds only if buildFromImage draws this
    // same sequence from its start, so nothing may use the generator in between.
    const std::vector<int32_t> v = randomSequence(77, 14);
    ParticleImage p;
    ASSERT_EQ(p.buildFromImage(path.c_str(), 0), 0);
    // A draw of 250 leaves 50, and 50 / 150 * 0.5 - 0.25 is about -0.083.
    auto jitter = [](int32_t x) { return float(x % 100) / 150.0f * 0.5f - 0.25f; };
    for (int m = 0; m < 2; ++m) {
        const int32_t* d = &v[size_t(m) * 7];
        const Particle& q = p.particles[size_t(m)];
        // Two columns across 10 units lie 5 apart, at -5 and 0; the single row sits at -5.
        EXPECT_FLOAT_EQ(q.position.x, float(m) * 5 - 5 + jitter(d[0]));
        EXPECT_FLOAT_EQ(q.position.y, -5 + jitter(d[1]));
        EXPECT_FLOAT_EQ(q.position.z, 20 + jitter(d[2]));
        EXPECT_FLOAT_EQ(q.wobble.z, float(d[3] % 100) / 1000 - 0.05f);
        EXPECT_FLOAT_EQ(q.wobble.y, float(d[4] % 100) / 1000 - 0.05f);
        EXPECT_FLOAT_EQ(q.wobble.x, float(d[5] % 100) / 1000 - 0.05f);
        EXPECT_NEAR(q.phase, float(d[6]) / 32767 * 1.570796f, 1e-6f);
    }
}

// Summed sines: the sprite swings along its wobble vector with a period of
// about 63 steps, reaching about ten times the vector's length.
TEST(ParticleImage, WobbleSwingsWithAPeriodOfAbout63Steps) {
    ParticleImage p;
    p.setUp(1, Vec3(), 0);
    p.particles[0].wobble = Vec3(0.1f, 0, 0);
    p.particles[0].color = Color4(1, 1, 1, 1);
    // The phase belongs to the class, so without this the result would depend on which tests ran
    // before.
    ParticleImage::wobblePhase = 0;
    float farthest = 0;
    // One step moves the phase by 0.1, and 63 steps by 6.3, just over a full turn, so the sprite
    // should be back near its start.
    for (int i = 1; i <= 63; ++i) {
        p.step();
        if (i == 1) {
            EXPECT_GT(p.particles[0].position.x, 0.0f);
        }
        farthest = std::max(farthest, p.particles[0].position.x);
    }
    EXPECT_NEAR(farthest, 1.0f, 0.05f);
    EXPECT_NEAR(p.particles[0].position.x, 0.0f, 0.02f);
    EXPECT_EQ(p.particles[0].position.y, 0.0f);
    EXPECT_EQ(p.particles[0].position.z, 0.0f);
}

TEST(ParticleImage, EveryImageAdvancesTheSharedPhase) {
    ParticleImage a, b;
    ParticleImage::wobblePhase = 0;
    a.step();
    b.step();
    // Both steps add 0.1 to one common phase. Two images stepped per frame therefore swing twice
    // as fast as one.
    EXPECT_FLOAT_EQ(ParticleImage::wobblePhase, 0.2f);
}

// ---- Exploding text -----------------------------------------------------------------

TEST(ExplodingText, DefaultsReachTheFontOnlyAtReset) {
    ExplodingText e;
    EXPECT_FALSE(e.active);
    EXPECT_EQ(e.origin, Vec3(30, 80, 0));
    EXPECT_EQ(e.horizontalAlign, 1);
    e.fontTexture = 12;
    // setText also resets, which is how the texture and the default sizes reach the font here.
    e.setText("HELLO");
    EXPECT_EQ(e.letterCount, 5);
    EXPECT_EQ(e.font.texture, 12u);
    EXPECT_FLOAT_EQ(e.font.glyphWidth, 5);
    EXPECT_FLOAT_EQ(e.font.glyphHeight, 5);
    EXPECT_FLOAT_EQ(e.font.spacing, 3);
    EXPECT_FLOAT_EQ(e.font.lineSpacing, 2);
    EXPECT_EQ(e.font.alignX, 1);
    EXPECT_EQ(e.font.alignY, 0);
    EXPECT_EQ(e.letterStep, Vec3(3, 0, 0));

    e.cellWidth = 9;
    e.letterSpacing = 4;
    // Changing a field after the text is set leaves the font as it was until reset copies it over.
    EXPECT_FLOAT_EQ(e.font.glyphWidth, 5);
    e.reset();
    EXPECT_FLOAT_EQ(e.font.glyphWidth, 9);
    EXPECT_EQ(e.letterStep, Vec3(4, 0, 0));

    e.setText("AB");
    EXPECT_EQ(e.offsets.size(), 2u);
    EXPECT_EQ(e.fades.size(), 2u);
    e.setText(nullptr);
    EXPECT_EQ(e.letterCount, 0);
    // Stepping with no letters must do nothing.
    e.step();
}

// Angles 62838 / n * i; fades drawn red, green, blue, alpha per letter.
TEST(ExplodingText, ResetScattersLettersAndDrawsFadesInOrder) {
    // Three letters take four draws each, and setText must be the next user of the generator.
    const std::vector<int32_t> v = randomSequence(5, 12);
    ExplodingText e;
    e.setText("XYZ");
    for (int i = 0; i < 3; ++i) {
        const float a = 62838.0f / 3 * float(i);
        EXPECT_FLOAT_EQ(e.offsets[size_t(i)].x, fastCos(a) / 1000);
        EXPECT_FLOAT_EQ(e.offsets[size_t(i)].y, fastSin(a) / 1000);
        EXPECT_EQ(e.offsets[size_t(i)].z, 0.0f);
        const Color4& f = e.fades[size_t(i)];
        // Reads the four fades as an array, which relies on Color4 holding r, g, b, a as
        // consecutive floats.
        const float* d = &f.r;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(d[k], float(v[size_t(i * 4 + k)] % 100 + 50) / 10000);
        EXPECT_EQ(e.colors[size_t(i)].a, 1.0f);
    }
}

// Fades lie between 50 / 10000 = 0.005 and 149 / 10000 = 0.0149 per step, so an alpha of 1 is used
// up after 200 steps at the slowest and about 67 at the fastest. The threshold of 1e-5 absorbs the
// rounding of up to 200 subtractions. After 300 steps the slowest letter stands at 1 - 1.5 = -0.5.
// A letter that never gets there keeps -1 and fails the lower bound.
TEST(ExplodingText, AlphaReachesZeroWithin67To200StepsAndKeepsFalling) {
    ExplodingText e;
    e.setText("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
    std::vector<int> zeroAt(size_t(e.letterCount), -1);
    for (int step = 1; step <= 300; ++step) {
        e.step();
        for (int i = 0; i < e.letterCount; ++i)
            if (zeroAt[size_t(i)] < 0 && e.colors[size_t(i)].a <= 1e-5f) zeroAt[size_t(i)] = step;
    }
    for (int i = 0; i < e.letterCount; ++i) {
        EXPECT_GE(zeroAt[size_t(i)], 67) << i;
        EXPECT_LE(zeroAt[size_t(i)], 200) << i;
        EXPECT_LE(e.colors[size_t(i)].a, -0.49f); // unclamped
        EXPECT_LT(e.colors[size_t(i)].r, 0.0f);
    }
}

TEST(ExplodingText, SingleLetterMovesRight) {
    ExplodingText e;
    e.setText("A");
    for (int i = 0; i < 10; ++i)
        e.step();
    // The only letter has angle 0, so it starts at (0.001, 0, 0) and moves 0.03 along that
    // direction per step: 0.001 + 10 * 0.03 = 0.301.
    EXPECT_NEAR(e.offsets[0].x, 0.301f, 1e-5f);
    EXPECT_EQ(e.offsets[0].y, 0.0f);
}

TEST(ExplodingText, ZeroOffsetStaysHomeWhileOthersMoveOut) {
    ExplodingText e;
    e.setText("BURST");
    // A zero offset has no direction to move in. Scaling it to length 1 would divide by zero, so
    // the letter has to stay put.
    e.offsets[2] = Vec3(0, 0, 0);
    for (int i = 0; i < 100; ++i)
        e.step();
    EXPECT_EQ(e.offsets[2], Vec3(0, 0, 0));
    EXPECT_NEAR(length(e.offsets[0]), 3.001f, 1e-3f);
    EXPECT_NEAR(length(e.offsets[4]), 3.001f, 1e-3f);
}

TEST(ExplodingText, TwentyLettersSlideLeftAndSpreadPerStep) {
    ExplodingText e;
    e.setText("ABCDEFGHIJKLMNOPQRST");
    for (int step = 1; step <= 10; ++step) {
        e.step();
        // Widening twenty letter steps by 0.02 each makes the row 0.4 longer per step, and the
        // origin moves left by half of that. After ten steps it is at 28 with a letter step of
        // 3.2.
        EXPECT_NEAR(e.origin.x, 30 - 0.2f * float(step), 1e-4f);
        EXPECT_NEAR(e.letterStep.x, 3 + 0.02f * float(step), 1e-4f);
    }
}
