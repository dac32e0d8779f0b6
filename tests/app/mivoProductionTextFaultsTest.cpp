// The production's texts other than its scenes (the timeline script, mivo.ini,
// the font description, the title's text description and every shader
// description), read from data/ whole and then with one fault put at a line.
// Each kind of fault is put at the first, a middle and the last line of each
// kind of line.
// Either a text reads as before (or as it says, where the fault is a number
// written another way or a line end or mark no reader sees), or a line of the
// log names the text's file and the line of the fault. What the other lines
// give is read as in the unchanged text, except for the lines that depend on
// the faulty one: those a section word, a scene's load, a timeline's name,
// the font's page size or an element holds. An XML text that is no longer
// well formed is refused whole, naming the line. A shader description with a
// fault in its passes is refused whole, naming the line, and never binds a
// program other than those the unchanged text names.

#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoInitializationFile.h"
#include "render/mivoCgShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace
{
using Lines = std::vector<std::string>;

// The text's lines, without their line ends.
Lines linesOf(const std::string& text)
{
    Lines lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::string joinedLines(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Where each word of a line starts and ends.
std::vector<std::pair<size_t, size_t>> wordSpans(const std::string& line)
{
    std::vector<std::pair<size_t, size_t>> spans;
    size_t at = line.find_first_not_of(" \t");
    while (at != std::string::npos)
    {
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        spans.emplace_back(at, end);
        at = line.find_first_not_of(" \t", end);
    }
    return spans;
}

std::string wordOf(const std::string& line, size_t index)
{
    const auto spans = wordSpans(line);
    return index < spans.size() ? line.substr(spans[index].first, spans[index].second - spans[index].first)
                                : std::string();
}

// What a reading gave, one item a setting, entry, glyph or paragraph. An
// item's locator finds the line of the unchanged text that gives it: the
// start of the line without its blanks, or any part of it.
struct Item
{
    std::string text;
    std::string locator;
    bool atStart = true;
};

// A line that counts no values after it.
constexpr size_t kNoCount = std::string::npos;
// How a reading names a program it binds.
const std::string kProgramItem = "program ";

struct Reading
{
    std::vector<Item> items;
    // The whole text was refused.
    bool refused = false;
};

std::vector<std::string> textsOf(const Reading& reading)
{
    std::vector<std::string> texts;
    for (const Item& item : reading.items)
        texts.push_back(item.text);
    return texts;
}

// The line (from 0) of the unchanged text that gives the item; -1 for a
// default that no line gives.
int64_t lineOfItem(const Lines& lines, const Item& item)
{
    if (item.locator.empty())
        return -1;
    for (size_t line = 0; line < lines.size(); ++line)
    {
        const size_t start = lines[line].find_first_not_of(" \t");
        const size_t found = start == std::string::npos ? std::string::npos : lines[line].find(item.locator, start);
        if (found == std::string::npos)
            continue;
        // At the start, the locator is a whole word or words.
        const size_t after = found + item.locator.size();
        if (!item.atStart || (found == start && (after == lines[line].size() || lines[line][after] == ' ' ||
                                                 lines[line][after] == '\t' || item.locator.back() == ' ')))
            return int64_t(line);
    }
    ADD_FAILURE() << "no line gives " << item.text;
    return -1;
}

// --- The timeline script, read with scenes that load at once.

std::string entryText(const mivoEditorTimeLineNode& entry)
{
    std::ostringstream text;
    text << "playScene ";
    if (entry.scene)
        text << '"' << mivoFakeScenes::scene(entry.scene)->path << "\" ";
    else
        text << "null ";
    if (entry.camera)
        text << mivoFakeScenes::node(entry.camera)->pathName << ' ' << mivoFakeScenes::node(entry.camera)->name;
    else
        text << "null null";
    text << ' ' << entry.start << ' ' << entry.offset << ' ' << entry.end << ' ' << entry.speed;
    return text.str();
}

Reading readScript(const std::string& text)
{
    mivoFakeClock clock{1000};
    mivoFakeScenes scenes{&clock};
    scenes.addProductionFiles();
    mivoRecordingRenderer renderer;
    mivoRepaintTestApp app;
    app.window->setRenderer(&renderer);
    std::istringstream in(text);
    // Read into the pipeline's "demo", as the player reads it.
    mivoEditorTimeLine& demo = *app.pipeline()->demoTimeLine();
    const bool read = demo.unserialize(in, false).ok();
    mivoPreviewPipeline& pipeline = *app.pipeline();

    Reading reading;
    // The script is read when its end is.
    reading.items.push_back({read ? "read" : "not read", "end"});
    reading.items.push_back({"set timeLineAt " + std::to_string(demo.timeLineAt), "set timeLineAt"});
    reading.items.push_back({"set timeLineEnd " + std::to_string(demo.timeLineEnd), "set timeLineEnd"});
    reading.items.push_back({"set loop " + std::to_string(demo.loop), "set loop"});
    std::string requirements = "set requirements";
    for (const mivoRendererRequirement& requirement : renderer.requirements())
        requirements += " " + requirement.extension;
    reading.items.push_back({requirements, "set requirements"});
    std::ostringstream points;
    points << "loaderPointsTable";
    for (float point : demo.loaderPoints())
        points << ' ' << point;
    reading.items.push_back({points.str(), "loaderPointsTable"});
    reading.items.push_back({"loadLoaderScene \"" + pipeline.loaderSceneName() + "\"", "loadLoaderScene"});
    for (mivoNodeContainer* scene : pipeline.scenes())
    {
        const std::string load = "loadScene \"" + mivoFakeScenes::scene(scene)->path + "\"";
        reading.items.push_back({load, load});
    }
    for (const mivoEditorTimeLineNode& entry : demo)
        reading.items.push_back({entryText(entry), entryText(entry)});
    // Every timeline the script names, in the order of the names.
    std::vector<std::string> names;
    pipeline.timeLineNames(names);
    for (const std::string& name : names)
    {
        const mivoEditorTimeLine* timeLine = pipeline.findTimeLine(name);
        if (timeLine == &demo)
            continue;
        const std::string line = "timeLine \"" + name + "\"";
        reading.items.push_back(
            {line + " " + std::to_string(timeLine->timeLineEnd) + (timeLine->loop ? " loop" : ""), line});
        for (const mivoEditorTimeLineNode& entry : *timeLine)
            reading.items.push_back({name + ": " + entryText(entry), entryText(entry)});
    }
    return reading;
}

// A line's kind: its first word, set lines by their key.
std::string scriptKind(const Lines& lines, size_t line)
{
    const std::string first = wordOf(lines[line], 0);
    return first == "set" ? first + " " + wordOf(lines[line], 1) : first;
}

bool isSectionWord(const std::string& word)
{
    return word == "init" || word == "end_init" || word == "begin" || word == "end";
}

// A section's word frames what follows it, and "timeLine" names the
// timeline the entries after it fill (lost, they fill the timeline named
// before it, whose end they may raise); a loaded scene is what the entries
// of its path show.
std::set<size_t> scriptReach(const Lines& lines, size_t line)
{
    std::set<size_t> reach = {line};
    const std::string first = wordOf(lines[line], 0);
    for (size_t before = line; first == "timeLine" && before-- > 0;)
        if (wordOf(lines[before], 0) == "timeLine")
        {
            reach.insert(before);
            break;
        }
    for (size_t after = line + 1; after < lines.size(); ++after)
    {
        if (isSectionWord(first) || first == "timeLine")
            reach.insert(after);
        else if (first == "loadScene" && wordOf(lines[after], 0) == "playScene" &&
                 wordOf(lines[after], 1) == wordOf(lines[line], 1))
            reach.insert(after);
    }
    return reach;
}

// The count of the values after it: the word of the line that holds it.
size_t scriptCount(const Lines& lines, size_t line)
{
    const std::string kind = scriptKind(lines, line);
    return kind == "set requirements" ? 2 : kind == "loaderPointsTable" ? 1 : kNoCount;
}

// --- mivo.ini, read from the working directory.

// A fresh file each time: truncating one may wait for its old bytes to be
// written out first.
void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << text;
}

Reading readSettings(const std::string& text)
{
    writeText("mivo.ini", text);
    mivoInitializationFile settings;
    EXPECT_TRUE(settings.unserialize().ok());
    const std::pair<const char*, std::string> fields[] = {
        {"width", std::to_string(settings.width)},         {"height", std::to_string(settings.height)},
        {"windowed", std::to_string(settings.windowed)},   {"vsync", std::to_string(settings.vsync)},
        {"multisampling", settings.multisampling},         {"noMusic", std::to_string(settings.noMusic)},
        {"loop", std::to_string(settings.loop)},           {"displayPanel", std::to_string(settings.displayPanel)},
        {"scriptFileName", settings.scriptFileName},       {"debugConsole", std::to_string(settings.debugConsole)},
        {"benchmark", std::to_string(settings.benchmark)}, {"quality", std::to_string(settings.quality)},
    };
    Reading reading;
    const Lines lines = linesOf(text);
    for (const auto& [key, value] : fields)
    {
        // A key the file does not hold keeps its default: no line gives it.
        bool held = false;
        for (const std::string& line : lines)
            held = held || wordOf(line, 0) == key;
        reading.items.push_back({std::string(key) + " " + value, held ? key : ""});
    }
    return reading;
}

std::string firstWordKind(const Lines& lines, size_t line)
{
    return wordOf(lines[line], 0);
}

std::set<size_t> ownLine(const Lines&, size_t line)
{
    return {line};
}

size_t noCount(const Lines&, size_t)
{
    return kNoCount;
}

// --- The font description, as the title's text node loads it.

Reading readFont(const std::string& text)
{
    writeText("fonts.fdes", text);
    mivoTextResource font;
    font.loadFile("fonts.fdes", "node titleTextShape");
    Reading reading;
    // Whether the font loads is the first line's: without a page, no glyph is read.
    reading.items.push_back({font.isLoaded() ? "loaded" : "not loaded", wordOf(text.substr(0, text.find('\n')), 0)});
    for (const auto& [character, g] : font.glyphs())
    {
        std::ostringstream glyph;
        glyph.precision(9);
        glyph << char(character) << ' ' << g.s0 << ' ' << g.t0 << ' ' << g.s1 << ' ' << g.t1 << ' ' << g.x0 << ' '
              << g.y0 << ' ' << g.x1 << ' ' << g.y1;
        reading.items.push_back({glyph.str(), std::string(1, char(character)) + " "});
    }
    return reading;
}

std::string fontKind(const Lines&, size_t line)
{
    return line == 0 ? "page size and count" : "glyph";
}

// Every glyph is measured on the page the first line gives.
std::set<size_t> fontReach(const Lines& lines, size_t line)
{
    std::set<size_t> reach = {line};
    for (size_t other = 0; line == 0 && other < lines.size(); ++other)
        reach.insert(other);
    return reach;
}

size_t fontCount(const Lines&, size_t line)
{
    return line == 0 ? 2 : kNoCount;
}

// --- The title's text description.

Reading readTextDescription(const std::string& text)
{
    mivoTextDescriptionDocument document;
    Reading reading;
    reading.refused = document.parse(text, "text description text/title.xml of node titleTextShape").failed();
    if (!document.isValid())
        return reading;
    reading.items.push_back(
        {"Document " + std::to_string(document.width()) + " x " + std::to_string(document.height()), "<Document"});
    for (const mivoTextFont& font : document.fonts())
        reading.items.push_back({"Font " + font.name(), "<Font"});
    for (const mivoTextPage& page : document.pages())
    {
        reading.items.push_back({"Page " + std::to_string(page.number), "<Page"});
        for (const mivoTextRegion& region : page.regions)
        {
            std::ostringstream text;
            text << "TextRegion " << region.posX << ' ' << region.posY << ' ' << region.width << ' ' << region.height
                 << ' ' << region.r << ' ' << region.g << ' ' << region.b;
            reading.items.push_back({text.str(), "<TextRegion"});
            for (const mivoTextParagraph& p : region.paragraphs)
                reading.items.push_back({"p " + std::to_string(p.alignment) + " " + std::to_string(p.rowAlignment) +
                                             " \"" + p.fontName + "\" \"" + p.text + "\"",
                                         "<p", false});
        }
    }
    return reading;
}

// The name of the first element the line opens or closes, where it starts,
// and whether it is a closing tag.
struct ElementName
{
    size_t at = std::string::npos;
    size_t length = 0;
    bool closing = false;
};

ElementName firstElement(const std::string& line)
{
    static const std::regex tag("<(/?)([A-Za-z_][A-Za-z0-9_]*)");
    std::smatch match;
    if (!std::regex_search(line, match, tag))
        return {};
    return {size_t(match.position(2)), size_t(match.length(2)), match.length(1) > 0};
}

std::string elementKind(const Lines& lines, size_t line)
{
    const ElementName element = firstElement(lines[line]);
    return element.at == std::string::npos
               ? std::string()
               : (element.closing ? "/" : "") + lines[line].substr(element.at, element.length);
}

// An element holds the lines up to its closing tag.
std::set<size_t> elementReach(const Lines& lines, size_t line)
{
    std::set<size_t> reach = {line};
    const ElementName element = firstElement(lines[line]);
    if (element.at == std::string::npos || element.closing)
        return reach;
    const std::string closing = "</" + lines[line].substr(element.at, element.length) + ">";
    for (size_t at = line; at < lines.size(); ++at)
    {
        reach.insert(at);
        if (lines[at].find(closing) != std::string::npos)
            break;
    }
    return reach;
}

// --- The shader descriptions, each read as the static shader "production".

Reading readShaderDescription(const std::string& text)
{
    std::filesystem::create_directories("mivo/staticShaders");
    writeText("mivo/staticShaders/production.shd", text);
    mivoCgShader shader(nullptr, "production");
    shader.load("shaders/production.cg", 1);
    Reading reading;
    reading.items.push_back(
        {"passes " + std::to_string(shader.passCount()), wordOf(text.substr(0, text.find('\n')), 0)});
    for (int32_t pass = 0; pass < shader.passCount(); ++pass)
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            const mivoShadingProgramContainer* program = shader.program(kind, pass);
            for (const mivoParameterBinding& binding : program->bindings())
            {
                const std::string bound = std::to_string(binding.nodeId) + " " + binding.plugName;
                reading.items.push_back({"binding " + bound, bound});
            }
            // The program a container binds: its id, and the file it compiles.
            const std::string number = program->programId() == 0 ? "-1" : std::to_string(program->programId());
            reading.items.push_back({kProgramItem + number + " " + program->sourceFileName(), number});
        }
    return reading;
}

// The line's part in the description: the pass count, a binding count, a
// binding or a program number, as the unchanged text lays them out.
std::vector<std::string> descriptionLayout(const Lines& lines)
{
    std::vector<std::string> kinds(lines.size());
    size_t at = 0;
    if (at < lines.size())
        kinds[at++] = "pass count";
    while (at < lines.size())
    {
        kinds[at++] = "binding count";
        while (at < lines.size() && wordSpans(lines[at]).size() > 1)
            kinds[at++] = "binding";
        if (at < lines.size())
            kinds[at++] = "program number";
    }
    return kinds;
}

std::string descriptionKind(const Lines& lines, size_t line)
{
    return descriptionLayout(lines)[line];
}

// A fault anywhere refuses the description whole.
std::set<size_t> descriptionReach(const Lines& lines, size_t)
{
    std::set<size_t> reach;
    for (size_t line = 0; line < lines.size(); ++line)
        reach.insert(line);
    return reach;
}

size_t descriptionCount(const Lines& lines, size_t line)
{
    return descriptionKind(lines, line).ends_with("count") ? 0 : kNoCount;
}

// One of the production's texts and how the table reads it.
struct ProductionText
{
    // Under data/.
    std::string file;
    // How the log names it: "<place> line <N>".
    std::string place;
    Reading (*read)(const std::string& text);
    // The kind a line is sampled as; empty: none.
    std::string (*kind)(const Lines& lines, size_t line);
    // The lines (from 0) whose reading a fault at the line may change.
    std::set<size_t> (*reach)(const Lines& lines, size_t line);
    // The word (from 0) of the line that counts the values after it;
    // kNoCount: none.
    size_t (*count)(const Lines& lines, size_t line);
    bool xml = false;
    // Its lines start with a value, and messages name the lines their fault
    // spans anywhere in a line that names the text (a count named at its
    // line says where the lines it counts end).
    bool valuesLead = false;
};

std::vector<ProductionText> productionTexts()
{
    std::vector<ProductionText> texts = {
        {"script.pss", "timeline script script.pss", readScript, scriptKind, scriptReach, scriptCount},
        {"mivo.ini", "settings file mivo.ini", readSettings, firstWordKind, ownLine, noCount},
        {"fonts.fdes", "font description fonts.fdes", readFont, fontKind, fontReach, fontCount},
        {"text/title.xml", "text description text/title.xml of node titleTextShape", readTextDescription, elementKind,
         elementReach, noCount, true},
    };
    std::set<std::string> descriptions;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mivoProductionData::dataFolder()))
        if (entry.path().extension() == ".shd")
            descriptions.insert(
                std::filesystem::relative(entry.path(), mivoProductionData::dataFolder()).generic_string());
    for (const std::string& file : descriptions)
        texts.push_back({file, "shader description ./mivo/staticShaders/production.shd", readShaderDescription,
                         descriptionKind, descriptionReach, descriptionCount, false, true});
    return texts;
}

// --- The faults.

// A changed text: nullopt where the fault cannot be put at the line.
using Change = std::function<std::optional<std::string>(const ProductionText& text, Lines lines, size_t line)>;

// The line's keyword, key or element misspelt: its last letter doubled. An
// element is misspelt where it opens and where it closes; a number is no
// keyword.
std::optional<std::string> misspelt(const ProductionText& text, Lines lines, size_t line)
{
    std::string& changed = lines[line];
    if (text.xml)
    {
        const ElementName element = firstElement(changed);
        if (element.at == std::string::npos)
            return std::nullopt;
        const std::string name = changed.substr(element.at, element.length);
        changed.insert(element.at + element.length, 1, name.back());
        for (size_t at = line; !element.closing && at < lines.size(); ++at)
        {
            const size_t closing = lines[at].find("</" + name + ">", at == line ? element.at : 0);
            if (closing != std::string::npos)
            {
                lines[at].insert(closing + 2 + name.size(), 1, name.back());
                break;
            }
        }
        return joinedLines(lines);
    }
    const auto spans = wordSpans(changed);
    if (spans.empty() || std::isdigit(static_cast<unsigned char>(changed[spans[0].first])))
        return std::nullopt;
    changed.insert(spans[0].second, 1, changed[spans[0].second - 1]);
    return joinedLines(lines);
}

// The key of a set line misspelt.
std::optional<std::string> misspeltKey(const ProductionText&, Lines lines, size_t line)
{
    const auto spans = wordSpans(lines[line]);
    if (spans.size() < 2 || wordOf(lines[line], 0) != "set")
        return std::nullopt;
    lines[line].insert(spans[1].second, 1, lines[line][spans[1].second - 1]);
    return joinedLines(lines);
}

// The lines before the line ended by CR alone, and the line misspelt.
std::optional<std::string> misspeltAfterCarriageReturns(const ProductionText& text, Lines lines, size_t line)
{
    const std::optional<std::string> changed = line > 0 ? misspelt(text, lines, line) : std::nullopt;
    if (!changed)
        return std::nullopt;
    std::string ended = *changed;
    size_t at = 0;
    for (size_t i = 0; i < line; ++i)
    {
        at = ended.find('\n', at);
        ended[at] = '\r';
    }
    return ended;
}

// The line ended by CR alone.
std::optional<std::string> endedByCarriageReturn(const ProductionText&, Lines lines, size_t line)
{
    std::string text = joinedLines(lines);
    size_t at = 0;
    for (size_t i = 0; i <= line; ++i)
        at = text.find('\n', at + (i > 0 ? 1 : 0));
    text[at] = '\r';
    return text;
}

// Where a number lies, in a word of its own or an attribute's value.
struct NumberWord
{
    size_t at = std::string::npos;
    size_t length = 0;
};

// The numbers after the line's first word (from its start where values
// lead), in order.
std::vector<NumberWord> numbersOf(const ProductionText& text, const std::string& line)
{
    static const std::regex number("(^|[ \t\"])([+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?)(?=$|[ \t\"])");
    const auto spans = wordSpans(line);
    if (spans.empty())
        return {};
    std::vector<NumberWord> numbers;
    const size_t from = text.valuesLead ? 0 : spans[0].second;
    const std::string after = line.substr(from);
    for (auto match = std::sregex_iterator(after.begin(), after.end(), number); match != std::sregex_iterator();
         ++match)
        numbers.push_back({from + size_t(match->position(2)), size_t(match->length(2))});
    return numbers;
}

NumberWord firstNumber(const ProductionText& text, const std::string& line)
{
    const std::vector<NumberWord> numbers = numbersOf(text, line);
    return numbers.empty() ? NumberWord() : numbers.front();
}

// A tail added to the line's first number: "20000" becomes "20000e2".
Change numberTail(const std::string& tail)
{
    return [tail](const ProductionText& text, Lines lines, size_t line) -> std::optional<std::string>
    {
        const NumberWord number = firstNumber(text, lines[line]);
        if (number.at == std::string::npos)
            return std::nullopt;
        lines[line].insert(number.at + number.length, tail);
        return joinedLines(lines);
    };
}

// The text as it reads when the number with its tail is still a whole number
// (every first number of the production's lines is an integer): the number
// written plainly.
Change numberWithTailRead(const std::string& tail)
{
    return [tail](const ProductionText& text, Lines lines, size_t line) -> std::optional<std::string>
    {
        static const std::regex number("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
        const NumberWord at = firstNumber(text, lines[line]);
        const std::string changed = lines[line].substr(at.at, at.length) + tail;
        if (!std::regex_match(changed, number))
            return std::nullopt;
        const double value = std::strtod(changed.c_str(), nullptr);
        if (value != std::trunc(value) || std::fabs(value) > 2147483647.0)
            return std::nullopt;
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.0f", value);
        lines[line].replace(at.at, at.length, plain);
        return joinedLines(lines);
    };
}

// The line's last number written as a word the float form reads but no text
// takes: "nan", "-inf", "1e400" (beyond the float range), "1e-400" (rounds to
// zero). Where the last number is a float (a speed, a loader point, a
// position) it is refused as an integer would be.
Change lastNumberWritten(const std::string& word)
{
    return [word](const ProductionText& text, Lines lines, size_t line) -> std::optional<std::string>
    {
        const std::vector<NumberWord> numbers = numbersOf(text, lines[line]);
        if (numbers.empty())
            return std::nullopt;
        lines[line].replace(numbers.back().at, numbers.back().length, word);
        return joinedLines(lines);
    };
}

// The line's last word written twice.
std::optional<std::string> wordAdded(const ProductionText&, Lines lines, size_t line)
{
    const auto spans = wordSpans(lines[line]);
    if (spans.empty())
        return std::nullopt;
    lines[line].insert(spans.back().second,
                       " " + lines[line].substr(spans.back().first, spans.back().second - spans.back().first));
    return joinedLines(lines);
}

// The line's last word left out, where it has another.
std::optional<std::string> lastWordLeftOut(const ProductionText&, Lines lines, size_t line)
{
    const auto spans = wordSpans(lines[line]);
    if (spans.size() < 2)
        return std::nullopt;
    lines[line].erase(spans[spans.size() - 2].second, spans.back().second - spans[spans.size() - 2].second);
    return joinedLines(lines);
}

// A timeline's "loop" left out is no fault: the timeline then ends as the
// demo's does.
std::optional<std::string> loopLeftOut(const ProductionText& text, Lines lines, size_t line)
{
    const auto spans = wordSpans(lines[line]);
    if (text.kind(lines, line) != "timeLine" || wordOf(lines[line], spans.size() - 1) != "loop")
        return std::nullopt;
    return lastWordLeftOut(text, lines, line);
}

// The count of the values after it one more or one less.
Change countChanged(int32_t by)
{
    return [by](const ProductionText& text, Lines lines, size_t line) -> std::optional<std::string>
    {
        const size_t index = text.count(lines, line);
        if (index == kNoCount)
            return std::nullopt;
        const auto span = wordSpans(lines[line])[index];
        const int32_t count = std::stoi(lines[line].substr(span.first, span.second - span.first));
        lines[line].replace(span.first, span.second - span.first, std::to_string(count + by));
        return joinedLines(lines);
    };
}

// A byte-order mark at the head of the line: at the text's head it is the
// text's mark, which no reader sees.
std::optional<std::string> byteOrderMark(const ProductionText&, Lines lines, size_t line)
{
    lines[line].insert(0, "\xEF\xBB\xBF");
    return joinedLines(lines);
}

std::optional<std::string> byteOrderMarkRead(const ProductionText&, Lines lines, size_t line)
{
    return line == 0 ? std::optional<std::string>(joinedLines(lines)) : std::nullopt;
}

// A NUL byte after the first byte of the line's first word.
std::optional<std::string> nulByte(const ProductionText&, Lines lines, size_t line)
{
    const auto spans = wordSpans(lines[line]);
    if (spans.empty())
        return std::nullopt;
    lines[line].insert(spans[0].first + 1, 1, '\0');
    return joinedLines(lines);
}

std::optional<std::string> unchanged(const ProductionText&, Lines lines, size_t)
{
    return joinedLines(lines);
}

struct Mutation
{
    const char* name;
    Change apply;
    // The text as the changed one reads, where the change is no fault.
    Change reading = nullptr;
};

const Mutation kMutations[] = {
    {"misspelt keyword or element", misspelt},
    {"misspelt key", misspeltKey},
    {"misspelt after lines ended by CR alone", misspeltAfterCarriageReturns},
    {"line ended by CR alone", endedByCarriageReturn, unchanged},
    {"number with the tail e2", numberTail("e2"), numberWithTailRead("e2")},
    {"number with the tail .5", numberTail(".5"), numberWithTailRead(".5")},
    {"number with the tail x", numberTail("x")},
    {"last number written nan", lastNumberWritten("nan")},
    {"last number written -inf", lastNumberWritten("-inf")},
    {"last number beyond the float range", lastNumberWritten("1e400")},
    {"last number that rounds to zero", lastNumberWritten("1e-400")},
    {"last word added again", wordAdded},
    {"last word left out", lastWordLeftOut, loopLeftOut},
    {"count one more", countChanged(1)},
    {"count one less", countChanged(-1)},
    {"byte-order mark", byteOrderMark, byteOrderMarkRead},
    {"NUL byte", nulByte},
};

// The lines (from 0) a fault is put at: the first, a middle and the last of
// each kind.
std::set<size_t> sampledLines(const ProductionText& text, const Lines& lines)
{
    std::map<std::string, std::vector<size_t>> kinds;
    for (size_t line = 0; line < lines.size(); ++line)
    {
        const std::string kind = text.kind(lines, line);
        if (!kind.empty())
            kinds[kind].push_back(line);
    }
    std::set<size_t> sampled;
    for (const auto& [kind, of] : kinds)
        sampled.insert({of.front(), of[of.size() / 2], of.back()});
    return sampled;
}

class ProductionTextFaults : public mivoTestFixture
{
protected:
    Reading read(const ProductionText& text, const std::string& bytes)
    {
        clearLog();
        return text.read(bytes);
    }

    // A text the faults are compared with: each is read once.
    const Reading& readingOf(const ProductionText& text, const std::string& bytes)
    {
        const std::pair<std::string, std::string> key(text.file, bytes);
        const auto known = m_readings.find(key);
        return known != m_readings.end() ? known->second : m_readings.emplace(key, read(text, bytes)).first->second;
    }

    std::map<std::pair<std::string, std::string>, Reading> m_readings;

    // True when a line of the log names one of the text's lines (from 1)
    // from `line` to `last`: it ends with "<place> line <N>", or, for the
    // XML reader's refusals, holds "<place>: ... line <N>", or, where values
    // lead, holds "<place> line " and "line <N>" anywhere.
    static bool logNames(const ProductionText& text, size_t line, size_t last)
    {
        const std::string place = text.place;
        for (const std::string& logged : logLinesWithoutLocalReads())
            for (size_t named = line; named <= last; ++named)
            {
                const std::string words = " line " + std::to_string(named);
                if (logged.ends_with(place + words))
                    return true;
                const size_t at = text.xml ? logged.find(place + ": ")
                                  : text.valuesLead && logged.find(place + " line ") != std::string::npos
                                      ? 0
                                      : std::string::npos;
                for (size_t found = at == std::string::npos ? at : logged.find(words, at); found != std::string::npos;
                     found = logged.find(words, found + 1))
                {
                    const size_t end = found + words.size();
                    if (end == logged.size() || !std::isdigit(static_cast<unsigned char>(logged[end])))
                        return true;
                }
            }
        return false;
    }

    void checkText(const ProductionText& text);
};

void ProductionTextFaults::checkText(const ProductionText& text)
{
    std::ifstream file(mivoProductionData::dataFolder() + "/" + text.file, std::ios::binary);
    const std::string production{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(production.empty());
    const Lines lines = linesOf(production);
    ASSERT_EQ(joinedLines(lines), production);

    // The production's own text reads without a report.
    const Reading unchangedReading = readingOf(text, production);
    ASSERT_FALSE(unchangedReading.refused);
    for (const std::string& line : logLinesWithoutLocalReads())
        EXPECT_TRUE(line.rfind("ERROR", 0) != 0 && line.rfind("WARNING", 0) != 0) << line;
    const std::vector<std::string> unchangedTexts = textsOf(unchangedReading);
    std::vector<int64_t> itemLines;
    for (const Item& item : unchangedReading.items)
        itemLines.push_back(lineOfItem(lines, item));

    for (const size_t line : sampledLines(text, lines))
        for (const Mutation& mutation : kMutations)
        {
            const std::optional<std::string> changed = mutation.apply(text, lines, line);
            if (!changed)
                continue;
            SCOPED_TRACE(std::string(mutation.name) + " at line " + std::to_string(line + 1) + ": " + lines[line]);
            const std::optional<std::string> as =
                mutation.reading ? mutation.reading(text, lines, line) : std::optional<std::string>();
            const Reading expected = as ? readingOf(text, *as) : Reading();
            const Reading got = read(text, *changed);
            if (as)
            {
                // No fault: the text reads as it says.
                EXPECT_EQ(got.refused, expected.refused);
                EXPECT_EQ(textsOf(got), textsOf(expected)) << logText();
                continue;
            }
            // An XML text that is no longer well formed is refused whole, named
            // where the parser finds it so: at the fault's line, or after it,
            // where the markup the fault left open meets the next.
            if (got.refused && text.xml)
            {
                EXPECT_TRUE(logNames(text, line + 1, lines.size())) << logText();
                EXPECT_TRUE(got.items.empty());
                continue;
            }
            // A program is bound only where the unchanged text binds it.
            for (const std::string& item : textsOf(got))
                EXPECT_TRUE(item.rfind(kProgramItem, 0) != 0 ||
                            std::count(unchangedTexts.begin(), unchangedTexts.end(), item) > 0)
                    << item << " is bound\n"
                    << logText();
            EXPECT_FALSE(got.refused) << logText();
            // A fault changes nothing, or it is named at its line.
            EXPECT_TRUE(textsOf(got) == textsOf(unchangedReading) || logNames(text, line + 1, line + 1)) << logText();
            // What the lines the fault does not reach give is read as before, in order.
            const std::set<size_t> reach = text.reach(lines, line);
            const std::vector<std::string> read = textsOf(got);
            auto next = read.begin();
            for (size_t i = 0; i < unchangedReading.items.size(); ++i)
            {
                if (itemLines[i] >= 0 && reach.count(size_t(itemLines[i])))
                    continue;
                const auto found = std::find(next, read.end(), unchangedReading.items[i].text);
                EXPECT_NE(found, read.end()) << "lost or out of order: " << unchangedReading.items[i].text << "\n"
                                             << logText();
                if (found != read.end())
                    next = found + 1;
            }
        }
}

TEST_F(ProductionTextFaults, AFaultIsNamedAtItsLineAndTheOtherLinesReadAsBefore)
{
    for (const ProductionText& text : productionTexts())
    {
        SCOPED_TRACE(text.file);
        checkText(text);
    }
}
} // namespace
