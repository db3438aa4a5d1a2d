/*
 * Turns compiled code into one line of text, so that a test can compare a whole formula with a
 * literal and a failure can be read directly. The entries are written in stored order with single
 * spaces between them, so both a missing entry and a swapped pair show up. References are first
 * moved by delta to the cell that runs the code. The overload for a cell works out that distance
 * itself, while code compiled without a book is rendered with the default one.
 */
#pragma once
// Helpers shared by the compiler tests: a readable rendering of a compiled formula.
#include <sstream>
#include <string>

#include "model/cell.h"
#include "model/code_entry.h"

namespace compiler_test {

// Columns count from 1 and one or two letters are written: 26 gives Z, and 27 gives n = 26, hence
// AA. The result holds for 1 to 702 (ZZ); beyond that the first character runs past Z.
inline std::string letters(int column) {
    std::string s;
    int n = column - 1;
    if (n / 26) s += static_cast<char>('A' + n / 26 - 1);
    s += static_cast<char>('A' + n % 26);
    return s;
}

// References always show their page ("1!B3", "$5!$B$30"); strings show "str(start,length)";
// a plug-in call shows "@" followed by "fn" for the entry that carries the function.
// delta: how far the cell that runs the code lies from the one it was compiled for.
inline std::string render(const FormulaCode& code, const CellAddress& delta = {}) {
    std::ostringstream out;
    for (int i = 0; i < code.size(); ++i) {
        const CodeEntry& e = code[i];
        if (i) out << ' ';
        switch (e.kind) {
        case kEntryNumber:
            // Behind a plug-in entry the number entry holds the function and not a value, so a
            // fixed word stands in for it and the expected text does not depend on the loaded
            // library. Testing i first keeps the index from reaching -1.
            if (i > 0 && code[i - 1].kind == kEntryPlugin)
                out << "fn";
            else
                out << e.number();
            break;
        case kEntryString: out << "str(" << e.text.start << ',' << e.text.length << ')'; break;
        case kEntryReference: {
            const int f = e.ref.flags;
            // Only the parts that are not fixed move: code compiled for B1 that reads A1 shows
            // 1!A3 when B3 runs it, while $A$1 stays as it is.
            const CellAddress a = referenceAt(e, delta);
            out << ((f & kRefPageFixed) ? "$" : "") << a.page << '!' << ((f & kRefColumnFixed) ? "$" : "")
                << letters(a.column) << ((f & kRefRowFixed) ? "$" : "") << a.row;
            break;
        }
        case kEntryAdd: out << '+'; break;
        case kEntrySubtract: out << '-'; break;
        case kEntryMultiply: out << '*'; break;
        case kEntryDivide: out << '/'; break;
        case kEntryModulo: out << '%'; break;
        case kEntryPower: out << "**"; break;
        case kEntryBitAnd: out << '&'; break;
        case kEntryBitOr: out << '|'; break;
        case kEntryNegate: out << "neg"; break;
        case kEntryNot: out << '!'; break;
        case kEntryEqual: out << '='; break;
        case kEntryNotEqual: out << "<>"; break;
        case kEntryGreater: out << '>'; break;
        case kEntryLess: out << '<'; break;
        case kEntryGreaterEqual: out << ">="; break;
        case kEntryLessEqual: out << "<="; break;
        case kEntryContains: out << '~'; break;
        case kEntryAnd: out << "&&"; break;
        case kEntryOr: out << "||"; break;
        case kEntrySum: out << "Sum"; break;
        case kEntrySumIf: out << "SumIf"; break;
        case kEntrySumIfCal: out << "SumIfCal"; break;
        case kEntryAvg: out << "Avg"; break;
        case kEntryAvgIf: out << "AvgIf"; break;
        case kEntryAvgIfCal: out << "AvgIfCal"; break;
        case kEntryCount: out << "Count"; break;
        case kEntryCountIf: out << "CountIf"; break;
        case kEntryPickUp: out << "PickUp"; break;
        case kEntryIf: out << "If"; break;
        case kEntryAsin: out << "Asin"; break;
        case kEntryAcos: out << "Acos"; break;
        case kEntryAtan: out << "Atan"; break;
        case kEntrySin: out << "Sin"; break;
        case kEntryCos: out << "Cos"; break;
        case kEntryTan: out << "Tan"; break;
        case kEntryRound: out << "Round"; break;
        case kEntryAbs: out << "Abs"; break;
        case kEntryInt: out << "Int"; break;
        case kEntryLeft: out << "Left$"; break;
        case kEntryRight: out << "Right$"; break;
        case kEntryMid: out << "Mid$"; break;
        case kEntryKbUri: out << "KbUri"; break;
        case kEntryKbKai: out << "KbKai"; break;
        case kEntryKbHaba: out << "KbHaba"; break;
        case kEntryPlugin: out << '@'; break;
        case kEntryEnd: out << "end"; break;
        // An entry kind not listed above still leaves a mark with its number, so the comparison
        // fails visibly instead of the entry dropping out.
        default: out << "?" << e.kind; break;
        }
    }
    return out.str();
}

// Cells with formulas of the same relative form can share one code, whose references are stored as
// for the cell it was compiled for. The delta makes the text show what this cell reads.
inline std::string render(const Cell& cell) { return render(cell.code(), cell.code().delta(cell.address)); }

}  // namespace compiler_test
