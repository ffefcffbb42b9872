#include "workbench/condition.h"

#include "assembler/scanner.h"
#include "debug/view_rows.h"
#include "machine/ascii.h"

#include <array>
#include <optional>
#include <vector>

namespace korin {

/// One node of a condition: an operand, a comparison, a negation or a junction.
struct StopCondition::Node {
    enum class Kind : std::uint8_t {
        literal,
        reg,
        zFlag,
        cFlag,
        page,
        data,
        equal,
        notEqual,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        negation,
        both,
        either,
    };
    Kind kind;
    std::uint32_t value = 0; ///< a literal's value, a register's number
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;

    std::uint32_t evaluate(const Machine& machine) const {
        switch (kind) {
        case Kind::literal:
            return value;
        case Kind::reg:
            return machine.reg(static_cast<int>(value));
        case Kind::zFlag:
            return machine.zFlag ? 1 : 0;
        case Kind::cFlag:
            return machine.cFlag ? 1 : 0;
        case Kind::page:
            return static_cast<std::uint32_t>(machine.progPage);
        case Kind::data:
            return machine.dataMem[static_cast<Word>(left->evaluate(machine))];
        case Kind::equal:
            return left->evaluate(machine) == right->evaluate(machine) ? 1 : 0;
        case Kind::notEqual:
            return left->evaluate(machine) != right->evaluate(machine) ? 1 : 0;
        case Kind::less:
            return left->evaluate(machine) < right->evaluate(machine) ? 1 : 0;
        case Kind::lessOrEqual:
            return left->evaluate(machine) <= right->evaluate(machine) ? 1 : 0;
        case Kind::greater:
            return left->evaluate(machine) > right->evaluate(machine) ? 1 : 0;
        case Kind::greaterOrEqual:
            return left->evaluate(machine) >= right->evaluate(machine) ? 1 : 0;
        case Kind::negation:
            return left->evaluate(machine) == 0 ? 1 : 0;
        case Kind::both:
            return left->evaluate(machine) != 0 && right->evaluate(machine) != 0 ? 1 : 0;
        case Kind::either:
            return left->evaluate(machine) != 0 || right->evaluate(machine) != 0 ? 1 : 0;
        }
        return 0;
    }
};

namespace {

using Node = StopCondition::Node;
using NodePtr = std::shared_ptr<const Node>;

/// Reads a condition by recursive descent; the first error it meets is kept.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::variant<NodePtr, std::string> read() {
        NodePtr root = either();
        skipBlanks();
        if (!error_ && at_ < text_.size()) {
            fail("Unexpected '" + std::string(text_.substr(at_)) + "'");
        }
        if (error_) {
            return *error_;
        }
        return root;
    }

private:
    static NodePtr make(Node::Kind kind, NodePtr left = {}, NodePtr right = {},
                        std::uint32_t value = 0) {
        return std::make_shared<const Node>(
            Node{.kind = kind, .value = value, .left = std::move(left), .right = std::move(right)});
    }

    void fail(std::string message) {
        if (!error_) {
            error_ = std::move(message);
        }
    }

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool take(std::string_view symbol) {
        skipBlanks();
        if (text_.substr(at_, symbol.size()) == symbol) {
            at_ += symbol.size();
            return true;
        }
        return false;
    }

    NodePtr either() {
        NodePtr left = both();
        while (!error_ && take("||")) {
            left = make(Node::Kind::either, left, both());
        }
        return left;
    }

    NodePtr both() {
        NodePtr left = comparison();
        while (!error_ && take("&&")) {
            left = make(Node::Kind::both, left, comparison());
        }
        return left;
    }

    NodePtr comparison() {
        NodePtr left = unary();
        static constexpr std::array<std::pair<std::string_view, Node::Kind>, 6> kOperators{{
            {"==", Node::Kind::equal},
            {"!=", Node::Kind::notEqual},
            {"<=", Node::Kind::lessOrEqual},
            {">=", Node::Kind::greaterOrEqual},
            {"<", Node::Kind::less},
            {">", Node::Kind::greater},
        }};
        for (const auto& [symbol, kind] : kOperators) {
            if (!error_ && take(symbol)) {
                return make(kind, left, unary());
            }
        }
        return left;
    }

    NodePtr unary() {
        if (take("!")) {
            return make(Node::Kind::negation, unary());
        }
        if (take("(")) {
            NodePtr inner = either();
            if (!take(")")) {
                fail("A ')' is missing");
            }
            return inner;
        }
        if (take("[")) {
            NodePtr address = either();
            if (!take("]")) {
                fail("A ']' is missing");
            }
            return make(Node::Kind::data, address);
        }
        return operand();
    }

    NodePtr operand() {
        skipBlanks();
        const std::size_t from = at_;
        while (at_ < text_.size()) {
            const char ch = text_[at_];
            if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                ch == '&' || ch == '%') {
                ++at_;
            } else if (ch == '<' && at_ > from && text_.substr(at_, 2) == "<<") {
                at_ += 2; // a shifted literal, 1<<12
            } else {
                break;
            }
        }
        const std::string word = asciiLowerCase(text_.substr(from, at_ - from));
        if (word.empty()) {
            fail(at_ < text_.size() ? "Unexpected '" + std::string(text_.substr(at_)) + "'"
                                    : std::string("A value is missing"));
            return make(Node::Kind::literal);
        }
        if (word == "pc") {
            return make(Node::Kind::reg, {}, {}, kPC);
        }
        if (word.size() == 2 && word[0] == 'r' && word[1] >= '0' && word[1] <= '7') {
            return make(Node::Kind::reg, {}, {}, static_cast<std::uint32_t>(word[1] - '0'));
        }
        if (word == "z") {
            return make(Node::Kind::zFlag);
        }
        if (word == "c") {
            return make(Node::Kind::cFlag);
        }
        if (word == "page") {
            return make(Node::Kind::page);
        }
        if (const std::optional<Word> value = parseAddress(word)) {
            return make(Node::Kind::literal, {}, {}, *value);
        }
        fail("Unknown value '" + word + "'");
        return make(Node::Kind::literal);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::optional<std::string> error_;
};

} // namespace

std::variant<StopCondition, std::string> StopCondition::parse(std::string_view text) {
    Reader reader(text);
    std::variant<NodePtr, std::string> read = reader.read();
    if (std::string* error = std::get_if<std::string>(&read)) {
        return *error;
    }
    return StopCondition(std::get<NodePtr>(std::move(read)));
}

bool StopCondition::holds(const Machine& machine) const {
    return root_->evaluate(machine) != 0;
}

std::uint32_t StopCondition::value(const Machine& machine) const {
    return root_->evaluate(machine);
}

std::variant<HitCondition, std::string> HitCondition::parse(std::string_view text) {
    std::string_view rest = text;
    const auto skip = [&rest] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
    };
    skip();
    Kind kind = Kind::equal;
    for (const auto& [symbol, named] :
         std::array<std::pair<std::string_view, Kind>, 5>{{{">=", Kind::atLeast},
                                                           {"==", Kind::equal},
                                                           {">", Kind::above},
                                                           {"=", Kind::equal},
                                                           {"%", Kind::every}}}) {
        if (rest.starts_with(symbol)) {
            kind = named;
            rest.remove_prefix(symbol.size());
            break;
        }
    }
    const std::int32_t count = toNumDec(rest);
    if (count < 0 || (kind == Kind::every && count == 0)) {
        return "A hit count is a number, optionally after ==, >, >= or %: '" + std::string(text) +
               "'";
    }
    return HitCondition(kind, static_cast<std::uint64_t>(count));
}

bool HitCondition::stopsAt(std::uint64_t hits) const {
    switch (kind_) {
    case Kind::equal:
        return hits == count_;
    case Kind::above:
        return hits > count_;
    case Kind::atLeast:
        return hits >= count_;
    case Kind::every:
        break;
    }
    return hits % count_ == 0;
}

} // namespace korin
