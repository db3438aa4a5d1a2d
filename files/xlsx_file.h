/*
 * Declares how a workbook's bytes become a BookDocument and how a BookDocument goes back out to a
 * stream.
 */
#pragma once
// Office Open XML workbooks (.xlsx).
#include <iosfwd>
#include <string_view>
#include <vector>

#include "files/book_exchange.h"

ForeignReadResult readXlsx(BookDocument& doc, std::string_view bytes, std::vector<CachedValue>* cached,
                           FontMeasure* fonts = nullptr, ProgressSink* progress = nullptr);
bool writeXlsx(const BookDocument& doc, std::ostream& out);
