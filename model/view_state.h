#pragma once
// ViewState, how a document is shown: its zoom, the font its headers are drawn with, and the view
// position its file keeps. The document owns it; its book points to it, as to its sizes.
#include <cstdint>

// Where a view of the book stands: the cursor cell and the first column and row it shows.
struct ViewPosition {
    int32_t column = 1;
    int32_t row = 1;
    int32_t page = 1;
    int32_t firstColumn = 1;
    int32_t firstRow = 1;
    friend bool operator==(const ViewPosition&, const ViewPosition&) = default;
};

struct ViewState {
    // At the zoom of the settings.
    ViewState();

    int zoom = 100;
    // The entry of the book's font table the headers are drawn with at this zoom; -1 until the
    // window's view registers it, when it is first laid out and when the zoom changes (the table
    // is the book's, so the entry is written with its fonts; painting only reads it).
    int headerFontIndex = -1;
    // Where the view stood when the book was last saved or read.
    ViewPosition savedCursor;
};
