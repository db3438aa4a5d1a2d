// The report of what a read from another program's file left out or changed.
#include "files/read_losses.h"

#include "files/exchange_texts.h"

namespace {
// The places a line names before it says only how many more there are.
constexpr size_t kPlacesShown = 5;
}  // namespace

void ReadLosses::add(Kind kind, const std::string& where) {
    ++counts_[kind];
    if (!where.empty() && places_[kind].size() < kPlacesShown) places_[kind].push_back(where);
}

bool ReadLosses::empty() const {
    for (int n : counts_)
        if (n) return false;
    return true;
}

std::string ReadLosses::message() const {
    std::string text = exchange_texts::lossesHead();
    for (int k = 0; k < kCount; ++k) {
        if (!counts_[k]) continue;
        text += "\n" + exchange_texts::lossKind(k) + ": " + std::to_string(counts_[k]);
        if (places_[k].empty()) continue;
        text += " (";
        for (size_t i = 0; i < places_[k].size(); ++i) text += (i ? " " : "") + places_[k][i];
        if (static_cast<size_t>(counts_[k]) > places_[k].size()) text += " ...";
        text += ")";
    }
    return text;
}
