#pragma once
// Copying to and pasting from the system clipboard as text.
#include <string>
#include <string_view>

#include "editing/selection.h"

class UserInterface;

// The most bytes a clipboard text of the copy commands holds, its terminating NUL included.
constexpr size_t kClipboardBlock = 64000;

// The text for the system clipboard of the selection's first page: each cell's entered text
// (formulas true) or displayed value, TAB between the cells of a row, LF between rows. A text
// that would not fit the block is cut where it would overflow, after the message through messages
// (or the process's user interface when null).
std::string copyToClipboard(const Selection& selection, bool formulas, UserInterface* messages = nullptr);

// Enters a clipboard text from the selection's cursor cell: one row per line (runs of CR and LF
// end a line), one cell per TAB-separated field, numbers without their thousands commas. Lines
// below the last row and fields right of the last column are dropped. The text ends at its first
// NUL byte, as on the clipboard.
void pasteFromClipboard(const Selection& selection, std::string_view text);
