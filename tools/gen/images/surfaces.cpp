// Tiling surfaces: the tunnel's circuit board (A149.bmp) and the water's
// caustics (water.bmp). Both wrap seamlessly in x and y: every shape is
// drawn with wrapped pixel addressing and every noise tiles with the picture.
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

// ---- circuit board -------------------------------------------------------------

constexpr int kBoard = 256; // pixels
constexpr int kPitch = 8;   // pixels between routing nodes
// 256 / 8 gives 32 nodes a side. The pitch has to divide the board exactly, or node indices and
// pixels would wrap at different places and traces would break at the seam.
constexpr int kNodes = kBoard / kPitch;

struct Segment {
    V2 a, b; // pixel coordinates, not wrapped: a segment may cross the seam
};

// Measured in routing nodes, not pixels; the painted package reaches 5 pixels past its outermost
// node centres.
struct Chip {
    int nodeX, nodeY; // top-left node
    int nodesW, nodesH;
};

// Minimum of a distance over wrapped pixels within reach of a segment.
void stampSegment(Mask& dist, const Segment& s, float reach) {
    // The box is deliberately left unwrapped, so the distance is measured to the segment where it
    // really lies and only the write is wrapped. A segment ending at x = 255 thus also marks the
    // first columns. Pixels outside the box keep their old value.
    int x0 = int(std::floor(std::min(s.a.x, s.b.x) - reach)), x1 = int(std::ceil(std::max(s.a.x, s.b.x) + reach));
    int y0 = int(std::floor(std::min(s.a.y, s.b.y) - reach)), y1 = int(std::ceil(std::max(s.a.y, s.b.y) + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float d = sdSegment(V2(x + 0.5f, y + 0.5f), s.a, s.b);
            float& dst = dist.at(wrapi(x, dist.width), wrapi(y, dist.height));
            dst = std::min(dst, d);
        }
}

// Node (0, 0) sits at (4, 4). Indices are not wrapped here: node 32 gives x = 260, so a step over
// the seam stays one pitch long instead of spanning the board.
V2 nodeCentre(int i, int j) { return V2(i * kPitch + kPitch * 0.5f, j * kPitch + kPitch * 0.5f); }

Image circuitBoard() {
    // All draws come from this one sequence, so adding or removing a draw changes every trace
    // routed after it.
    Rng rng(149);
    std::vector<uint8_t> used(kNodes * kNodes, 0);
    auto occupied = [&](int i, int j) -> uint8_t& { return used[wrapi(j, kNodes) * kNodes + wrapi(i, kNodes)]; };

    // Chips first; their pins seed the traces.
    std::vector<Chip> chips;
    const Chip layout[] = {{3, 4, 6, 3}, {18, 10, 4, 6}, {6, 20, 8, 4}, {24, 25, 5, 3}};
    std::vector<std::pair<std::pair<int, int>, int>> starts; // node, first direction
    for (const Chip& c : layout) {
        chips.push_back(c);
        // Reserves the chip plus one node all round, which keeps traces from running under the
        // package or its legs.
        for (int j = -1; j <= c.nodesH; ++j)
            for (int i = -1; i <= c.nodesW; ++i) occupied(c.nodeX + i, c.nodeY + j) = 1;
        bool wide = c.nodesW >= c.nodesH;
        int pins = wide ? c.nodesW : c.nodesH;
        for (int k = 0; k < pins; ++k) {
            if (wide) {
                // Two nodes above the top row is the first row outside the reserved margin. For
                // the chip at (3, 4), 6 by 3 nodes, rows 3 to 7 are reserved and the pins start in
                // rows 2 and 8.
                starts.push_back({{c.nodeX + k, c.nodeY - 2}, 2}); // up
                starts.push_back({{c.nodeX + k, c.nodeY + c.nodesH + 1}, 6}); // down
            } else {
                starts.push_back({{c.nodeX - 2, c.nodeY + k}, 4}); // left
                starts.push_back({{c.nodeX + c.nodesW + 1, c.nodeY + k}, 0}); // right
            }
        }
    }
    // Directions, counter-clockwise from +x in steps of 45 degrees; +y is down.
    const int dirX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    const int dirY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    std::vector<Segment> traces;
    std::vector<V2> pads;
    // Walks from a node until the steps run out or the way is blocked, claiming each node it
    // enters so that later walks steer clear. A start that is already taken adds nothing.
    auto route = [&](int i, int j, int dir, int steps) {
        if (occupied(i, j)) return;
        occupied(i, j) = 1;
        V2 start = nodeCentre(i, j), cur = start;
        int made = 0;
        for (int s = 0; s < steps; ++s) {
            // Adding 7 modulo 8 turns back by one, so a bend is always 45 degrees. The first two
            // steps run straight and draw no random number.
            if (s > 1 && rng.unit() < 0.22f) dir = (dir + (rng.unit() < 0.5f ? 1 : 7)) & 7;
            int ni = i + dirX[dir], nj = j + dirY[dir];
            if (occupied(ni, nj)) break;
            // A diagonal step must not cut through another diagonal.
            if ((dir & 1) && occupied(i + dirX[dir], j) && occupied(i, j + dirY[dir])) break;
            occupied(ni, nj) = 1;
            V2 next = cur + V2(float(dirX[dir] * kPitch), float(dirY[dir] * kPitch));
            traces.push_back({cur, next});
            cur = next;
            i = ni;
            j = nj;
            ++made;
        }
        // The far end gets a pad after any step, the near end only after three or more, so short
        // stubs carry a single pad.
        if (made > 0) pads.push_back(cur);
        if (made > 2) pads.push_back(start);
    };
    for (auto& s : starts) {
        // Pins start with a short lead out of the chip.
        V2 pin = nodeCentre(s.first.first, s.first.second) -
                 V2(float(dirX[s.second] * kPitch), float(dirY[s.second] * kPitch));
        traces.push_back({pin, nodeCentre(s.first.first, s.first.second)});
        // An earlier trace may have claimed this node; without clearing it, route would return at
        // once and leave the pin with only its lead.
        occupied(s.first.first, s.first.second) = 0;
        route(s.first.first, s.first.second, s.second, 4 + rng.below(10));
    }
    for (int t = 0; t < 140; ++t) route(rng.below(kNodes), rng.below(kNodes), rng.below(8), 3 + rng.below(12));

    Mask traceDist(kBoard, kBoard, 1e6f), padDist(kBoard, kBoard, 1e6f);
    // At 10 pixels the glow is down to 0.45 * exp(-10 / 3), about 0.016, so cutting it off there
    // leaves no visible edge. Untouched pixels hold 1e6 and get neither glow nor line.
    for (const Segment& s : traces) stampSegment(traceDist, s, 10.0f);
    for (const V2& p : pads) stampSegment(padDist, {p, p}, 6.0f);

    Image img(kBoard, kBoard);
    for (int y = 0; y < kBoard; ++y)
        for (int x = 0; x < kBoard; ++x) {
            V2 p(x + 0.5f, y + 0.5f);
            // The period of 8 equals the noise cells across the board (256 / 32), which makes the
            // mottling tile; change the divisor and the period together.
            float n = fbm(p.x / 32.0f, p.y / 32.0f, kBoard / 32, 4, 150u);
            V3 c = mix(rgb(0x04101a), rgb(0x0c2232), 0.5f + 0.5f * n);
            // Faint routing grid.
            float gx = wrapf(p.x, float(kPitch)), gy = wrapf(p.y, float(kPitch));
            c = c + rgb(0x0e3040) * (0.35f * (std::exp(-std::pow(gx - 4.0f, 2.0f)) + std::exp(-std::pow(gy - 4.0f, 2.0f))));
            float d = traceDist.at(x, y);
            c = c + rgb(0x10a0c0) * (0.45f * std::exp(-d / 3.0f)); // glow round the lines
            float line = fill(d - 1.4f, 1.0f);
            V3 lineCol = mix(rgb(0x2ac8d8), rgb(0xd0fff8), fill(d - 0.4f, 1.0f));
            c = mix(c, lineCol, line);
            float pd = padDist.at(x, y);
            // The ring covers distances 1.0 to 3.4 from the pad centre, and the dark hole painted
            // after it fills the middle.
            float ring = fill(std::fabs(pd - 2.2f) - 1.2f, 1.0f);
            c = mix(c, rgb(0xf0c060) * (0.8f + 0.4f * clamp01((2.0f - pd) / 2.0f)), ring);
            c = mix(c, rgb(0x020608), fill(pd - 0.9f, 1.0f));
            img.set(x, y, c);
        }
    // Chip packages with silver legs.
    for (const Chip& chip : chips) {
        V2 lo = nodeCentre(chip.nodeX, chip.nodeY) - V2(5, 5);
        V2 hi = nodeCentre(chip.nodeX + chip.nodesW - 1, chip.nodeY + chip.nodesH - 1) + V2(5, 5);
        V2 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        bool wide = chip.nodesW >= chip.nodesH;
        // Legs stick out 6 pixels beyond the body, so a margin of 8 holds them and their soft
        // edges.
        for (int y = int(lo.y) - 8; y < int(hi.y) + 8; ++y)
            for (int x = int(lo.x) - 8; x < int(hi.x) + 8; ++x) {
                V2 p(x + 0.5f, y + 0.5f);
                Rgba& px = img.at(wrapi(x, kBoard), wrapi(y, kBoard));
                V3 c(px.r, px.g, px.b);
                // Legs: one per node along the long sides.
                V2 q = p - centre;
                float along = wide ? q.x : q.y, across = wide ? q.y : q.x;
                float halfAlong = wide ? half.x : half.y, halfAcross = wide ? half.y : half.x;
                // Offset from the nearest node along the side, from -4 to 4. The first node lies 5
                // pixels in from the end, so 13 pixels in, at the second node, gives 13 - 5 + 4 =
                // 12, wrapped to 4, less 4 = 0.
                float slot = wrapf(along + halfAlong - 5.0f + 4.0f, float(kPitch)) - 4.0f;
                float leg = sdBox(V2(slot, std::fabs(across) - halfAcross - 3.0f), {1.6f, 3.0f});
                // The slot pattern repeats without end, so legs past the package's ends are pushed
                // out of range.
                if (std::fabs(along) > halfAlong - 2.0f) leg = 1e3f;
                c = mix(c, rgb(0xb8c4cc) * (0.8f + 0.3f * (slot < 0 ? 1.0f : 0.6f)), fill(leg, 1.0f));
                float body = sdRoundBox(q, half, 2.0f);
                float cover = fill(body, 1.0f);
                if (cover > 0.0f) {
                    // A bevel confined to the outer rim: positive towards the upper left, where it
                    // brightens, and negative towards the lower right, where it darkens.
                    float top = smoothstep(-2.5f, -0.5f, body) * clampf(-(q.x / half.x + q.y / half.y), -1.0f, 1.0f);
                    V3 bc = rgb(0x14161e) * (1.0f + 0.15f * perlin(p.x / 3.0f, p.y / 3.0f, 512, 160u));
                    bc = bc + rgb(0x5a6070) * std::max(0.0f, top) * 0.6f;
                    bc = bc * (1.0f + std::min(0.0f, top) * 0.5f);
                    // Notch dot in the corner.
                    float dot = fill(length(p - (lo + V2(5, 5))) - 1.8f, 1.0f);
                    bc = mix(bc, rgb(0x40485a), dot);
                    c = mix(c, bc, cover);
                }
                px = {c.x, c.y, c.z, 1.0f};
            }
    }
    return img;
}

// ---- caustics --------------------------------------------------------------------

// Bright ridges where cellular cells meet, in two warped layers.
Image caustics() {
    const int size = 256;
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float wx = 0.35f * perlin(u * 4.0f, v * 4.0f, 4, 210u), wy = 0.35f * perlin(u * 4.0f + 7.0f, v * 4.0f, 4, 211u);
            float light = 0.0f;
            const int periods[2] = {5, 9};
            for (int l = 0; l < 2; ++l) {
                int per = periods[l];
                // The warp works out as 2 * wx cells in either layer, so the finer layer is bent
                // less in pixels. Whole-number periods keep both layers seamless.
                Cellular c = cellular((u + wx * 0.5f / per * 4.0f) * per, (v + wy * 0.5f / per * 4.0f) * per, per,
                                      220u + uint32_t(l));
                // The two nearest distances are equal on a cell border, giving a ridge of 1 that
                // fades to 0 once they differ by 0.22.
                float ridge = 1.0f - smoothstep(0.0f, 0.22f, c.f2 - c.f1);
                light += std::pow(ridge, 2.5f) * (l == 0 ? 0.9f : 0.55f);
            }
            // Soft and bright: the part's lighting of the rippling surface
            // must show through the picture.
            float depth = 0.5f + 0.5f * fbm(u * 3.0f, v * 3.0f, 3, 4, 230u);
            V3 c = mix(rgb(0x5a8cc0), rgb(0x78b4d8), depth);
            c = c + rgb(0xc0f0ff) * (0.22f * clamp01(light));
            img.set(x, y, c);
        }
    return img;
}

} // namespace

void generateSurfaces(Output& out) {
    emit(out, "A149.bmp", FileFormat::Bmp24, circuitBoard());
    emit(out, "water.bmp", FileFormat::Bmp24, caustics());
}

} // namespace gen
