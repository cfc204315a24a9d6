// SPDX-License-Identifier: MIT
// Micro-benchmarks of the tree module through its header: the operations on
// random trees of several sizes, the traversals and the drawing. Whatever the
// module prints goes to /dev/null, through a stream buffered as the shell
// buffers piped output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bst.h"

namespace {

// splitmix64: the same small generator as the workload writer, so every run
// sees the same trees.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  uint64_t state_;
};

template <typename T>
void shuffle(std::vector<T> &items, Random &random) {
  for (size_t i = items.size(); i > 1; i--) std::swap(items[i - 1], items[random.below(i)]);
}

// n distinct values, every other even number, in random order: the odd
// numbers between them are the misses of the searches.
std::vector<int> distinctRandomValues(size_t n, uint64_t seed) {
  std::vector<int> values(n);
  for (size_t i = 0; i < n; i++) values[i] = static_cast<int>(2 * i) - static_cast<int>(n);
  Random random(seed);
  shuffle(values, random);
  return values;
}

struct node *buildTree(const std::vector<int> &values) {
  struct node *tree = NULL;
  for (int value : values) tree = bstInsert(tree, value);
  return tree;
}

// The module's standard output goes to /dev/null while `scope` lives. The C
// library lets stdout be assigned; the benchmark's own report is written
// through std::cout, which keeps the stream it started with.
class QuietStdout {
 public:
  QuietStdout() : saved_(stdout), sink_(fopen("/dev/null", "w")) {
    if (sink_ == NULL) abort();
    setvbuf(sink_, NULL, _IOFBF, 1 << 16);
    stdout = sink_;
  }
  ~QuietStdout() {
    stdout = saved_;
    fclose(sink_);
  }
  QuietStdout(const QuietStdout &) = delete;
  QuietStdout &operator=(const QuietStdout &) = delete;

 private:
  FILE *saved_;
  FILE *sink_;
};

// The number of bytes that one call of print writes on standard output.
template <typename Print>
int64_t bytesPrinted(Print print) {
  FILE *saved = stdout;
  FILE *counter = tmpfile();
  if (counter == NULL) abort();
  stdout = counter;
  print();
  fflush(counter);
  int64_t size = ftell(counter);
  stdout = saved;
  fclose(counter);
  return size;
}

// ---- Tree operations -----------------------------------------------------------

void BM_Insert(benchmark::State &state) {
  std::vector<int> values = distinctRandomValues(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    struct node *tree = buildTree(values);
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    bstFree(tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// As many searches as nodes, half of them hits.
void BM_Search(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<int> values = distinctRandomValues(n, 2);
  struct node *tree = buildTree(values);
  std::vector<int> queries(n);
  Random random(3);
  for (size_t i = 0; i < n; i++) queries[i] = values[random.below(n)] + static_cast<int>(i % 2);
  for (auto _ : state) {
    int found = 0;
    for (int query : queries) found += bstSearch(tree, query) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  bstFree(tree);
}

// Every value deleted, in another random order than the insertion's.
void BM_Delete(benchmark::State &state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<int> values = distinctRandomValues(n, 4);
  std::vector<int> order = values;
  Random random(5);
  shuffle(order, random);
  for (auto _ : state) {
    state.PauseTiming();
    struct node *tree = buildTree(values);
    state.ResumeTiming();
    for (int value : order) tree = bstDelete(tree, value);
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SizeAndHeight(benchmark::State &state) {
  struct node *tree = buildTree(distinctRandomValues(static_cast<size_t>(state.range(0)), 6));
  for (auto _ : state) {
    benchmark::DoNotOptimize(bstSize(tree));
    benchmark::DoNotOptimize(bstHeight(tree));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  bstFree(tree);
}

// ---- Traversals ------------------------------------------------------------------

template <void (*Traverse)(struct node *)>
void BM_Traversal(benchmark::State &state) {
  struct node *tree = buildTree(distinctRandomValues(static_cast<size_t>(state.range(0)), 7));
  int64_t bytes = bytesPrinted([tree] { Traverse(tree); });
  {
    QuietStdout quiet;
    for (auto _ : state) Traverse(tree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * bytes);
  bstFree(tree);
}

// ---- Drawing ---------------------------------------------------------------------

// The zigzag 1, n, 2, n - 1, ...: each node the other child of its parent,
// linked by hand (inserting it would take time quadratic in n).
struct node *buildZigzag(int n) {
  int low = 1;
  int high = n;
  struct node *root = newNode(low++);
  struct node *last = root;
  bool right = true;
  while (low <= high) {
    struct node *next = newNode(right ? high-- : low++);
    (right ? last->right : last->left) = next;
    last = next;
    right = !right;
  }
  return root;
}

// The perfect tree of the values 1 to 2^levels - 1.
struct node *buildPerfect(int levels) {
  int size = (1 << levels) - 1;
  struct node *tree = NULL;
  for (int level = 0; level < levels; level++) {
    int step = (size + 1) >> level;
    for (int value = step / 2; value <= size; value += step) tree = bstInsert(tree, value);
  }
  return tree;
}

void benchmarkShow(benchmark::State &state, struct node *tree) {
  int64_t bytes = bytesPrinted([tree] { bstShow(tree); });
  {
    QuietStdout quiet;
    for (auto _ : state) bstShow(tree);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes_per_drawing"] = static_cast<double>(bytes);
  bstFree(tree);
}

void BM_ShowZigzag(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  benchmarkShow(state, buildZigzag(n));
  state.counters["rows"] = 2.0 * n;  // the label row and one edge row per node, about
}

void BM_ShowPerfect(benchmark::State &state) {
  benchmarkShow(state, buildPerfect(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_Insert)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 19)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 19)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 19)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeAndHeight)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Traversal, bstInOrder)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Traversal, bstPreOrder)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Traversal, bstPostOrder)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowZigzag)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPerfect)->DenseRange(8, 12, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
