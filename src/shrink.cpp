// SPDX-License-Identifier: MIT
// ddmin with complements only: the script is cut into n parts, and a part
// whose removal keeps the difference goes; the parts get finer until single
// items are tried.
#include "shrink.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "line_input.h"

namespace {

// Removes items of `items` while `keeps` says the rest still differs. At
// least `fewest` items stay.
template <typename T>
std::vector<T> ddmin(std::vector<T> items, size_t fewest,
                     const std::function<bool(const std::vector<T> &)> &keeps,
                     const std::function<bool()> &exhausted) {
  size_t parts = 2;
  while (items.size() > fewest && !exhausted()) {
    parts = std::min(parts, items.size());
    size_t chunk = (items.size() + parts - 1) / parts;
    bool removed = false;
    for (size_t start = 0; start < items.size() && !exhausted(); start += chunk) {
      if (items.size() - std::min(chunk, items.size() - start) < fewest) continue;
      std::vector<T> rest(items.begin(), items.begin() + static_cast<long>(start));
      rest.insert(rest.end(), items.begin() + static_cast<long>(std::min(start + chunk, items.size())),
                  items.end());
      if (keeps(rest)) {
        items = std::move(rest);
        parts = std::max<size_t>(parts - 1, 2);
        removed = true;
        break;
      }
    }
    if (removed) continue;
    if (parts >= items.size()) break;
    parts = std::min(parts * 2, items.size());
  }
  return items;
}

std::string joined(const std::vector<std::string> &words) {
  std::string line;
  for (const std::string &word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// A word that is a plain decimal int ("-12", "7"), and its value.
bool plainNumber(const std::string &word, long long &value) {
  const char *end = word.data() + word.size();
  auto [stop, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && stop == end && value >= -2147483648LL && value <= 2147483647LL;
}

}  // namespace

std::vector<std::string> shrinkScript(std::vector<std::string> lines, const StillDiffers &stillDiffers,
                                      int budget, int &calls) {
  calls = 0;
  auto exhausted = [&] { return calls >= budget; };
  auto keeps = [&](const std::vector<std::string> &candidate) {
    calls++;
    return stillDiffers(candidate);
  };
  lines = ddmin<std::string>(lines, 1, keeps, exhausted);

  for (size_t i = 0; i < lines.size() && !exhausted(); i++) {
    std::vector<std::string> words = wordsOf(lines[i]);
    if (words.size() < 3 || words[0] != "+") continue;
    std::vector<std::string> values(words.begin() + 1, words.end());
    auto keepsValues = [&](const std::vector<std::string> &fewer) {
      std::vector<std::string> candidate = lines;
      candidate[i] = "+ " + joined(fewer);
      return keeps(candidate);
    };
    values = ddmin<std::string>(values, 1, keepsValues, exhausted);
    lines[i] = "+ " + joined(values);
  }

  // Every plain number renamed to its rank among them, from 1, in one try.
  std::map<long long, long long> ranks;
  for (const std::string &line : lines) {
    for (const std::string &word : wordsOf(line)) {
      long long value = 0;
      if (plainNumber(word, value)) ranks[value] = 0;
    }
  }
  long long rank = 1;
  for (auto &[value, small] : ranks) small = rank++;
  std::vector<std::string> renamed;
  for (const std::string &line : lines) {
    std::vector<std::string> words = wordsOf(line);
    bool changed = false;
    for (std::string &word : words) {
      long long value = 0;
      if (plainNumber(word, value) && ranks[value] != value) {
        word = std::to_string(ranks[value]);
        changed = true;
      }
    }
    renamed.push_back(changed ? joined(words) : line);
  }
  if (renamed != lines && !exhausted() && keeps(renamed)) lines = renamed;
  return lines;
}
