/*
 * Draws a set of overlay pictures in software and writes them, with the font's files, into a data
 * folder. Shapes are yes-or-no functions of a point; a Canvas samples them for coverage and blends
 * colour over what is already there, so the order of the fills is the order of the layers. Text is
 * set from the font's atlas, which atlasOf first turns into cells and coverage from 0 to 1. A
 * Writer stores each picture under the digest of the path the engine asks for, and remembers a
 * failure while the remaining files are still tried.
 */
#include "tools/mivoOverlayPictures.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "platform/mivoWholeFileWriter.h"
#include "tools/mivoCachePictures.h"
#include "tools/mivoToolDds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Colour = std::array<float, 4>;

// A glyph's rectangle in atlas pixels from the top left. Its width is also how far the pen moves
// on.
struct Cell
{
    int x, y, w, h;
};

// The atlas as coverage, top row first, and the cells of its glyphs.
struct Atlas
{
    int width = 0;
    int height = 0;
    std::vector<float> coverage;
    std::map<char, Cell> cells;

    float at(int x, int y) const
    {
        // Beyond the edges the atlas counts as empty. Inside them the index relies on coverage
        // holding width x height values.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0.0f;
        return coverage[size_t(y) * width + x];
    }
};

// A picture drawn top row first; stored bottom row first.
class Canvas
{
public:
    // The texels start as zeros, transparent black, so whatever is not painted stays see-through.
    Canvas(int width, int height) : m_width(width), m_height(height), m_texels(size_t(width) * height) {}

    // Blends the colour over every texel by the share of its 4 x 4 samples
    // inside the shape (x right, y down, in texels).
    void fill(const std::function<bool(float, float)>& inside, const Colour& colour)
    {
        // Every texel of the canvas is visited, however small the shape, with 16 calls of `inside`
        // for each.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                int hits = 0;
                // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the texel both ways. A box
                // ending at x = 10.5 takes two of the four columns of texel 10: 8 hits, a share of
                // 0.5.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
                blend(x, y, colour, float(hits) / 16.0f);
            }
    }

    // Lays the colour over one texel, with colours kept unmultiplied by alpha. Texels off the
    // canvas are dropped, so shapes and text may overhang its edges.
    void blend(int x, int y, const Colour& colour, float share)
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || share <= 0.0f)
            return;
        Colour& texel = m_texels[size_t(y) * m_width + x];
        const float a = colour[3] * share;
        // The two weights, a and the old alpha times (1 - a), add up to the new alpha, and
        // dividing by it gives a plain colour again. White at half share over an empty texel has a
        // = out = 0.5 and stays (0.5 + 0) / 0.5 = 1, not grey. The test for 0 below avoids 0 / 0
        // when both alphas are 0.
        const float out = a + texel[3] * (1.0f - a);
        for (int c = 0; c < 3; ++c)
            texel[c] = out > 0.0f ? (colour[c] * a + texel[c] * texel[3] * (1.0f - a)) / out : 0.0f;
        // Set last, because the loop above still needs the old alpha for each channel.
        texel[3] = out;
    }

    // The text centred on (cx, cy), `size` texels high, from the atlas.
    void text(const Atlas& atlas, const std::string& text, float cx, float cy, float size, const Colour& colour)
    {
        // A first pass measures the line in atlas pixels, so that the second can start at the left
        // end of the centred text.
        float total = 0.0f;
        int lineHeight = 1;
        for (char c : text)
        {
            const auto cell = atlas.cells.find(c);
            // The cell of '0' stands in for the width of characters without a cell, such as the
            // space, and gives the line height, as all cells are equally high. An atlas without
            // '0' falls back to 1 x 1.
            const Cell zero = atlas.cells.count('0') ? atlas.cells.at('0') : Cell{0, 0, 1, 1};
            total += float(cell == atlas.cells.end() ? zero.w : cell->second.w);
            lineHeight = zero.h;
        }
        // Canvas texels per atlas pixel: a size of 40 with cells 80 high gives 0.5. An empty text
        // keeps the line height of 1, so nothing is divided by 0.
        const float scale = size / float(lineHeight);
        float pen = cx - total * scale / 2.0f;
        const float top = cy - size / 2.0f;
        for (char c : text)
        {
            const auto found = atlas.cells.find(c);
            if (found == atlas.cells.end())
            {
                // The same advance as in the measuring pass; a different one would push the text
                // off its centre.
                pen += float(atlas.cells.count('0') ? atlas.cells.at('0').w : 1) * scale;
                continue;
            }
            const Cell& cell = found->second;
            // The ranges are a little generous, since the pen and the top can fall between texels.
            // The test on u and v drops the surplus, and blend drops what lies off the canvas.
            for (int y = int(top); y <= int(top + size) + 1; ++y)
                for (int x = int(pen); x <= int(pen + float(cell.w) * scale) + 1; ++x)
                {
                    // Bilinear coverage at the texel's centre.
                    const float u = (float(x) + 0.5f - pen) / scale - 0.5f;
                    const float v = (float(y) + 0.5f - top) / scale - 0.5f;
                    // In u and v the whole numbers are pixel centres, so the cell's area runs from
                    // -0.5 to its width or height less 0.5.
                    if (u < -0.5f || v < -0.5f || u > float(cell.w) - 0.5f || v > float(cell.h) - 0.5f)
                        continue;
                    const int u0 = int(std::floor(u));
                    const int v0 = int(std::floor(v));
                    const float fu = u - float(u0);
                    const float fv = v - float(v0);
                    const auto sample = [&](int du, int dv)
                    {
                        // Kept within the glyph's own cell: in the outer half pixel the edge value
                        // is repeated and no texel beyond the cell is mixed in.
                        const int su = std::clamp(u0 + du, 0, cell.w - 1);
                        const int sv = std::clamp(v0 + dv, 0, cell.h - 1);
                        return atlas.at(cell.x + su, cell.y + sv);
                    };
                    // Weighted by nearness: with fu = 0.25 the left pixel counts 0.75 and the
                    // right one 0.25, and fv does the same for the rows.
                    const float value = (sample(0, 0) * (1 - fu) + sample(1, 0) * fu) * (1 - fv) +
                                        (sample(0, 1) * (1 - fu) + sample(1, 1) * fu) * fv;
                    blend(x, y, colour, value);
                }
            // The pen keeps its fraction. Rounding it for each glyph would make the drawn line
            // differ from the measured width.
            pen += float(cell.w) * scale;
        }
    }

    bool write(const fs::path& path) const
    {
        std::vector<uint8_t> rgba(m_texels.size() * 4);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                const Colour& texel = m_texels[size_t(y) * m_width + x];
                // Turns the picture over: in one 64 rows high, row 0, the top, goes to row 63 of
                // the bytes.
                uint8_t* out = &rgba[(size_t(m_height - 1 - y) * m_width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t(std::lround(std::clamp(texel[c], 0.0f, 1.0f) * 255.0f));
            }
        return mivoToolDds::write(path.string(), rgba, m_width, m_height);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<Colour> m_texels;
};

// Shapes, in texels of a canvas.
std::function<bool(float, float)> roundedBox(float x0, float y0, float x1, float y1, float radius)
{
    // Captured by value, as the function returned outlives the arguments.
    return [=](float x, float y)
    {
        // How far the point lies beyond the straight part of the sides, 0 between them; the radius
        // should be at most half the shorter side. For the box (4, 6) to (508, 58) with radius 20,
        // the point (6, 8) has dx = dy = 18, and 648 > 400 puts it outside the corner. At (6, 32)
        // dy is 0, and 324 keeps it inside.
        const float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
        const float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= radius * radius;
    };
}

// Both edges belong to the shape. With an inner radius of 0 it is a full disc.
std::function<bool(float, float)> ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y)
    {
        const float d = std::hypot(x - cx, y - cy);
        return d <= outer && d >= inner;
    };
}

// A convex or star-shaped polygon by the even-odd rule.
std::function<bool(float, float)> polygon(std::vector<std::array<float, 2>> points)
{
    return [points](float x, float y)
    {
        // Counts the edges crossed by a line going right from the point: an odd number means
        // inside.
        bool inside = false;
        // j trails i and starts at the last point, which closes the outline. Without points the
        // loop does not run.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        {
            const auto& a = points[i];
            const auto& b = points[j];
            // Comparing both ends with the same strict test counts a corner shared by two edges
            // once. It also rules out level edges before the division, whose divisor would be 0.
            if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
                inside = !inside;
        }
        return inside;
    };
}

// The corners of a regular polygon, clockwise on the picture from the top one, turned by `turn`
// radians. An inner radius above 0 puts a second corner between each two, which makes a star: five
// corners give ten points, 36 degrees apart, by turns at `radius` and `inner`.
std::vector<std::array<float, 2>> regular(float cx, float cy, float radius, int corners, float turn, float inner = 0)
{
    std::vector<std::array<float, 2>> points;
    const int count = inner > 0 ? corners * 2 : corners;
    for (int i = 0; i < count; ++i)
    {
        const float r = inner > 0 && i % 2 ? inner : radius;
        const float angle = turn + 6.2831853f * float(i) / float(count);
        points.push_back({cx + r * std::sin(angle), cy - r * std::cos(angle)});
    }
    return points;
}

const Colour kWhite = {1, 1, 1, 1};

// The atlas's cells and coverage, as the canvases set text in them.
Atlas atlasOf(const mivoFontAtlas& font)
{
    Atlas atlas;
    atlas.width = font.width;
    atlas.height = font.height;
    std::istringstream description(font.description);
    int count = 0;
    // The description's sizes replace the font's, so they must agree with the coverage, which at()
    // indexes by them. An empty description leaves the font's sizes and a count of 0, hence no
    // cells.
    description >> atlas.width >> atlas.height >> count;
    // Stops early when a read fails, whatever the count promised. A character listed twice keeps
    // its later cell.
    for (int i = 0; description && i < count; ++i)
    {
        char c = 0;
        Cell cell{};
        description >> c >> cell.x >> cell.y >> cell.w >> cell.h;
        atlas.cells[c] = cell;
    }
    // Scaled to 0 to 1, the range blend takes as a share.
    atlas.coverage.resize(font.coverage.size());
    for (size_t i = 0; i < font.coverage.size(); ++i)
        atlas.coverage[i] = float(font.coverage[i]) / 255.0f;
    return atlas;
}

// Writes the files and gathers their results: one failure sets the flag for good, but later calls
// still write. The cache folder has to exist before the first put.
class Writer
{
public:
    explicit Writer(fs::path cache) : m_cache(std::move(cache)) {}

    // The picture under the name the engine asks for `path` by.
    void put(const std::string& path, const Canvas& canvas)
    {
        // The name is the digest of the path exactly as given, with no extension added, so a
        // changed letter or slash gives a file the engine does not look for.
        if (!canvas.write(m_cache / md5DigestOfString(path).toHexString()))
            m_failed = true;
    }
    // The texels, bottom row first, under the name the engine asks for `path` by.
    void put(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
    {
        if (!mivoToolDds::write((m_cache / md5DigestOfString(path).toHexString()).string(), rgba, width, height))
            m_failed = true;
    }
    // A whole file, or the earlier file left as it was (the cause logged).
    void write(const fs::path& to, const std::string& bytes)
    {
        if (!mivoWriteWholeFile(to.string(), bytes.data(), bytes.size(), "cannot write "))
            m_failed = true;
    }
    bool failed() const { return m_failed; }

private:
    fs::path m_cache;
    bool m_failed = false;
};

// A menu entry: the label in white on a dark, soft-edged panel.
Canvas menuEntry(const Atlas& atlas, const std::string& label)
{
    // The label is centred on the canvas and not fitted to it: one too long at this size would
    // lose its ends at the edges.
    Canvas canvas(512, 64);
    canvas.fill(roundedBox(4, 6, 508, 58, 20), {0.02f, 0.05f, 0.1f, 0.6f});
    canvas.text(atlas, label, 256, 32, 40, kWhite);
    return canvas;
}

// A bar picture: one colour, opaque.
Canvas bar(const Colour& colour)
{
    Canvas canvas(256, 16);
    canvas.fill([](float, float) { return true; }, colour);
    return canvas;
}

// A section icon: a shape in the section's colour on a dark disc.
Canvas sectionIcon(int k, const Colour& colour)
{
    // Draws section k, from 1 to 5. The dark disc goes down first, then a rim 3 texels wide and
    // the shape, both in the section's colour.
    Canvas canvas(64, 64);
    canvas.fill(ring(32, 32, 30, 0), {0.05f, 0.05f, 0.08f, 0.85f});
    canvas.fill(ring(32, 32, 30, 27), colour);
    // The third and fourth shapes are the same square: an eighth of a turn (0.7853982) sets its
    // sides level, and without it the square stands on a corner.
    const std::vector<std::function<bool(float, float)>> shapes = {
        ring(32, 32, 14, 0),
        polygon(regular(32, 34, 17, 3, 0)),
        polygon(regular(32, 32, 17, 4, 0.7853982f)),
        polygon(regular(32, 32, 17, 4, 0)),
        polygon(regular(32, 32, 18, 5, 0, 8)),
    };
    // Sections count from 1 and the list from 0; a k outside 1 to 5 would index beyond the list.
    canvas.fill(shapes[size_t(k - 1)], colour);
    return canvas;
}

// A pad hint: the label on a rounded plate with a light rim.
Canvas hintPlate(const Atlas& atlas, int width, int height, const std::string& label)
{
    Canvas canvas(width, height);
    const float w = float(width);
    const float h = float(height);
    canvas.fill(roundedBox(2, 2, w - 2, h - 2, h / 3), {0.85f, 0.9f, 1.0f, 0.9f});
    // The inner plate is 3 texels smaller on each side and its radius 3 less, so the corners of
    // both share their centres and the rim is equally wide all round.
    canvas.fill(roundedBox(5, 5, w - 5, h - 5, h / 3 - 3), {0.1f, 0.12f, 0.18f, 0.9f});
    canvas.text(atlas, label, w / 2, h / 2, h * 0.42f, kWhite);
    return canvas;
}

// A face button: its symbol on a disc, bright when lit.
Canvas faceButton(const Atlas& atlas, const std::string& name, bool on)
{
    Canvas canvas(80, 80);
    // A name other than these four, such as SELECT, gets white and, further down, the letters SEL
    // in place of a shape.
    const Colour symbol = name == "CROSS"      ? Colour{0.5f, 0.7f, 1.0f, 1}
                          : name == "CIRCLE"   ? Colour{1.0f, 0.45f, 0.45f, 1}
                          : name == "TRIANGLE" ? Colour{0.4f, 0.95f, 0.7f, 1}
                          : name == "SQUARE"   ? Colour{1.0f, 0.6f, 0.95f, 1}
                                               : kWhite;
    canvas.fill(ring(40, 40, 38, 0), on ? Colour{0.25f, 0.28f, 0.35f, 0.95f} : Colour{0.08f, 0.08f, 0.1f, 0.85f});
    canvas.fill(ring(40, 40, 38, 34), on ? kWhite : Colour{0.6f, 0.6f, 0.65f, 1});
    // Filling can add paint but not take it away, so the hollow triangle and square are filled as
    // an outer shape less an inner one, and the disc shows through the middle. The cross is two
    // diagonal bars, both centred on (40, 40).
    if (name == "CROSS")
    {
        canvas.fill(polygon({{{22, 26}, {26, 22}, {58, 54}, {54, 58}}}), symbol);
        canvas.fill(polygon({{{54, 22}, {58, 26}, {26, 58}, {22, 54}}}), symbol);
    }
    else if (name == "CIRCLE")
        canvas.fill(ring(40, 40, 18, 13), symbol);
    else if (name == "TRIANGLE")
        canvas.fill([&](float x, float y)
                    { return polygon(regular(40, 43, 21, 3, 0))(x, y) && !polygon(regular(40, 43, 14, 3, 0))(x, y); },
                    symbol);
    else if (name == "SQUARE")
        canvas.fill([](float x, float y)
                    { return roundedBox(23, 23, 57, 57, 2)(x, y) && !roundedBox(28, 28, 52, 52, 1)(x, y); },
                    symbol);
    else
        canvas.text(atlas, "SEL", 40, 40, 26, symbol);
    return canvas;
}
} // namespace

bool mivoWriteOverlayPictures(const mivoFontAtlas& font, const fs::path& data)
{
    // The pictures' folder is made before anything is written: a data folder
    // that cannot take it is said at once, and its files are left alone.
    const fs::path cache = data / "mivo" / "texturesWIN32";
    if (!mivoMakeCachePictureFolder(data / "mivo"))
        return false;
    Writer out(cache);
    out.write(data / "fonts.fdes", font.description);
    out.write(data / "fonts-LICENSE.txt", font.licence);
    // The font's texels already have the bottom row first, so they go straight to the writer and
    // not through a Canvas, which would turn them over.
    out.put("textures/fonts.jpg", font.texels(), font.width, font.height);
    const Atlas atlas = atlasOf(font);

    // The first word goes into the file's name, the second is the label drawn.
    const std::pair<const char*, const char*> entries[] = {
        {"start", "PRESS ENTER"},   {"continue", "CONTINUE"}, {"dwell", "DWELL"},   {"watch", "WATCH"},
        {"demoscene", "DEMOSCENE"}, {"credits", "CREDITS"},   {"hidden", "HIDDEN"}, {"warnings", "WARNINGS"}};
    for (const auto& [action, label] : entries)
        out.put(std::string("textures/menu/") + action + ".jpg", menuEntry(atlas, label));

    // The greetings panel, square: a dusk gradient under its title and ten
    // credit cells in two columns of five rows, each with the name of a
    // greeted group (the greetings programs find the cells at the same
    // places: columns from 0.06 and 0.53 of the width, 0.41 wide; row r from
    // 0.20 + 0.15 r of the height down, 0.12 high). Its mask rounds it off.
    constexpr int kPanel = 512;
    Canvas greetings(kPanel, kPanel);
    greetings.fill([](float, float) { return true; }, {0.05f, 0.08f, 0.16f, 1});
    // Blended texel by texel because the share changes with the row: from 0 at the top to 0.6 at
    // the bottom, where the warm colour outweighs the blue.
    for (int row = 0; row < kPanel; ++row)
        for (int x = 0; x < kPanel; ++x)
            greetings.blend(x, row, {0.9f, 0.55f, 0.25f, 1}, float(row) / float(kPanel - 1) * 0.6f);
    greetings.text(atlas, "GREETINGS", kPanel / 2.0f, 0.1f * kPanel, 40, kWhite);
    const char* const groups[10] = {"NORTHWIND", "QUAYSIDE", "LANTERN", "DRIFTWOOD", "SALTMARSH",
                                    "TIDEPOOL",  "BEACONRY", "KESTREL", "PIERLIGHT", "MOORINGS"};
    for (int cell = 0; cell < 10; ++cell)
    {
        // Even cells go left and odd ones right, two to a row. Cell 7 is in column 1 and row 3: x0
        // = 0.53 * 512 = 271.36 and y0 = 0.65 * 512 = 332.8, reaching to 481.28 and 394.24.
        const float x0 = (0.06f + 0.47f * float(cell % 2)) * kPanel;
        const float y0 = (0.20f + 0.15f * float(cell / 2)) * kPanel;
        const float x1 = x0 + 0.41f * kPanel;
        const float y1 = y0 + 0.12f * kPanel;
        greetings.fill(roundedBox(x0, y0, x1, y1, 10), {1.0f, 0.78f, 0.45f, 0.35f});
        // A tab 28 texels wide for the number, which is centred on it at x0 + 22. The group's name
        // is centred in what remains, from x0 + 40 to x1.
        greetings.fill(roundedBox(x0 + 8, y0 + 10, x0 + 36, y1 - 10, 6), {1.0f, 0.9f, 0.7f, 1});
        greetings.text(atlas, std::to_string(cell + 1), x0 + 22, (y0 + y1) / 2.0f, 24, {0.2f, 0.12f, 0.08f, 1});
        greetings.text(atlas, groups[cell], (x0 + 40 + x1) / 2.0f, (y0 + y1) / 2.0f, 26, kWhite);
    }
    // The leading slash is part of the digested name here and for the mask, unlike the other
    // pictures' paths; without it the file name would be another.
    out.put("/textures/buttons/greetings.jpg", greetings);
    // Opaque throughout: the mask's shape is in its grey level, white inside and black outside,
    // with greys along the sampled edge.
    Canvas greetingsAlpha(kPanel, kPanel);
    greetingsAlpha.fill([](float, float) { return true; }, {0, 0, 0, 1});
    greetingsAlpha.fill(roundedBox(4, 4, kPanel - 4, kPanel - 4, 36), kWhite);
    out.put("/textures/buttons/greetingsAlpha.jpg", greetingsAlpha);

    // The credits the display-credit nodes lay over the frame by
    // multiplication: dark ink on white, which leaves the frame alone.
    const std::pair<const char*, const char*> credits[] = {{"GLASS HARBOUR", "a mivoEngine production"},
                                                           {"HIDDEN CREDIT", "well spotted, viewer"}};
    for (size_t i = 0; i < std::size(credits); ++i)
    {
        Canvas credit(512, 128);
        credit.fill([](float, float) { return true; }, kWhite);
        // The title covers the rows from 18 to 74 and the line below it those from 87 to 113, so
        // the two keep apart within the 128.
        credit.text(atlas, credits[i].first, 256, 46, 56, {0.1f, 0.12f, 0.2f, 1});
        credit.text(atlas, credits[i].second, 256, 100, 26, {0.35f, 0.25f, 0.2f, 1});
        out.put("textures/credits/credit" + std::to_string(i + 1) + ".jpg", credit);
    }

    // The body and the block on top overlap from 18 to 20 in one opaque colour, so no seam shows;
    // the two discs then cover the body, the larger first.
    Canvas photo(64, 64);
    photo.fill(roundedBox(6, 18, 58, 54, 6), {0.9f, 0.92f, 0.95f, 1});
    photo.fill(roundedBox(22, 10, 42, 20, 3), {0.9f, 0.92f, 0.95f, 1});
    photo.fill(ring(32, 36, 12, 0), {0.1f, 0.1f, 0.15f, 1});
    photo.fill(ring(32, 36, 7, 0), {0.4f, 0.6f, 0.9f, 1});
    out.put("textures/buttons/PHOTO.jpg", photo);

    out.put("textures/buttons/BAR_BOTTOM.jpg", bar({0.32f, 0.34f, 0.38f, 1}));
    out.put("textures/buttons/BAR_BOTTOM_SIGIL.jpg", bar({0.18f, 0.22f, 0.3f, 1}));
    out.put("textures/buttons/BAR_TOP.jpg", bar({1.0f, 0.62f, 0.2f, 1}));
    // The mask: a capsule, its grey level the alpha.
    Canvas mask(256, 16);
    mask.fill([](float, float) { return true; }, {0, 0, 0, 1});
    // The radius of 7 is half the height of 14, which makes the ends half circles.
    mask.fill(roundedBox(1, 1, 255, 15, 7), kWhite);
    out.put("textures/buttons/BAR_ALPHA.jpg", mask);
    const Colour sections[5] = {{0.35f, 0.8f, 1.0f, 1},
                                {0.45f, 1.0f, 0.55f, 1},
                                {1.0f, 0.85f, 0.3f, 1},
                                {1.0f, 0.45f, 0.35f, 1},
                                {0.8f, 0.5f, 1.0f, 1}};
    // The bar and the icon of a section share one colour; k counts from 1 in the names and from 0
    // in the list.
    for (int k = 1; k <= 5; ++k)
    {
        out.put("textures/buttons/BAR_SIGIL" + std::to_string(k) + ".jpg", bar(sections[k - 1]));
        out.put("textures/buttons/ICON_SIGIL" + std::to_string(k) + ".jpg", sectionIcon(k, sections[k - 1]));
    }

    // The pad hints at twice their size on screen.
    const struct
    {
        const char* name;
        int width, height;
        const char* label;
    } hints[] = {{"DPAD", 114, 122, "DPAD"},      {"CIRCLE", 82, 82, "O"},  {"CROSS", 82, 82, "X"},
                 {"L2", 184, 80, "L2"},           {"R2", 184, 80, "R2"},    {"ANALOG_LEFT", 178, 118, "L"},
                 {"ANALOG_RIGHT", 178, 118, "R"}, {"YAW", 270, 112, "YAW"}, {"SHAKE", 246, 168, "SHAKE"}};
    for (const auto& hint : hints)
        out.put(std::string("textures/buttons/") + hint.name + ".jpg",
                hintPlate(atlas, hint.width, hint.height, hint.label));
    // The endings _On and _Off keep these apart from the CROSS and CIRCLE hint plates written
    // above.
    for (const char* name : {"CROSS", "CIRCLE", "TRIANGLE", "SQUARE", "SELECT"})
    {
        out.put(std::string("textures/buttons/") + name + "_On.jpg", faceButton(atlas, name, true));
        out.put(std::string("textures/buttons/") + name + "_Off.jpg", faceButton(atlas, name, false));
    }
    // False when at least one file failed; the others may have been written all the same.
    return !out.failed();
}
