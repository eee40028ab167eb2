// The launcher's include graph has no circles. A part is a header and the source file of the same
// name beside it (model/model_jobs.h with model/model_jobs.cpp); a part depends on another when one
// of its files includes the other's header. A circle of parts means none of them can be read, built
// or tested without the others, so every circle in launcher/ fails here, named file by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

struct Include {
  std::string from_file;  // relative to the launcher folder
  std::string header;     // as written after "launcher/"
};

struct Graph {
  std::map<std::string, std::set<std::string>> edges;  // part -> parts it includes
  std::vector<Include> includes;
  std::vector<std::string> missing;  // included headers that are not in the folder
};

std::string part_of(const std::string &relative) { return fs::path(relative).replace_extension().generic_string(); }

// The header a line includes as "launcher/<header>", or "" (spaces allowed around '#' and
// "include", as the compiler allows them).
std::string launcher_include(const std::string &line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  static const std::string kPrefix = "\"launcher/";
  if (i == std::string::npos || line.compare(i, kPrefix.size(), kPrefix) != 0) return "";
  i += kPrefix.size();
  const size_t end = line.find('"', i);
  return end == std::string::npos || end == i ? "" : line.substr(i, end - i);
}

// Every "launcher/..." include of every header and source file under folder (the launcher's own
// folder, or a copy laid out the same way).
Graph read_graph(const fs::path &folder) {
  Graph g;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), folder).generic_string();
    const std::string from = part_of(relative);
    g.edges[from];
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string header = launcher_include(line);
      if (header.empty()) continue;
      g.includes.push_back({relative, header});
      if (!fs::exists(folder / header)) g.missing.push_back(relative + " -> " + header);
      const std::string to = part_of(header);
      if (to != from) g.edges[from].insert(to);
    }
  }
  return g;
}

// Each circle as its parts in include order, first part again at the end ("a -> b -> a"); one
// circle per group of parts that reach each other.
std::vector<std::string> circles(const Graph &g) {
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> groups;
  int next = 0;
  std::function<void(const std::string &)> visit = [&](const std::string &v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    auto it = g.edges.find(v);
    if (it != g.edges.end()) {
      for (const std::string &w : it->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> group;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      group.push_back(w);
    } while (w != v);
    if (group.size() > 1) groups.push_back(group);
  };
  for (const auto &[v, targets] : g.edges)
    if (!index.count(v)) visit(v);

  std::vector<std::string> out;
  for (const auto &group : groups) {
    const std::set<std::string> members(group.begin(), group.end());
    const std::string start = *members.begin();
    // Shortest way round from start back to start, inside the group.
    std::map<std::string, std::string> came_from;
    std::vector<std::string> queue = {start};
    std::string last;
    for (size_t i = 0; i < queue.size() && last.empty(); i++) {
      for (const std::string &w : g.edges.at(queue[i])) {
        if (!members.count(w)) continue;
        if (w == start) {
          last = queue[i];
          break;
        }
        if (came_from.count(w)) continue;
        came_from[w] = queue[i];
        queue.push_back(w);
      }
    }
    std::vector<std::string> path = {start};
    for (std::string v = last; v != start; v = came_from[v]) path.push_back(v);
    std::reverse(path.begin() + 1, path.end());
    std::string text;
    for (const std::string &v : path) text += v + " -> ";
    out.push_back(text + start);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += "  " + l + "\n";
  return text;
}

TEST(LauncherIncludes, NoPartIncludesItselfRoundACircle) {
  const fs::path folder = fs::path(CYC_SOURCE_DIR) / "launcher";
  const Graph g = read_graph(folder);
  // The walk must have seen the launcher as it is: its parts in their folders, and includes that
  // name real files (otherwise an empty or misread graph would pass).
  EXPECT_TRUE(g.missing.empty()) << "includes of files that are not there:\n" << joined(g.missing);
  ASSERT_TRUE(g.edges.count("model/model"));
  ASSERT_TRUE(g.edges.count("shell/window_driver"));
  EXPECT_GT(g.includes.size(), 200u);
  const std::vector<std::string> found = circles(g);
  EXPECT_TRUE(found.empty()) << "include circles in launcher/:\n" << joined(found);
}

// The walk itself, over small trees laid out like the launcher: what it must call a circle and what
// it must not.
struct TreeCase {
  const char *name;
  std::vector<std::pair<const char *, const char *>> files;  // path, text
  std::vector<std::string> expected;
};

TEST(LauncherIncludes, WalkFindsTheCirclesOfSmallTrees) {
  const std::vector<TreeCase> cases = {
      {"a chain",
       {{"a.h", "#include \"launcher/b.h\"\n"}, {"b.h", "#include \"launcher/sub/c.h\"\n"}, {"sub/c.h", ""}},
       {}},
      {"own header and angle includes",
       {{"a.h", "#include <launcher/b.h>\n"}, {"a.cpp", "#include \"launcher/a.h\"\n"},
        {"b.h", "#include \"launcher/a.h\"\n"}},
       {}},
      {"a commented-out include",
       {{"a.h", "// #include \"launcher/b.h\"\n"}, {"b.h", "#include \"launcher/a.h\"\n"}},
       {}},
      {"through a source file",
       {{"x/a.h", ""}, {"x/a.cpp", "  #  include \"launcher/b.h\"  // why\n"}, {"b.h", ""},
        {"b.cpp", "#include \"launcher/x/a.h\"\n"}},
       {"b -> x/a -> b"}},
      {"three parts round, and one more beside",
       {{"p.h", "#include \"launcher/q.h\"\n"}, {"q.cpp", "#include \"launcher/r.h\"\n"}, {"q.h", ""},
        {"r.h", "#include \"launcher/p.h\"\n#include \"launcher/s.h\"\n"}, {"s.h", ""}},
       {"p -> q -> r -> p"}},
      {"two circles apart",
       {{"a.h", "#include \"launcher/b.h\"\n"}, {"b.h", "#include \"launcher/a.h\"\n"},
        {"c.h", "#include \"launcher/d.h\"\n"}, {"d.h", "#include \"launcher/c.h\"\n"}},
       {"a -> b -> a", "c -> d -> c"}},
      {"a same name in another folder is another part",
       {{"m/x.h", "#include \"launcher/n/y.h\"\n"}, {"n/y.h", "#include \"launcher/n/x.h\"\n"}, {"n/x.h", ""}},
       {}},
  };
  for (const TreeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = make_temp_dir("include_circles");
    for (const auto &[path, text] : c.files) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path) << text;
    }
    const Graph g = read_graph(root);
    EXPECT_EQ(circles(g), c.expected);
    fs::remove_all(root);
  }
}

}  // namespace
