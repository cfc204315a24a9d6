// SPDX-License-Identifier: MIT
// Shrinking a script that shows a difference to a smallest one that still
// does: delta debugging over its lines, then over the values of each "+"
// line, then its numbers renamed to small ones in the same order.
#ifndef SHRINK_H
#define SHRINK_H

#include <functional>
#include <string>
#include <vector>

// Whether a script still shows the difference. Each call may cost a run.
using StillDiffers = std::function<bool(const std::vector<std::string> &lines)>;

// The smallest script found within `budget` calls of stillDiffers; `calls`
// counts them. lines must show the difference.
std::vector<std::string> shrinkScript(std::vector<std::string> lines, const StillDiffers &stillDiffers,
                                      int budget, int &calls);

#endif
