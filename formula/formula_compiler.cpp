// The formula compiler: a recursive descent over the text that writes the code and lists the
// cells and ranges read. It touches no book; formula/formula_linker.cpp ties the result in.
#include "formula/formula_compiler.h"

#include <cstring>
#include <vector>

#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/code_entry.h"
#include "formula/compiler_scan.h"
#include "formula/plugin_library.h"

using namespace formula_scan;

namespace {

// How the arguments of a function are written.
enum class Shape : uint8_t {
    Range,          // R ")"
    RangeCond,      // R, condition ")"
    RangeCondExpr,  // R, condition "," expression ")"
    One,            // E ")"
    Two,            // E "," E ")"
    Three,          // E "," E "," E ")"
};

struct FunctionEntry {
    char first;
    const char* rest;
    int32_t kind;
    Shape shape;
    int8_t capital1, capital2;  // positions in the name that take a capital besides the first, or -1
};

// Tried in this order within a group; the typed rest of the name need only be a prefix.
constexpr FunctionEntry kFunctions[] = {
    {'a', "vg", kEntryAvg, Shape::Range, -1, -1},        {'a', "bs", kEntryAbs, Shape::One, -1, -1},
    {'a', "vgif", kEntryAvgIf, Shape::RangeCond, 3, -1}, {'a', "vgifcal", kEntryAvgIfCal, Shape::RangeCondExpr, 3, 5},
    {'a', "cos", kEntryAcos, Shape::One, -1, -1},        {'a', "sin", kEntryAsin, Shape::One, -1, -1},
    {'a', "tan", kEntryAtan, Shape::One, -1, -1},        {'c', "os", kEntryCos, Shape::One, -1, -1},
    {'c', "ount", kEntryCount, Shape::Range, -1, -1},    {'c', "ountif", kEntryCountIf, Shape::RangeCond, 5, -1},
    {'i', "f", kEntryIf, Shape::Three, -1, -1},          {'i', "nt", kEntryInt, Shape::One, -1, -1},
    {'k', "buri", kEntryKbUri, Shape::Two, 2, -1},       {'k', "bkai", kEntryKbKai, Shape::Two, 2, -1},
    {'k', "bhaba", kEntryKbHaba, Shape::Two, 2, -1},     {'l', "eft$", kEntryLeft, Shape::Two, -1, -1},
    {'m', "id$", kEntryMid, Shape::Three, -1, -1},       {'p', "ickup", kEntryPickUp, Shape::RangeCondExpr, 4, -1},
    {'r', "ound", kEntryRound, Shape::One, -1, -1},      {'r', "ight$", kEntryRight, Shape::Two, -1, -1},
    {'s', "in", kEntrySin, Shape::One, -1, -1},          {'s', "um", kEntrySum, Shape::Range, -1, -1},
    {'s', "umif", kEntrySumIf, Shape::RangeCond, 3, -1}, {'s', "umifcal", kEntrySumIfCal, Shape::RangeCondExpr, 3, 5},
    {'t', "an", kEntryTan, Shape::One, -1, -1},
};

const FunctionEntry* findFunction(const char* name, size_t length) {
    const char* rest = name + 1;
    const size_t restLength = length - 1;
    for (const FunctionEntry& f : kFunctions) {
        if (f.first != name[0]) continue;
        if (std::strlen(f.rest) >= restLength && std::memcmp(f.rest, rest, restLength) == 0) return &f;
    }
    return nullptr;
}

// Deeper nesting of expressions (parentheses, arguments) than this is a syntax error; it keeps
// the recursion of the descent bounded whatever the text.
constexpr int kMaxDepth = 256;
// The plug-in name buffer of the file format's era: 99 characters and a terminator.
constexpr size_t kMaxPluginName = 99;

// The code as it grows (reused between compilations, so that a compile allocates nothing but the
// finished code and the lists when they grow) and the lists of what it reads.
struct Scratch {
    std::vector<CodeEntry>& code;
    std::vector<CellAddress>& links;
    std::vector<RangeReference>& ranges;
};

class Compiler {
public:
    Compiler(std::string& text, const CellAddress& owner, const TableSize& table, Scratch scratch)
        : s_(text.data()), n_(::strnlen(text.data(), text.size())), owner_(owner), table_(table), k_(scratch) {}

    // The whole formula: one expression up to the end of the text.
    int run() {
        if (int r = expression()) return r;
        if (pos_ != n_) return fail(kErrorSyntax, pos_);
        emit(kEntryEnd);
        return 0;
    }
    int errorPosition() const { return static_cast<int>(errorPos_); }

private:
    char at() const { return s_[pos_]; }  // pos_ <= n_ and s_[n_] is the terminator or beyond
    char next() const { return pos_ < n_ ? s_[pos_ + 1] : '\0'; }
    int fail(int code, size_t position) {
        errorPos_ = position;
        return code;
    }
    CodeEntry& emit(int32_t kind) {
        CodeEntry& e = k_.code.emplace_back();
        e.kind = kind;
        return e;
    }
    void emitNumber(double v) { emit(kEntryNumber).setNumber(v); }
    void emitReference(int32_t flags, const CellAddress& a) {
        CodeEntry& e = emit(kEntryReference);
        e.ref.flags = flags;
        e.ref.address = a;
    }

    // Every expression may begin with one "=".
    int expression() {
        if (depth_ >= kMaxDepth) return fail(kErrorSyntax, pos_);
        ++depth_;
        if (at() == '=') ++pos_;
        int r = logical();
        --depth_;
        return r;
    }

    // "&&" "||"
    int logical() {
        if (int r = comparison()) return r;
        for (;;) {
            int32_t kind;
            if (at() == '&' && next() == '&')
                kind = kEntryAnd;
            else if (at() == '|' && next() == '|')
                kind = kEntryOr;
            else
                return 0;
            pos_ += 2;
            if (int r = comparison()) return r;
            emit(kind);
        }
    }

    // "<" "<=" "<>" "=" "==" ">" ">=" "~" "~="
    int comparison() {
        if (int r = additive()) return r;
        for (;;) {
            int32_t kind;
            size_t width = 1;
            const char c = at(), d = next();
            if (c == '<') {
                kind = d == '=' ? kEntryLessEqual : d == '>' ? kEntryNotEqual : kEntryLess;
                if (d == '=' || d == '>') width = 2;
            } else if (c == '>') {
                kind = d == '=' ? kEntryGreaterEqual : kEntryGreater;
                if (d == '=') width = 2;
            } else if (c == '=') {
                kind = kEntryEqual;
                if (d == '=') width = 2;
            } else if (c == '~') {
                kind = kEntryContains;
                if (d == '=') width = 2;
            } else {
                return 0;
            }
            pos_ += width;
            if (int r = additive()) return r;
            emit(kind);
        }
    }

    int additive() {
        if (int r = multiplicative()) return r;
        for (;;) {
            int32_t kind;
            if (at() == '+')
                kind = kEntryAdd;
            else if (at() == '-')
                kind = kEntrySubtract;
            else
                return 0;
            ++pos_;
            if (int r = multiplicative()) return r;
            emit(kind);
        }
    }

    // A "*" that reaches this level is single: "**" was taken by power().
    int multiplicative() {
        if (int r = power()) return r;
        for (;;) {
            int32_t kind;
            if (at() == '*')
                kind = kEntryMultiply;
            else if (at() == '/')
                kind = kEntryDivide;
            else if (at() == '%')
                kind = kEntryModulo;
            else
                return 0;
            ++pos_;
            if (int r = power()) return r;
            emit(kind);
        }
    }

    // "**" "^" "&" "|", one level; "&&" and "||" are left for logical().
    int power() {
        if (int r = prefixed()) return r;
        for (;;) {
            int32_t kind;
            size_t width = 1;
            const char c = at(), d = next();
            if (c == '*' && d == '*') {
                kind = kEntryPower;
                width = 2;
            } else if (c == '^') {
                kind = kEntryPower;
            } else if (c == '&' && d != '&') {
                kind = kEntryBitAnd;
            } else if (c == '|' && d != '|') {
                kind = kEntryBitOr;
            } else {
                return 0;
            }
            pos_ += width;
            if (int r = prefixed()) return r;
            emit(kind);
        }
    }

    // At most one sign, then at most one "!": -!A1 is the not of the negated A1.
    int prefixed() {
        bool negate = false, invert = false;
        if (at() == '-') {
            negate = true;
            ++pos_;
        } else if (at() == '+') {
            ++pos_;
        }
        if (at() == '!') {
            invert = true;
            ++pos_;
        }
        if (int r = primary()) return r;
        if (negate) emit(kEntryNegate);
        if (invert) emit(kEntryNot);
        return 0;
    }

    int primary() {
        const size_t start = pos_;
        AddressScan a;
        if (scanAddress(s_, n_, pos_, owner_.page, table_, a)) {
            for (int i = 0; i < a.letterCount; ++i) s_[a.letters + i] = asciiUpper(s_[a.letters + i]);
            pos_ = a.end;
            emitReference(a.flags, a.address);
            recordReference(a.flags, a.address);
            return 0;
        }
        const char c = at();
        if (c == '"') {
            const size_t first = pos_ + 1;
            const char* close = static_cast<const char*>(std::memchr(s_ + first, '"', n_ - first));
            const size_t end = close ? static_cast<size_t>(close - s_) : n_;
            CodeEntry& e = emit(kEntryString);
            e.text.length = static_cast<int32_t>(end - first);
            e.text.start = static_cast<int32_t>(first);
            e.text.owner = owner_;
            pos_ = close ? end + 1 : n_;
            return 0;
        }
        if (c == '(') {
            ++pos_;
            if (int r = expression()) return r;
            if (at() != ')') return fail(kErrorSyntax, pos_);
            ++pos_;
            return 0;
        }
        if (c == '0' && next() == 'x') {
            double v;
            pos_ = hexEnd(s_, n_, pos_, v);
            emitNumber(v);
            return 0;
        }
        if (isDigit(c)) {
            const size_t end = decimalEnd(s_, n_, pos_);
            emitNumber(decimalValue(s_, pos_, end));
            pos_ = end;
            return 0;
        }
        return functionCall(start);
    }

    // The name runs from the operand's start to the first "(" anywhere in the rest.
    int functionCall(size_t start) {
        const char* open = static_cast<const char*>(std::memchr(s_ + start, '(', n_ - start));
        if (!open) return fail(kErrorGeneral, start);
        const size_t nameEnd = static_cast<size_t>(open - s_);
        for (size_t i = start; i < nameEnd; ++i) {
            if (isLeadByte(static_cast<unsigned char>(s_[i])))
                ++i;  // keep double-byte characters whole
            else
                s_[i] = asciiLower(s_[i]);
        }
        if (start == nameEnd) return fail(kErrorFunctionName, start);  // cannot happen: "(" is a primary of its own
        if (s_[start] == '@') return pluginCall(start, nameEnd);
        const FunctionEntry* f = findFunction(s_ + start, nameEnd - start);
        if (!f) return fail(kErrorFunctionName, start);
        pos_ = nameEnd + 1;
        emit(f->kind);
        if (int r = arguments(*f, start)) return r;
        s_[start] = asciiUpper(s_[start]);
        for (int8_t p : {f->capital1, f->capital2})
            if (p > 0 && start + p < nameEnd) s_[start + p] = asciiUpper(s_[start + p]);
        return 0;
    }

    int pluginCall(size_t start, size_t nameEnd) {
        const size_t length = nameEnd - start - 1;
        if (length == 0 || length > kMaxPluginName) return fail(kErrorFunctionName, start);
        PluginFunction fn = findPluginFunction(std::string(s_ + start + 1, length));
        if (!fn) return fail(kErrorFunctionName, start);
        pos_ = nameEnd + 1;
        emit(kEntryPlugin);
        emit(kEntryNumber).setPlugin(fn);
        if (argument(',') || argument(')')) return fail(kErrorGeneral, start);
        return 0;
    }

    // An argument expression that must stop at its separator; closed by an end entry.
    int argument(char separator) {
        if (int r = expression()) return r;
        if (at() != separator) return -1;
        ++pos_;
        emit(kEntryEnd);
        return 0;
    }

    int arguments(const FunctionEntry& f, size_t start) {
        switch (f.shape) {
        case Shape::One:
            if (argument(')')) return fail(kErrorGeneral, start);
            return 0;
        case Shape::Two:
            if (argument(',') || argument(')')) return fail(kErrorGeneral, start);
            return 0;
        case Shape::Three: {
            if (argument(',')) return fail(kErrorGeneral, start);
            const size_t second = k_.code.size();
            if (argument(',')) return fail(kErrorGeneral, start);
            if (f.kind == kEntryMid && k_.code.size() == second + 2 && k_.code[second].kind == kEntryNumber &&
                k_.code[second].number() < 1)
                return fail(kErrorGeneral, start);
            if (argument(')')) return fail(kErrorGeneral, start);
            return 0;
        }
        case Shape::Range:
        case Shape::RangeCond:
        case Shape::RangeCondExpr: break;
        }
        RangeReference range;
        if (!rangeArgument(range)) return fail(kErrorRangeName, start);
        if (f.shape == Shape::Range) {
            if (at() != ')') return fail(kErrorSyntax, pos_);
            ++pos_;
            return 0;
        }
        if (pos_ < n_) ++pos_;  // the separator after the range, whatever it is
        const RangeReference* outer = base_;
        base_ = &range;
        int r = f.shape == Shape::RangeCond ? argument(')') : argument(',');
        if (r == 0 && f.shape == Shape::RangeCondExpr) r = argument(')');
        base_ = outer;
        return r ? fail(kErrorGeneral, start) : 0;
    }

    // address ":" address, compiled as its two ordered corners and registered as read.
    bool rangeArgument(RangeReference& range) {
        AddressScan a, b;
        if (!scanAddress(s_, n_, pos_, owner_.page, table_, a)) return false;
        if (a.end >= n_ || s_[a.end] != ':') return false;
        if (!scanAddress(s_, n_, a.end + 1, a.address.page, table_, b)) return false;
        for (const AddressScan* x : {&a, &b})
            for (int i = 0; i < x->letterCount; ++i) s_[x->letters + i] = asciiUpper(s_[x->letters + i]);
        pos_ = b.end;
        range.firstColumn = a.address.column;
        range.lastColumn = b.address.column;
        range.firstRow = a.address.row;
        range.lastRow = b.address.row;
        range.firstPage = a.address.page;
        range.lastPage = b.address.page;
        range = normalisedRange(range);
        emitReference(kRefValid, CellAddress{range.firstColumn, range.firstRow, range.firstPage});
        emitReference(kRefValid, CellAddress{range.lastColumn, range.lastRow, range.lastPage});
        k_.ranges.push_back(range);
        return true;
    }

    // Outside a condition or per-cell expression a reference links to its cell; inside one it
    // reads what it sweeps while the function walks its range (fixed parts stay put).
    void recordReference(int32_t flags, const CellAddress& a) {
        if (!base_) {
            if (a != owner_) {
                k_.links.push_back(a);
                return;
            }
            // A cell links to no cell for reading itself, but it is its own reader: the box of
            // its own address makes the recalculation find it as a cycle, as for a range
            // around it.
            RangeReference self;
            self.firstColumn = self.lastColumn = a.column;
            self.firstRow = self.lastRow = a.row;
            self.firstPage = self.lastPage = a.page;
            k_.ranges.push_back(self);
            return;
        }
        RangeReference r;
        r.firstColumn = a.column;
        r.lastColumn = (flags & kRefColumnFixed) ? a.column : a.column + (base_->lastColumn - base_->firstColumn);
        r.firstRow = a.row;
        r.lastRow = (flags & kRefRowFixed) ? a.row : a.row + (base_->lastRow - base_->firstRow);
        r.firstPage = a.page;
        r.lastPage = (flags & kRefPageFixed) ? a.page : a.page + (base_->lastPage - base_->firstPage);
        k_.ranges.push_back(r);
    }

    char* s_;
    size_t n_;
    size_t pos_ = 0;
    size_t errorPos_ = 0;
    int depth_ = 0;
    const CellAddress owner_;
    const TableSize table_;
    Scratch k_;
    const RangeReference* base_ = nullptr;  // the innermost range base, inside conditions and expressions
};

}  // namespace

int compileFormulaEntries(std::string& text, const CellAddress& owner, const TableSize& table, CompiledFormula& out) {
    thread_local std::vector<CodeEntry> code;
    code.clear();
    out.code = FormulaCode();
    out.entries = nullptr;
    out.count = 0;
    out.links.clear();
    out.ranges.clear();
    out.errorPosition = 0;
    Compiler compiler(text, owner, table, Scratch{code, out.links, out.ranges});
    if (int r = compiler.run()) {
        out.errorPosition = compiler.errorPosition();
        out.links.clear();
        out.ranges.clear();
        return r;
    }
    out.entries = code.data();
    out.count = static_cast<int32_t>(code.size());
    return 0;
}

int compileFormulaText(std::string& text, const CellAddress& owner, const TableSize& table, CompiledFormula& out) {
    const int r = compileFormulaEntries(text, owner, table, out);
    if (r == 0) out.code = FormulaCode(out.entries, out.count);
    return r;
}
