/*
 * Declares reading a book from .ods bytes and writing one to a stream.
 */
#pragma once
// OpenDocument spreadsheets (.ods).
#include <iosfwd>
#include <string_view>
#include <vector>

#include "files/book_exchange.h"

ForeignReadResult readOds(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                          FontMeasure* fonts = nullptr, ProgressSink* progress = nullptr);
// Tables are generated while the archive is written, so doc must not change during the call.
bool writeOds(const BookDocument& doc, std::ostream& out);
