#include "host.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::host {
namespace {

// The line and the cursor's place in it, as one text.
std::string placeOf(std::string_view line, std::size_t cursor) {
    std::string place(line);
    place += '\0';
    place += std::to_string(cursor);
    return place;
}

}  // namespace

TabKey::Action TabKey::press(std::string_view line, std::size_t cursor) {
    const std::string_view before = line.substr(0, cursor);
    const std::optional<Completions> found = complete(before);
    if (!found) {
        return {Action::Kind::InsertTab, {}};
    }
    const std::vector<std::string>& candidates = found->candidates;
    if (candidates.empty()) {
        return {Action::Kind::Beep, {}};
    }
    const std::string_view prefix = before.substr(before.size() - found->wordLength);
    // How far the candidates agree: in sorted order, as far as the first
    // and the last do.
    const std::string& first = candidates.front();
    const std::string& last = candidates.back();
    std::size_t agreed = 0;
    while (agreed < first.size() && agreed < last.size() && first[agreed] == last[agreed]) {
        ++agreed;
    }
    std::string more = first.substr(prefix.size(), agreed - prefix.size());
    if (candidates.size() == 1) {
        more += ' ';
    }
    if (!more.empty()) {
        // Several candidates are left: the next Tab here lists them.
        lastPlace.clear();
        if (candidates.size() > 1) {
            std::string completed(before);
            completed += more;
            completed += line.substr(cursor);
            lastPlace = placeOf(completed, cursor + more.size());
        }
        return {Action::Kind::Insert, std::move(more)};
    }
    std::string here = placeOf(line, cursor);
    if (here != lastPlace) {
        lastPlace = std::move(here);
        return {Action::Kind::Beep, {}};
    }
    std::string list = "\n";
    for (const std::string& candidate : candidates) {
        list += candidate;
        list += &candidate == &candidates.back() ? "\n" : "  ";
    }
    return {Action::Kind::List, std::move(list)};
}

}  // namespace vesk::host
