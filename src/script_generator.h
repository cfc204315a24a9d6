// SPDX-License-Identifier: MIT
// Seeded random scripts of the shell's commands, aimed at the faults trees
// have: repeated values, deletes of nodes with two children and of the
// root, prunes (lo above hi, empty and whole ranges), the empty tree, deep
// sorted runs and zigzags, the ends of int, invalid values, wrong argument
// counts, unknown words and blank lines. The numbers come from splitmix64,
// so a seed gives the same scripts on every machine and library.
#ifndef SCRIPT_GENERATOR_H
#define SCRIPT_GENERATOR_H

#include <cstdint>
#include <string>
#include <vector>

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state(seed) {}
  uint64_t next();
  uint64_t below(uint64_t bound) { return next() % bound; }  // bound > 0
  bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }

 private:
  uint64_t state;
};

// Script `number` (from 1) of seed: its lines, without newlines. Most have
// `commands` lines, some fewer; the last line is a pre-order traversal.
std::vector<std::string> generateScript(uint64_t seed, uint64_t number, int commands);

#endif
