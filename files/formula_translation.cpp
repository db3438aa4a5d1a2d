// Formulas between VELMOR and other programs' books: parsed into one tree for both sides and
// written out for the other; anything without an equivalent is refused.
#include "files/formula_translation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "model/cell.h"
#include "model/settings.h"
#include "formula/address_text.h"
#include "model/code_entry.h"

namespace {

// Thrown wherever a formula has no equivalent on the other side.
struct NoEquivalent {};
// ... because it is nested deeper than any VELMOR formula can be.
struct TooDeep : NoEquivalent {};

// One formula as a tree, the same for both sides; calls carry the name of their side.
struct Node {
    enum Type { kNumber, kString, kRef, kRange, kUnary, kBinary, kCall } type = kNumber;
    double number = 0.0;
    std::string text;  // string literal (code page 932), operator, or function name
    CellAddress a{}, b{};
    int flagsA = 0, flagsB = 0;
    std::vector<Node> args;
    int depth = 1;  // of the tree below and including this node
    int size = 1;   // nodes of that tree
};

// Every walk over a tree recurses, so no tree is built deeper than a formula of VELMOR's can be:
// a long chain of operators ("1+1+...+1") makes a tree as deep as it is long. Nor larger: some
// translations repeat an operand (ABS(x) is If(x<0,-x,x)), and nested, they would grow without
// end; no VELMOR formula of 1,024 bytes has more nodes.
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxTreeSize = 4096;

void deepen(Node& n) {
    n.depth = 1;
    n.size = 1;
    for (const Node& a : n.args) {
        n.depth = std::max(n.depth, a.depth + 1);
        n.size += a.size;
    }
    if (n.depth > kMaxTreeDepth || n.size > kMaxTreeSize) throw TooDeep{};
}

Node number(double v) {
    Node n;
    n.number = v;
    return n;
}
Node unary(Node operand) {
    Node n;
    n.type = Node::kUnary;
    n.text = "-";
    n.args.push_back(std::move(operand));
    deepen(n);
    return n;
}
// A negation of a negation is the value itself.
Node negated(Node operand) {
    if (operand.type == Node::kUnary) return std::move(operand.args[0]);
    return unary(std::move(operand));
}
Node binary(std::string op, Node left, Node right) {
    Node n;
    n.type = Node::kBinary;
    n.text = std::move(op);
    n.args.push_back(std::move(left));
    n.args.push_back(std::move(right));
    deepen(n);
    return n;
}
Node call(std::string name, std::vector<Node> args) {
    Node n;
    n.type = Node::kCall;
    n.text = std::move(name);
    n.args = std::move(args);
    deepen(n);
    return n;
}

bool isComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// Binding strength, the same on both sides: comparisons, then + -, * /, ^, the sign, operands.
int precedence(const Node& n) {
    if (n.type == Node::kBinary) {
        if (isComparison(n.text)) return 1;
        if (n.text == "+" || n.text == "-") return 2;
        if (n.text == "*" || n.text == "/") return 3;
        return 4;
    }
    if (n.type == Node::kUnary) return 5;
    return 6;
}

// ---------------------------------------------------------------------------------------------
// VELMOR's compiled form as a tree

class CodeReader {
public:
    CodeReader(const Cell& cell)
        : code_(cell.code().data()), length_(cell.code().size()), delta_(cell.code().delta(cell.address)),
          input_(cell.input.plainView()) {
        findWrittenRanges(cell.input.str(), cell.address.page);
    }

    Node whole() {
        if (!code_) throw NoEquivalent{};
        Node n = expression(0);
        if (position_ != length_) throw NoEquivalent{};
        return n;
    }

private:
    const CodeEntry& next() {
        if (position_ >= length_) throw NoEquivalent{};
        return code_[position_++];
    }

    Node reference() {
        const CodeEntry& e = next();
        if (e.kind != kEntryReference) throw NoEquivalent{};
        Node n;
        n.type = Node::kRef;
        n.a = referenceAt(e, delta_);
        n.flagsA = e.ref.flags;
        return n;
    }

    Node expression(int depth) {
        if (depth > 256) throw NoEquivalent{};
        std::vector<Node> stack;
        auto pop = [&] {
            if (stack.empty()) throw NoEquivalent{};
            Node n = std::move(stack.back());
            stack.pop_back();
            return n;
        };
        auto arguments = [&](int count) {
            std::vector<Node> args;
            args.reserve(static_cast<size_t>(std::max(count, 0)));
            for (int i = 0; i < count; ++i) args.push_back(expression(depth + 1));
            return args;
        };
        for (;;) {
            const CodeEntry& e = next();
            const char* op = nullptr;
            switch (e.kind) {
            case kEntryEnd:
                if (stack.size() != 1) throw NoEquivalent{};
                return pop();
            case kEntryNumber: stack.push_back(number(e.number())); continue;
            case kEntryString: {
                if (e.text.start < 0 || e.text.length < 0 ||
                    static_cast<size_t>(e.text.start) + static_cast<size_t>(e.text.length) > input_.size())
                    throw NoEquivalent{};
                Node n;
                n.type = Node::kString;
                n.text = input_.substr(static_cast<size_t>(e.text.start), static_cast<size_t>(e.text.length));
                stack.push_back(std::move(n));
                continue;
            }
            case kEntryReference: {
                --position_;
                stack.push_back(reference());
                continue;
            }
            case kEntryAdd: op = "+"; break;
            case kEntrySubtract: op = "-"; break;
            case kEntryMultiply: op = "*"; break;
            case kEntryDivide: op = "/"; break;
            case kEntryPower: op = "^"; break;
            case kEntryEqual: op = "="; break;
            case kEntryNotEqual: op = "<>"; break;
            case kEntryLess: op = "<"; break;
            case kEntryGreater: op = ">"; break;
            case kEntryLessEqual: op = "<="; break;
            case kEntryGreaterEqual: op = ">="; break;
            case kEntryNegate: stack.push_back(unary(pop())); continue;
            case kEntrySum:
            case kEntryAvg:
            case kEntryCount: {
                Node first = reference(), last = reference();
                Node range;
                range.type = Node::kRange;
                range.a = first.a;
                range.b = last.a;
                flagsOfWrittenRange(range);
                const char* name = e.kind == kEntrySum ? "Sum" : e.kind == kEntryAvg ? "Avg" : "Count";
                stack.push_back(call(name, {std::move(range)}));
                continue;
            }
            case kEntryIf: stack.push_back(call("If", arguments(3))); continue;
            case kEntryMid: stack.push_back(call("Mid$", arguments(3))); continue;
            case kEntryLeft: stack.push_back(call("Left$", arguments(2))); continue;
            case kEntryRight: stack.push_back(call("Right$", arguments(2))); continue;
            case kEntryInt: stack.push_back(call("Int", arguments(1))); continue;
            case kEntryRound: stack.push_back(call("Round", arguments(1))); continue;
            case kEntryAbs: stack.push_back(call("Abs", arguments(1))); continue;
            case kEntrySin: stack.push_back(call("Sin", arguments(1))); continue;
            case kEntryCos: stack.push_back(call("Cos", arguments(1))); continue;
            case kEntryTan: stack.push_back(call("Tan", arguments(1))); continue;
            case kEntryAsin: stack.push_back(call("Asin", arguments(1))); continue;
            case kEntryAcos: stack.push_back(call("Acos", arguments(1))); continue;
            case kEntryAtan: stack.push_back(call("Atan", arguments(1))); continue;
            default:
                // Modulo, bit and logical operators, "!", "~=", the conditional range functions,
                // PickUp, the stock-trade functions and plug-in calls.
                throw NoEquivalent{};
            }
            Node right = pop();
            Node left = pop();
            stack.push_back(binary(op, std::move(left), std::move(right)));
        }
    }

    // The compiled corners of a range are ordered and carry no "$": the formula's text keeps how
    // each corner was written. Ranges come in the code in the order of the text.
    struct WrittenRange {
        CellAddress first, second;
        int firstFlags = 0, secondFlags = 0;
    };
    void findWrittenRanges(std::string text, int page) {
        bool quoted = false;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '"') quoted = !quoted;
            if (quoted || text[i] == '"') {
                ++i;
                continue;
            }
            WrittenRange r;
            size_t cursor = i;
            if (parseRange(text, cursor, page, r.first, r.second, &r.firstFlags, &r.secondFlags)) {
                written_.push_back(r);
                i = cursor;
                continue;
            }
            // Past the rest of a name or number, so that no address is read from its middle.
            const auto word = [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
                       c == '.' || c == '_';
            };
            if (word(text[i])) {
                while (i < text.size() && word(text[i])) ++i;
            } else {
                ++i;
            }
        }
    }
    void flagsOfWrittenRange(Node& range) {
        if (nextWritten_ >= written_.size()) return;
        const WrittenRange& w = written_[nextWritten_++];
        const int mask = kRefColumnFixed | kRefRowFixed | kRefPageFixed;
        if (w.first == range.a && w.second == range.b) {
            range.flagsA = w.firstFlags & mask;
            range.flagsB = w.secondFlags & mask;
        }
    }

    const CodeEntry* code_;
    int32_t length_;
    CellAddress delta_;
    std::vector<WrittenRange> written_;
    size_t nextWritten_ = 0;
    int32_t position_ = 0;
    // Only a quoted text reads it, and a formula with one keeps its bytes in place.
    std::string_view input_;
};

// VELMOR's functions in the other programs' terms.
Node toForeign(Node out) {
    for (Node& a : out.args) a = toForeign(std::move(a));
    if (out.type == Node::kUnary) return negated(std::move(out.args[0]));
    if (out.type != Node::kCall) return out;
    std::vector<Node>& args = out.args;
    const std::string f = out.text;
    if (f == "Sum") return call("SUM", std::move(args));
    if (f == "Count") return call("COUNTA", std::move(args));
    // The sum over the non-empty cells, texts counting 0 among them.
    if (f == "Avg") return binary("/", call("SUM", {args[0]}), call("COUNTA", {args[0]}));
    if (f == "If") return call("IF", std::move(args));
    // Int rounds up, Round takes half up, Abs drops the fraction.
    if (f == "Int") return negated(call("INT", {negated(std::move(args[0]))}));
    if (f == "Round") return call("INT", {binary("+", std::move(args[0]), number(0.5))});
    if (f == "Abs") return call("TRUNC", {call("ABS", std::move(args))});
    // VELMOR's string functions count Shift-JIS bytes, as the "B" forms of the others do.
    if (f == "Left$") return call("LEFTB", std::move(args));
    if (f == "Right$") return call("RIGHTB", std::move(args));
    if (f == "Mid$") return call("MIDB", std::move(args));
    std::string upper;
    for (char c : f) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return call(upper, std::move(args));  // the trigonometric functions
}

std::string numberText(double v) {
    if (!std::isfinite(v)) throw NoEquivalent{};
    char digits[64];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    return std::string(digits, r.ptr);
}

std::string quotedSheet(const std::string& name) {
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

class ForeignWriter {
public:
    ForeignWriter(FormulaDialect dialect, const CellAddress& owner, const SheetNameOfPage& sheetName, int* maxPage)
        : dialect_(dialect), owner_(owner), sheetName_(sheetName), maxPage_(maxPage) {}

    std::string write(const Node& n) {
        switch (n.type) {
        case Node::kNumber: return numberText(n.number);
        case Node::kString: {
            std::string out = "\"";
            for (char c : n.text) {
                out += c;
                if (c == '"') out += '"';
            }
            return out + "\"";
        }
        case Node::kRef:
            if (dialect_ == FormulaDialect::kExcel) return sheetPrefix(n.a.page, n.a.page) + cell(n.a, n.flagsA);
            return "[" + odsCell(n.a, n.flagsA, n.a.page != owner_.page) + "]";
        case Node::kRange: {
            CellAddress a = n.a, b = n.b;
            if (dialect_ == FormulaDialect::kExcel)
                return sheetPrefix(a.page, b.page) + cell(a, n.flagsA) + ":" + cell(b, n.flagsB);
            const bool sheets = a.page != owner_.page || b.page != owner_.page;
            return "[" + odsCell(a, n.flagsA, sheets) + ":" + odsCell(b, n.flagsB, sheets) + "]";
        }
        case Node::kUnary: return "-" + operand(n.args[0], 5, false);
        case Node::kBinary:
            return operand(n.args[0], precedence(n), false) + n.text + operand(n.args[1], precedence(n), true);
        case Node::kCall: {
            std::string out = n.text + "(";
            bool first = true;
            for (const Node& arg : n.args) {
                // LibreOffice takes no sheet range ('S1:S3'!A1) in .xlsx: a range over pages is
                // the same range on each sheet, which SUM and COUNTA take as a list.
                const int pages = arg.type == Node::kRange ? arg.b.page - arg.a.page + 1 : 1;
                if (dialect_ == FormulaDialect::kExcel && pages > 1) {
                    if (pages > 255) throw NoEquivalent{};
                    for (int page = arg.a.page; page <= arg.b.page; ++page) {
                        Node one = arg;
                        one.a.page = one.b.page = page;
                        if (!first) out += ",";
                        first = false;
                        out += write(one);
                    }
                    continue;
                }
                if (!first) out += dialect_ == FormulaDialect::kExcel ? "," : ";";
                first = false;
                out += write(arg);
            }
            return out + ")";
        }
        }
        throw NoEquivalent{};
    }

private:
    std::string operand(const Node& n, int outer, bool right) {
        int p = precedence(n);
        if (p < outer || (right && p == outer && p < 5)) return "(" + write(n) + ")";
        return write(n);
    }

    void reads(int page) {
        if (maxPage_ && page > *maxPage_) *maxPage_ = page;
    }

    std::string cell(const CellAddress& a, int flags) {
        std::string letters = columnLetters(a.column);
        if (letters.empty() || a.row < 1) throw NoEquivalent{};
        return std::string(flags & kRefColumnFixed ? "$" : "") + letters + (flags & kRefRowFixed ? "$" : "") +
               std::to_string(a.row);
    }

    std::string sheetPrefix(int firstPage, int lastPage) {
        reads(firstPage);
        reads(lastPage);
        if (firstPage == owner_.page && lastPage == owner_.page) return "";
        std::string name = sheetName_(firstPage);
        if (lastPage != firstPage) name += ":" + sheetName_(lastPage);
        return quotedSheet(name) + "!";
    }

    std::string odsCell(const CellAddress& a, int flags, bool withSheet) {
        std::string out;
        // A fixed page is an absolute sheet; a page that moves with the formula a relative one.
        if (withSheet) {
            reads(a.page);
            out = (flags & kRefPageFixed ? "$" : "") + quotedSheet(sheetName_(a.page));
        }
        return out + "." + cell(a, flags);
    }

    FormulaDialect dialect_;
    CellAddress owner_;
    const SheetNameOfPage& sheetName_;
    int* maxPage_;
};

// ---------------------------------------------------------------------------------------------
// The other programs' formulas as a tree

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameByte(char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Where a relative row of a reference stands in a formula's text: its digits and the row.
struct RowDigits {
    size_t at, length;
    int row;
};

class ForeignParser {
public:
    ForeignParser(std::string_view text, FormulaDialect dialect, const CellAddress& owner,
                  const PageOfSheetName& pageOf)
        : s_(text), dialect_(dialect), owner_(owner), pageOf_(pageOf) {}

    // With rows, the parse notes the digits of every relative row it reads, and whether the
    // tree depends on how the references compare to each other (then another text with other
    // rows need not translate alike).
    void noteRows(std::vector<RowDigits>* rows) { rows_ = rows; }
    bool comparedReferences() const { return comparedReferences_; }

    Node whole() {
        Node n = comparison();
        blanks();
        if (p_ != s_.size()) throw NoEquivalent{};
        return n;
    }

private:
    void blanks() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
    }
    bool take(std::string_view t) {
        blanks();
        if (s_.substr(p_, t.size()) != t) return false;
        p_ += t.size();
        return true;
    }
    void enter() {
        if (++depth_ > 200) throw TooDeep{};
    }

    Node comparison() {
        enter();
        Node left = additive();
        for (;;) {
            std::string op;
            for (const char* candidate : {"<=", ">=", "<>", "=", "<", ">"})
                if (take(candidate)) {
                    op = candidate;
                    break;
                }
            if (op.empty()) break;
            left = binary(op, std::move(left), additive());
        }
        if (take("&")) throw NoEquivalent{};  // joining texts
        --depth_;
        return left;
    }
    Node additive() {
        Node left = multiplicative();
        for (;;) {
            if (take("+"))
                left = binary("+", std::move(left), multiplicative());
            else if (take("-"))
                left = binary("-", std::move(left), multiplicative());
            else
                return left;
        }
    }
    Node multiplicative() {
        Node left = power();
        for (;;) {
            if (take("*"))
                left = binary("*", std::move(left), power());
            else if (take("/"))
                left = binary("/", std::move(left), power());
            else
                return left;
        }
    }
    Node power() {
        Node left = sign();
        while (take("^")) left = binary("^", std::move(left), sign());
        return left;
    }
    Node sign() {
        enter();
        Node n;
        if (take("-"))
            n = negated(sign());
        else if (take("+"))
            n = sign();
        else
            n = percent();
        --depth_;
        return n;
    }
    Node percent() {
        Node n = primary();
        while (take("%")) n = binary("/", std::move(n), number(100));
        return n;
    }

    Node primary() {
        blanks();
        if (p_ >= s_.size()) throw NoEquivalent{};
        char c = s_[p_];
        if (c == '(') {
            ++p_;
            Node n = comparison();
            if (!take(")")) throw NoEquivalent{};
            return n;
        }
        if (isDigit(c) || (c == '.' && p_ + 1 < s_.size() && isDigit(s_[p_ + 1]))) return numberLiteral();
        if (c == '"') return stringLiteral();
        if (dialect_ == FormulaDialect::kOpenFormula && c == '[') return odsReference();
        if (dialect_ == FormulaDialect::kExcel && c == '\'') return excelReference(quotedName());
        if (isNameByte(c)) return word();
        throw NoEquivalent{};
    }

    Node numberLiteral() {
        size_t start = p_;
        while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
        if (p_ < s_.size() && s_[p_] == '.') {
            ++p_;
            while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            size_t q = p_ + 1;
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
            if (q < s_.size() && isDigit(s_[q])) {
                p_ = q;
                while (p_ < s_.size() && isDigit(s_[p_])) ++p_;
            }
        }
        double v = 0;
        auto r = std::from_chars(s_.data() + start, s_.data() + p_, v);
        if (r.ec != std::errc() || r.ptr != s_.data() + p_) throw NoEquivalent{};
        return number(v);
    }

    Node stringLiteral() {
        ++p_;
        Node n;
        n.type = Node::kString;
        for (;;) {
            if (p_ >= s_.size()) throw NoEquivalent{};
            char c = s_[p_++];
            if (c == '"') {
                if (p_ < s_.size() && s_[p_] == '"') throw NoEquivalent{};  // VELMOR texts hold no quote
                return n;
            }
            n.text += c;
            // A double-byte character is copied whole: its second byte may look like a quote.
            if (static_cast<unsigned char>(c) >= 0x81 && p_ < s_.size() &&
                ((static_cast<unsigned char>(c) <= 0x9F) || (static_cast<unsigned char>(c) >= 0xE0)))
                n.text += s_[p_++];
        }
    }

    std::string quotedName() {
        ++p_;  // the opening quote
        std::string name;
        for (;;) {
            if (p_ >= s_.size()) throw NoEquivalent{};
            char c = s_[p_++];
            if (c == '\'') {
                if (p_ < s_.size() && s_[p_] == '\'') {
                    name += '\'';
                    ++p_;
                    continue;
                }
                return name;
            }
            name += c;
        }
    }

    int page(std::string_view name) {
        int p = pageOf_(name);
        if (p < 1 || p > tableSize().pages) throw NoEquivalent{};
        return p;
    }

    // [$]letters[$]digits at the position, within the table.
    void cellAddress(CellAddress& a, int& flags) {
        flags = kRefValid;
        if (p_ < s_.size() && s_[p_] == '$') {
            flags |= kRefColumnFixed;
            ++p_;
        }
        int64_t column = 0;
        size_t letters = 0;
        while (p_ < s_.size() && isLetter(s_[p_]) && letters < 4) {
            column = column * 26 + (upperAscii(s_.substr(p_, 1))[0] - 'A' + 1);
            ++p_;
            ++letters;
        }
        if (p_ < s_.size() && s_[p_] == '$') {
            flags |= kRefRowFixed;
            ++p_;
        }
        int64_t row = 0;
        size_t digits = 0;
        const size_t rowAt = p_;
        while (p_ < s_.size() && isDigit(s_[p_]) && digits < 10) {
            row = row * 10 + (s_[p_] - '0');
            ++p_;
            ++digits;
        }
        const TableSize& t = tableSize();
        if (letters == 0 || digits == 0 || column > t.columns || column > 702 || row < 1 || row > t.rows)
            throw NoEquivalent{};
        a.column = static_cast<int>(column);
        a.row = static_cast<int>(row);
        if (rows_ && !(flags & kRefRowFixed)) rows_->push_back({rowAt, digits, a.row});
    }

    Node reference(int firstPage, int lastPage) {
        Node n;
        n.type = Node::kRef;
        n.a.page = firstPage;
        cellAddress(n.a, n.flagsA);
        if (p_ < s_.size() && s_[p_] == ':') {
            ++p_;
            n.type = Node::kRange;
            n.b.page = lastPage;
            cellAddress(n.b, n.flagsB);
        } else if (lastPage != firstPage) {
            // One cell on several sheets: a range over pages.
            n.type = Node::kRange;
            n.b = n.a;
            n.b.page = lastPage;
            n.flagsB = n.flagsA;
        }
        return n;
    }

    // After a sheet name: [":" other sheet] "!" address.
    Node excelReference(const std::string& name) {
        std::string first = name, last = name;
        size_t colon = name.find(':');
        if (colon != std::string::npos) {
            first = name.substr(0, colon);
            last = name.substr(colon + 1);
        }
        if (!take("!")) throw NoEquivalent{};
        return reference(page(first), page(last));
    }

    Node word() {
        size_t start = p_;
        while (p_ < s_.size() && isNameByte(s_[p_])) ++p_;
        std::string w(s_.substr(start, p_ - start));
        if (p_ < s_.size() && s_[p_] == '(') {
            ++p_;
            return function(w);
        }
        if (dialect_ == FormulaDialect::kExcel) {
            if (p_ < s_.size() && s_[p_] == '!') return excelReference(w);
            if (p_ < s_.size() && s_[p_] == ':') {
                // Sheet1:Sheet3!A1; a range A1:B2 has no "!" after its second corner
                size_t save = p_++;
                size_t second = p_;
                while (p_ < s_.size() && isNameByte(s_[p_])) ++p_;
                if (p_ < s_.size() && s_[p_] == '!')
                    return excelReference(w + ":" + std::string(s_.substr(second, p_ - second)));
                p_ = save;
            }
        }
        const std::string upper = upperAscii(w);
        if (upper == "TRUE") return number(1);
        if (upper == "FALSE") return number(0);
        if (dialect_ == FormulaDialect::kExcel) {
            p_ = start;
            Node n = reference(owner_.page, owner_.page);
            if (n.type == Node::kRange) n.b.page = n.a.page;
            return n;
        }
        throw NoEquivalent{};
    }

    // Inside "[...]": [$]['sheet'|sheet].address [":" [[$]sheet].address]
    Node odsReference() {
        ++p_;
        // The page of a corner, and whether its sheet is absolute ("$"); a corner without a sheet
        // takes the fallback's.
        bool fixed = false;
        auto sheetPart = [&](int fallback) {
            const bool fallbackFixed = fixed;
            fixed = p_ < s_.size() && s_[p_] == '$';
            if (fixed) ++p_;
            if (p_ < s_.size() && s_[p_] == '.') {
                ++p_;
                fixed = fallbackFixed;
                return fallback;
            }
            std::string name;
            if (p_ < s_.size() && s_[p_] == '\'') {
                name = quotedName();
            } else {
                size_t start = p_;
                while (p_ < s_.size() && s_[p_] != '.' && s_[p_] != ']') ++p_;
                name = std::string(s_.substr(start, p_ - start));
            }
            if (p_ >= s_.size() || s_[p_] != '.') throw NoEquivalent{};
            ++p_;
            return page(name);
        };
        Node n;
        n.type = Node::kRef;
        n.a.page = sheetPart(owner_.page);
        cellAddress(n.a, n.flagsA);
        if (fixed && n.a.page != owner_.page) n.flagsA |= kRefPageFixed;
        if (p_ < s_.size() && s_[p_] == ':') {
            ++p_;
            n.type = Node::kRange;
            n.b.page = sheetPart(n.a.page);
            cellAddress(n.b, n.flagsB);
            if (fixed) n.flagsB |= kRefPageFixed;
        }
        if (p_ >= s_.size() || s_[p_] != ']') throw NoEquivalent{};
        ++p_;
        return n;
    }

    Node function(const std::string& rawName) {
        std::string name = upperAscii(rawName);
        for (std::string_view prefix : {"_XLFN.", "OF:", "COM.MICROSOFT."})
            if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        std::vector<Node> args;
        const char separator = dialect_ == FormulaDialect::kExcel ? ',' : ';';
        if (!take(")")) {
            for (;;) {
                args.push_back(comparison());
                if (take(")")) break;
                if (!take(std::string_view(&separator, 1))) throw NoEquivalent{};
            }
        }
        return fromForeignCall(name, std::move(args));
    }

    static bool same(const Node& a, const Node& b) {
        if (a.type != b.type || a.text != b.text || a.args.size() != b.args.size()) return false;
        if (a.type == Node::kNumber && a.number != b.number) return false;
        if ((a.type == Node::kRef || a.type == Node::kRange) &&
            (a.a != b.a || a.b != b.b || a.flagsA != b.flagsA || a.flagsB != b.flagsB))
            return false;
        for (size_t i = 0; i < a.args.size(); ++i)
            if (!same(a.args[i], b.args[i])) return false;
        return true;
    }
    // If(x<0,-x,x), the form ABS(x) is read as.
    static bool isAbsolute(const Node& n) {
        if (n.type != Node::kCall || n.text != "If" || n.args.size() != 3) return false;
        const Node &condition = n.args[0], &x = n.args[2];
        return condition.type == Node::kBinary && condition.text == "<" && same(condition.args[0], x) &&
               condition.args[1].type == Node::kNumber && condition.args[1].number == 0 && same(negated(x), n.args[1]);
    }

    static bool singleByteText(const Node& n) {
        if (n.type != Node::kString) return false;
        for (char c : n.text)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }

    static Node asRange(Node n) {
        if (n.type == Node::kRef) {
            n.type = Node::kRange;
            n.b = n.a;
        }
        if (n.type != Node::kRange) throw NoEquivalent{};
        return n;
    }

    // SUM or COUNTA of 1 to 30 ranges: VELMOR's Sum or Count of each, added.
    Node sumOfRanges(const std::string& name, std::vector<Node> args) {
        const char* velmor = name == "SUM" ? "Sum" : "Count";
        // The same box on consecutive sheets, as a range over pages is written, is one range.
        std::vector<Node> ranges;
        for (Node& a : args) {
            Node r = asRange(std::move(a));
            if (!ranges.empty()) {
                Node& last = ranges.back();
                if (r.a.page == r.b.page && r.a.page == last.b.page + 1 && r.a.column == last.a.column &&
                    r.a.row == last.a.row && r.b.column == last.b.column && r.b.row == last.b.row) {
                    last.b.page = r.b.page;
                    continue;
                }
            }
            ranges.push_back(std::move(r));
        }
        Node total = call(velmor, {std::move(ranges[0])});
        for (size_t i = 1; i < ranges.size(); ++i)
            total = binary("+", std::move(total), call(velmor, {std::move(ranges[i])}));
        return total;
    }

    Node fromForeignCall(const std::string& name, std::vector<Node> args) {
        auto count = [&](size_t low, size_t high) {
            if (args.size() < low || args.size() > high) throw NoEquivalent{};
        };
        // Ranges merged where they are the same box on consecutive sheets; ABS recognised
        // inside TRUNC by its operands being the same.
        if (((name == "SUM" || name == "COUNTA") && args.size() > 1) || name == "TRUNC") comparedReferences_ = true;
        if (name == "SUM" || name == "COUNTA") {
            count(1, 30);
            return sumOfRanges(name, std::move(args));
        }
        if (name == "IF") {
            count(2, 3);
            if (args.size() == 2) args.push_back(number(0));
            return call("If", std::move(args));
        }
        if (name == "INT") {
            count(1, 1);
            // INT(x+0.5) is how VELMOR's Round is written: the largest integer not above x + 0.5.
            Node& x = args[0];
            if (x.type == Node::kBinary && x.text == "+" && x.args[1].type == Node::kNumber && x.args[1].number == 0.5)
                return call("Round", {std::move(x.args[0])});
            return negated(call("Int", {negated(std::move(args[0]))}));
        }
        if (name == "TRUNC" && args.size() == 1 && args[0].type == Node::kCall && args[0].text == "ABS" &&
            args[0].args.size() == 1)
            return call("Abs", std::move(args[0].args));
        if (name == "TRUNC" && args.size() == 1 && isAbsolute(args[0]))
            return call("Abs", {std::move(args[0].args[2])});  // TRUNC of ABS, as ABS is read below
        if (name == "ABS") {
            // VELMOR's Abs drops the fraction: the value itself, or its negation.
            count(1, 1);
            Node x = args[0];
            return call("If", {binary("<", x, number(0)), negated(x), x});
        }
        if (name == "ROUND" &&
            (args.size() == 1 || (args.size() == 2 && args[1].type == Node::kNumber && args[1].number == 0))) {
            // Half away from zero: VELMOR's Round (half up) of the magnitude, with the sign.
            Node x = args[0];
            return call("If", {binary("<", x, number(0)), negated(call("Round", {negated(x)})), call("Round", {x})});
        }
        if (name == "AVERAGE" && args.size() == 1 && (args[0].type == Node::kRange || args[0].type == Node::kRef))
            return call("Avg", {asRange(std::move(args[0]))});
        for (const char* trig : {"SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN"}) {
            if (name != trig) continue;
            count(1, 1);
            std::string velmor = std::string(1, trig[0]) + upperAscii(trig + 1);
            for (size_t i = 1; i < velmor.size(); ++i) velmor[i] = static_cast<char>(velmor[i] - 'A' + 'a');
            return call(velmor, std::move(args));
        }
        // LEFT, RIGHT and MID count characters: the same as VELMOR's byte counts only for a
        // text known to be of single bytes.
        const bool characters = name == "LEFT" || name == "RIGHT" || name == "MID";
        if (characters && (args.empty() || !singleByteText(args[0]))) throw NoEquivalent{};
        if (name == "LEFT" || name == "RIGHT" || name == "LEFTB" || name == "RIGHTB") {
            count(1, 2);
            if (args.size() == 1) args.push_back(number(1));
            return call(name[0] == 'L' ? "Left$" : "Right$", std::move(args));
        }
        if (name == "MID" || name == "MIDB") {
            count(3, 3);
            return call("Mid$", std::move(args));
        }
        if ((name == "TRUE" || name == "FALSE") && args.empty()) return number(name == "TRUE" ? 1 : 0);
        throw NoEquivalent{};
    }

    std::string_view s_;
    size_t p_ = 0;
    int depth_ = 0;
    FormulaDialect dialect_;
    CellAddress owner_;
    const PageOfSheetName& pageOf_;
    std::vector<RowDigits>* rows_ = nullptr;
    bool comparedReferences_ = false;
};

class VelmorWriter {
public:
    // dRow moves every relative row: the tree of a formula read at another row of its column.
    explicit VelmorWriter(const CellAddress& owner, int dRow = 0) : owner_(owner), dRow_(dRow) {}

    std::string write(const Node& n) {
        switch (n.type) {
        case Node::kNumber: return numberText(n.number);
        case Node::kString:
            if (n.text.find('"') != std::string::npos) throw NoEquivalent{};
            return "\"" + n.text + "\"";
        case Node::kRef: return address(moved(n.a, n.flagsA), n.flagsA, owner_.page);
        case Node::kRange:
            return address(moved(n.a, n.flagsA), n.flagsA, owner_.page) + ":" +
                   address(moved(n.b, n.flagsB), n.flagsB, n.a.page);
        case Node::kUnary: {
            // One sign per operand: the operand is a primary or in parentheses.
            const Node& o = n.args[0];
            return "-" + (precedence(o) == 6 ? write(o) : "(" + write(o) + ")");
        }
        case Node::kBinary: {
            int p = precedence(n);
            return operand(n.args[0], p, false) + n.text + operand(n.args[1], p, true);
        }
        case Node::kCall: {
            // Only the functions this side has; a range stands only inside a range function.
            static const char* const known[] = {"Sum", "Count", "Avg",  "If",   "Int",  "Round", "Abs",    "Sin",
                                                "Cos", "Tan",   "Asin", "Acos", "Atan", "Left$", "Right$", "Mid$"};
            bool ok = false;
            for (const char* k : known) ok = ok || n.text == k;
            if (!ok) throw NoEquivalent{};
            const bool rangeFunction = n.text == "Sum" || n.text == "Count" || n.text == "Avg";
            std::string out = n.text + "(";
            for (size_t i = 0; i < n.args.size(); ++i) {
                if ((n.args[i].type == Node::kRange) != (rangeFunction && i == 0)) throw NoEquivalent{};
                if (i) out += ",";
                out += write(n.args[i]);
            }
            return out + ")";
        }
        }
        throw NoEquivalent{};
    }

private:
    std::string operand(const Node& n, int outer, bool right) {
        if (n.type == Node::kRange) throw NoEquivalent{};
        int p = precedence(n);
        if (p < outer || (right && p == outer) || (right && p == 5 && outer < 5)) return "(" + write(n) + ")";
        return write(n);
    }
    static std::string address(const CellAddress& a, int flags, int currentPage) {
        std::string out;
        if (!appendCellAddress(out, a, flags | kRefValid, currentPage)) throw NoEquivalent{};
        return out;
    }
    CellAddress moved(CellAddress a, int flags) const {
        if (!(flags & kRefRowFixed)) a.row += dRow_;
        return a;
    }
    CellAddress owner_;
    int dRow_;
};

}  // namespace

std::optional<std::string> formulaToForeign(const Cell& cell, FormulaDialect dialect, const SheetNameOfPage& sheetName,
                                            int* maxPage) {
    try {
        Node tree = toForeign(CodeReader(cell).whole());
        // A comparison gives 1 or 0 here, TRUE or FALSE there.
        if (tree.type == Node::kBinary && isComparison(tree.text)) tree = call("IF", {tree, number(1), number(0)});
        int highest = 0;
        std::string text = ForeignWriter(dialect, cell.address, sheetName, &highest).write(tree);
        if (maxPage && highest > *maxPage) *maxPage = highest;
        return text;
    } catch (const NoEquivalent&) { return std::nullopt; }
}

namespace {
std::string_view withoutPrefix(std::string_view formula) {
    if (formula.compare(0, 3, "of:") == 0) formula.remove_prefix(3);
    if (!formula.empty() && formula[0] == '=') formula.remove_prefix(1);
    return formula;
}

// The translation; with rows, where the relative rows stand in the text, and with tree, the
// tree of a formula translated.
std::optional<std::string> translated(std::string_view formula, FormulaDialect dialect, const CellAddress& owner,
                                      const PageOfSheetName& pageOf, bool* tooDeep,
                                      std::vector<RowDigits>* rows = nullptr, bool* comparedReferences = nullptr,
                                      Node* keep = nullptr) {
    if (tooDeep) *tooDeep = false;
    try {
        ForeignParser parser(formula, dialect, owner, pageOf);
        parser.noteRows(rows);
        Node tree = parser.whole();
        if (comparedReferences) *comparedReferences = parser.comparedReferences();
        if (tree.type == Node::kRange) return std::nullopt;  // a range stands only in a range function
        std::string text = "=" + VelmorWriter(owner).write(tree);
        if (text.size() > 1024) return std::nullopt;
        if (keep) *keep = std::move(tree);
        return text;
    } catch (const TooDeep&) {
        if (tooDeep) *tooDeep = true;
        return std::nullopt;
    } catch (const NoEquivalent&) { return std::nullopt; }
}
}  // namespace

std::optional<std::string> formulaFromForeign(std::string_view formula, FormulaDialect dialect,
                                              const CellAddress& owner, const PageOfSheetName& pageOf, bool* tooDeep) {
    return translated(withoutPrefix(formula), dialect, owner, pageOf, tooDeep);
}

// The last formula translated in each column of a page, with its tree and where its relative
// rows stand in its text.
struct ForeignTranslations::Column {
    std::string text;  // without its prefix
    int row = 0;
    std::vector<RowDigits> rows;
    Node tree;
};

ForeignTranslations::ForeignTranslations(FormulaDialect dialect, PageOfSheetName pageOf)
    : dialect_(dialect), pageOf_(std::move(pageOf)) {}

ForeignTranslations::~ForeignTranslations() = default;

namespace {
// Whether text is the formula of column moved down by dRow rows: the same bytes, except that
// each relative row is that row moved (its digits may be more or fewer, even with leading
// zeros, as the parser reads them alike). Such a text parses as the column's formula does, at
// every step, to the same tree with those rows moved, as long as the rows stay in the table.
bool movedCopy(std::string_view text, std::string_view known, const std::vector<RowDigits>& rows, int dRow) {
    size_t i = 0, j = 0;
    for (const RowDigits& d : rows) {
        if (d.at < i) return false;
        const size_t same = d.at - i;
        if (text.size() - j < same || text.substr(j, same) != known.substr(i, same)) return false;
        i = d.at + d.length;
        j += same;
        int64_t row = 0;
        const size_t start = j;
        while (j < text.size() && isDigit(text[j]) && j - start < 10) row = row * 10 + (text[j++] - '0');
        if (j == start || j - start > 9 || (j < text.size() && isDigit(text[j]))) return false;
        if (row != static_cast<int64_t>(d.row) + dRow || row < 1 || row > tableSize().rows) return false;
    }
    return text.substr(j) == known.substr(i);
}
}  // namespace

std::optional<std::string> ForeignTranslations::translate(std::string_view formula, const CellAddress& owner,
                                                          bool* tooDeep) {
    formula = withoutPrefix(formula);
    const auto key = std::make_pair(owner.page, owner.column);
    auto known = columns_.find(key);
    if (known != columns_.end()) {
        const Column& c = *known->second;
        const int dRow = owner.row - c.row;
        if (movedCopy(formula, c.text, c.rows, dRow)) {
            try {
                std::string text = "=" + VelmorWriter(owner, dRow).write(c.tree);
                if (text.size() <= 1024) {
                    if (tooDeep) *tooDeep = false;
                    return text;
                }
            } catch (const NoEquivalent&) {
                // translated in full below, which says why
            }
        }
    }
    auto column = std::make_unique<Column>();
    bool compared = false;
    std::optional<std::string> result =
        translated(formula, dialect_, owner, pageOf_, tooDeep, &column->rows, &compared, &column->tree);
    if (!result || compared) return result;
    column->text = std::string(formula);
    column->row = owner.row;
    columns_[key] = std::move(column);
    return result;
}
