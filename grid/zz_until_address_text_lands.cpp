// Stand-ins for the address texts while they are being written. Weak, so the real definitions
// replace them; this file goes once those are in.
#include <cctype>
#include <string>

#include "book/settings.h"
#include "formula/address_text.h"

// Writes cell addresses as text such as 2!AB10 and reads them back, with columns counted from 1
// and named A to ZZ.
__attribute__((weak)) std::string columnLetters(int column) {
    if (column < 1 || column > 702) return {};
    std::string t;
    // Column 28 gives AB: 27 / 26 - 1 = 0 is A and 27 % 26 = 1 is B.
    if (column > 26) t += static_cast<char>('A' + (column - 1) / 26 - 1);
    t += static_cast<char>('A' + (column - 1) % 26);
    return t;
}

__attribute__((weak)) std::string formatCellAddress(const CellAddress& a, int, int currentPage) {
    if (!insideTable(a.column, a.row, a.page)) return {};
    std::string t = a.page != currentPage ? std::to_string(a.page) + "!" : std::string();
    return t + columnLetters(a.column) + std::to_string(a.row);
}

__attribute__((weak)) int parseCellAddress(std::string& text, size_t& cursor, int defaultPage, CellAddress& address) {
    size_t i = cursor;
    int page = defaultPage;
    size_t digits = i;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // Leading digits are a page only when an exclamation mark follows; otherwise i stays on them
    // and the address fails for want of letters.
    if (digits > i && digits < text.size() && text[digits] == '!') {
        page = std::stoi(text.substr(i, digits - i));
        i = digits + 1;
    }
    int column = 0;
    size_t letters = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && letters < 2) {
        // AB becomes 1 * 26 + 2 = 28.
        column = column * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        ++i;
        ++letters;
    }
    size_t rowStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - rowStart < 9) ++i;
    // Failure leaves the caller's cursor and address as they were; the nine-digit limit keeps the
    // row within an int.
    if (letters == 0 || i == rowStart) return 0;
    address = CellAddress{column, std::stoi(text.substr(rowStart, i - rowStart)), page};
    cursor = i;
    return 1;
}
