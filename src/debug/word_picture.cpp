#include "debug/word_picture.h"

#include "machine/windows1252.h"

#include <string_view>
#include <vector>

namespace korin {
namespace {

struct Palette {
    std::string_view background, text, faint, box, border, active, activeFill, fails, holds;
};

constexpr Palette kLight{"#ffffff", "#1a1a1a", "#767676", "#f4f4f4", "#8a8a8a",
                         "#0b5cad", "#e4eefa", "#b3261e", "#1e7a34"};
constexpr Palette kDark{"#1e1e1e", "#e8e8e8", "#9a9a9a", "#2a2a2a", "#7a7a7a",
                        "#6cb6ff", "#17324d", "#ff8a80", "#7ee2a0"};

constexpr int kWidth = 500;
constexpr int kHeight = 372;

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string number(std::uint32_t value) {
    return std::to_string(value);
}

std::string registerName(int reg) {
    return reg == kPC ? std::string("pc") : std::string{'r', static_cast<char>('0' + reg)};
}

std::string operandText(const OperandRead& operand) {
    std::string text;
    if (operand.reg) {
        text = registerName(*operand.reg);
        text += " = ";
    } else {
        text = "#";
    }
    text += number(operand.value);
    return text;
}

std::string pcText(int page, int offset) {
    return number(static_cast<std::uint32_t>(page)) + ":" +
           number(static_cast<std::uint32_t>(offset));
}

/// One line of a box.
struct Line {
    std::string text;
    enum class Style { label, value, strong, holds, fails } style = Style::value;
};

class Svg {
public:
    explicit Svg(const Palette& palette) : p_(palette) {}

    void text(int x, int y, std::string_view content, Line::Style style,
              std::string_view anchor = "start") {
        std::string_view colour = p_.text;
        int size = 12;
        std::string_view weight = "normal";
        switch (style) {
        case Line::Style::label:
            colour = p_.faint;
            size = 11;
            break;
        case Line::Style::value:
            break;
        case Line::Style::strong:
            weight = "bold";
            size = 13;
            break;
        case Line::Style::holds:
            colour = p_.holds;
            weight = "bold";
            break;
        case Line::Style::fails:
            colour = p_.fails;
            weight = "bold";
            break;
        }
        out_ += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                "\" font-size=\"" + std::to_string(size) + "\" font-weight=\"" +
                std::string(weight) + "\" fill=\"" + std::string(colour) + "\" text-anchor=\"" +
                std::string(anchor) + "\">" + escaped(content) + "</text>\n";
    }

    /// A box with its lines; `active` boxes take part in this word.
    void box(int x, int y, int w, int h, bool active, const std::vector<Line>& lines,
             bool centred = false) {
        out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" rx=\"4\" fill=\"" +
                std::string(active ? p_.activeFill : p_.box) + "\" stroke=\"" +
                std::string(active ? p_.active : p_.border) + "\" stroke-width=\"" +
                (active ? "1.5" : "1") + "\"" + (active ? "" : " stroke-dasharray=\"4 3\"") +
                "/>\n";
        int lineY = y + 15;
        for (const Line& line : lines) {
            const Line::Style style =
                active || line.style == Line::Style::label ? line.style : Line::Style::label;
            if (centred) {
                text(x + w / 2, lineY, line.text, style, "middle");
            } else {
                text(x + 6, lineY, line.text, style);
            }
            lineY += line.style == Line::Style::strong ? 17 : 15;
        }
    }

    /// A wire from (x1, y1) to (x2, y2) with an arrow head at its end.
    void wire(int x1, int y1, int x2, int y2, bool active) {
        const std::string colour(active ? p_.active : p_.border);
        out_ += "<path d=\"M" + std::to_string(x1) + " " + std::to_string(y1) + " H" +
                std::to_string((x1 + x2) / 2) + " V" + std::to_string(y2) + " H" +
                std::to_string(x2 - 1) + "\" fill=\"none\" stroke=\"" + colour +
                "\" stroke-width=\"" + (active ? "1.5" : "1") + "\"" +
                (active ? "" : " stroke-dasharray=\"4 3\"") + "/>\n";
        out_ += "<path d=\"M" + std::to_string(x2) + " " + std::to_string(y2) +
                " l-6 -4 v8 z\" fill=\"" + colour + "\"/>\n";
    }

    std::string finish() && { return std::move(out_); }

    std::string out_;

private:
    const Palette& p_;
};

std::string statusText(const WordExplanation& e) {
    if (e.illegal) {
        return "illegal word: it stops the run here";
    }
    if (e.condition && !e.condition->holds) {
        return "skipped: the condition fails, nothing changes";
    }
    return e.condition ? "runs: the condition holds" : "runs: no condition";
}

} // namespace

std::string wordPictureSvg(const WordExplanation& e, PictureTheme theme) {
    const Palette& p = theme == PictureTheme::dark ? kDark : kLight;
    Svg svg(p);
    svg.out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kWidth) +
               " " + std::to_string(kHeight) + "\" font-family=\"monospace\">\n";
    svg.out_ += "<rect width=\"" + std::to_string(kWidth) + "\" height=\"" +
                std::to_string(kHeight) + "\" fill=\"" + std::string(p.background) + "\"/>\n";

    const int page = e.address / kPageSize;
    const int offset = e.address % kPageSize;
    svg.text(8, 18, pcText(page, offset) + "  " + windows1252::toUtf8(e.instruction),
             Line::Style::strong);
    const bool skipped = !e.runs;
    svg.text(8, 36, statusText(e),
             e.illegal || (e.condition && !e.condition->holds) ? Line::Style::fails
                                                               : Line::Style::holds);

    // The fields, as wide as their bits; i gets room for its meaning.
    int x = 8;
    for (const WordField& field : e.fields) {
        const int w = field.bits.size() == 1 ? 44 : 78;
        svg.box(x, 46, w, 58, true,
                {{field.name, Line::Style::label},
                 {field.bits, Line::Style::strong},
                 {field.meaning, Line::Style::value}},
                true);
        x += w + 4;
    }

    // Column 1: the condition and the operands read.
    constexpr int kReadX = 8, kReadW = 160;
    std::vector<Line> condition;
    if (e.condition) {
        const ConditionTest& c = *e.condition;
        condition = {{"condition " + c.name, Line::Style::label},
                     {std::string(1, c.flag) + " = " + (c.wanted ? "1" : "0") + " wanted",
                      Line::Style::value},
                     {std::string(1, c.flag) + " is " + (c.now ? "1" : "0") + ": " +
                          (c.holds ? "holds" : "fails"),
                      c.holds ? Line::Style::holds : Line::Style::fails}};
    } else {
        condition = {{"condition", Line::Style::label}, {"none: always runs", Line::Style::value}};
    }
    svg.box(kReadX, 120, kReadW, 52, e.condition.has_value(), condition);

    const auto readBox = [&](int y, std::string label, const std::optional<OperandRead>& read) {
        svg.box(kReadX, y, kReadW, 36, read.has_value(),
                {{std::move(label), Line::Style::label},
                 {read ? operandText(*read) : "not read", Line::Style::value}});
    };
    const bool addressed = e.operation == WordOperation::ldr || e.operation == WordOperation::str;
    readBox(184, "first operand (bbb)", e.first);
    const bool branches =
        e.operation == WordOperation::branch || e.operation == WordOperation::branchLink;
    const bool moves = e.operation == WordOperation::mov || e.operation == WordOperation::movLink;
    readBox(228,
            addressed  ? "address (aaa)"
            : branches ? "target in the word"
            : moves    ? "value in the word"
                       : "second operand (aaa)",
            e.second);
    readBox(272, "stored register (ddd)", e.stored);

    // Column 2: the operation.
    constexpr int kAluX = 196, kAluW = 124, kAluY = 184, kAluH = 124;
    std::vector<Line> alu{{"operation", Line::Style::label},
                          {e.operationName, Line::Style::strong},
                          {e.formula, Line::Style::value}};
    if (e.load) {
        alu.push_back({"pixel = " + number(e.load->grey), Line::Style::value});
    }
    if (e.result) {
        alu.push_back({"= " + number(*e.result & 0xFFFF), Line::Style::strong});
        if (e.flags || (skipped && e.operation <= WordOperation::eor)) {
            alu.push_back({"bit 16: " + number((*e.result >> 16) & 1), Line::Style::value});
        }
    }
    if (skipped) {
        alu.push_back({e.illegal ? "no operation" : "not performed", Line::Style::fails});
    }
    svg.box(kAluX, kAluY, kAluW, kAluH, e.runs, alu);
    svg.wire(kReadX + kReadW, 146, kAluX + kAluW / 2 - 30, kAluY - 1, e.condition.has_value());
    svg.wire(kReadX + kReadW, 202, kAluX, 202, e.first.has_value());
    svg.wire(kReadX + kReadW, 246, kAluX, 246, e.second.has_value());
    svg.wire(kReadX + kReadW, 290, kAluX, 290, e.stored.has_value());

    // Column 3: what is written back.
    constexpr int kWriteX = 348, kWriteW = 144;
    const auto writeBox = [&](int y, int h, std::vector<Line> lines, bool active, bool wired) {
        svg.box(kWriteX, y, kWriteW, h, active, lines);
        svg.wire(kAluX + kAluW, kAluY + kAluH / 2, kWriteX, y + h / 2, wired);
    };
    writeBox(
        46 + 58 + 16, 36,
        {{"register (ddd)", Line::Style::label},
         {e.destination ? registerName(e.destination->reg) + " ← " + number(e.destination->value)
                        : "unchanged",
          Line::Style::value}},
        e.destination.has_value(), e.destination.has_value());
    writeBox(164, 36,
             {{"link register", Line::Style::label},
              {e.link ? "r6 ← " + number(e.link->value) : "unchanged", Line::Style::value}},
             e.link.has_value(), e.link.has_value());
    writeBox(208, 36,
             {{e.next.written ? "PC: jump"
               : e.illegal    ? "PC: stays"
                              : "PC: next word",
               Line::Style::label},
              {"PC ← " + pcText(e.next.page, e.next.offset), Line::Style::value}},
             !e.illegal, e.next.written);
    writeBox(
        252, 52,
        {{"data memory, pixel", Line::Style::label},
         {e.store ? "[" + number(e.store->address) + "] ← " + number(e.store->value) : "unchanged",
          Line::Style::value},
         {e.store ? "grey " + number(e.store->grey) + " at " + number(e.store->address % 256u) +
                        "," + number(e.store->address / 256u)
                  : "",
          Line::Style::value}},
        e.store.has_value(), e.store.has_value());
    writeBox(312, 36,
             {{"flags", Line::Style::label},
              {e.flags ? std::string("Z ← ") + (e.flags->z ? "1" : "0") + "  C ← " +
                             (e.flags->c ? "1" : "0")
                       : "unchanged",
               Line::Style::value}},
             e.flags.has_value(), e.flags.has_value());
    svg.text(8, kHeight - 12, "faint, dashed: not used by this word", Line::Style::label);
    svg.out_ += "</svg>\n";
    return std::move(svg).finish();
}

} // namespace korin
