// SPDX-License-Identifier: MIT
// Our tree module or a library's behind one table, and the shape of a tree.
#include "tree_module.h"

#include <dlfcn.h>

#include <charconv>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "bst.h"
#include "file_write.h"

const TreeOps OWN_TREE = {
    .insert = bstInsert,
    .search = bstSearch,
    .remove = bstDelete,
    .release = bstFree,
    .size = bstSize,
    .height = bstHeight,
    .prune = bstPrune,
    .show = nullptr,
    .preOrder = nullptr,
    .inOrder = nullptr,
    .postOrder = nullptr,
};

namespace {

// A function of the library, converted to the type of the field it fills.
// dlsym hands out an object pointer; POSIX requires it to convert to a
// function pointer.
template <typename Function>
void take(void *library, const char *name, Function *field, std::string *missing) {
  void *found = dlsym(library, name);
  *field = reinterpret_cast<Function>(found);
  if (found != nullptr || missing == nullptr) return;
  if (!missing->empty()) *missing += ", ";
  *missing += name;
}

}  // namespace

std::string loadTreeModule(const char *path, TreeOps *ops) {
  // dlopen searches the system's folders for a name without a slash; the
  // library a user names is the file of that name here.
  std::string opened = strchr(path, '/') != nullptr ? path : std::string("./") + path;
  void *library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = dlerror();
    std::string why = reason != nullptr ? reason : "cannot be opened";
    // dlerror mostly begins with the path; it is said once.
    if (why.compare(0, opened.size() + 2, opened + ": ") == 0) why.erase(0, opened.size() + 2);
    return "cannot load " + opened + ": " + why;
  }
  TreeOps loaded = {};
  std::string missing;
  take(library, "bstInsert", &loaded.insert, &missing);
  take(library, "bstSearch", &loaded.search, &missing);
  take(library, "bstDelete", &loaded.remove, &missing);
  take(library, "bstFree", &loaded.release, &missing);
  take(library, "bstSize", &loaded.size, &missing);
  take(library, "bstHeight", &loaded.height, &missing);
  take(library, "bstPrune", &loaded.prune, &missing);
  take(library, "bstPreOrder", &loaded.preOrder, &missing);
  take(library, "bstInOrder", &loaded.inOrder, &missing);
  take(library, "bstPostOrder", &loaded.postOrder, &missing);
  take(library, "bstShow", &loaded.show, static_cast<std::string *>(nullptr));
  if (!missing.empty()) {
    dlclose(library);
    return opened + " is no tree module: it lacks " + missing;
  }
  *ops = loaded;
  return std::string();
}

std::string treeShape(const struct node *tree) {
  std::string shape;
  std::vector<const struct node *> pending = {tree};  // right subtrees wait below left ones
  std::unordered_set<const struct node *> reached;
  char digits[16];
  while (!pending.empty()) {
    const struct node *at = pending.back();
    pending.pop_back();
    if (!shape.empty()) shape += ' ';
    if (at == nullptr) {
      shape += '.';
      continue;
    }
    if (!reached.insert(at).second) {
      char *end = std::to_chars(digits, digits + sizeof digits, at->value).ptr;
      return "twice " + std::string(digits, end);
    }
    if (reached.size() > SHAPE_NODES) return "more";
    shape.append(digits, std::to_chars(digits, digits + sizeof digits, at->value).ptr);
    pending.push_back(at->right);
    pending.push_back(at->left);
  }
  return shape;
}

void writeShapeLine(int fd, const struct node *tree) {
  std::string line = treeShape(tree) + "\n";
  // A reader of the shapes that goes away does not end the run: only a
  // write to standard output may.
  SigpipeHeld held;
  static_cast<void>(writeAll(fd, line));
}

const struct node *nodeReachedTwice(const struct node *tree) {
  std::vector<const struct node *> pending = {tree};
  std::unordered_set<const struct node *> reached;
  while (!pending.empty()) {
    const struct node *at = pending.back();
    pending.pop_back();
    if (at == nullptr) continue;
    if (!reached.insert(at).second) return at;
    pending.push_back(at->right);
    pending.push_back(at->left);
  }
  return nullptr;
}
