// Files that are not what a reader or writer expects, made by a test in its own folder: pipes,
// links to a device, links that lead nowhere or to themselves, and huge sparse files; and saves cut
// short by a kill.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum class OddFile { fifo, dev_zero_link, dangling_link, link_loop, sparse_huge };
const char *odd_file_name(OddFile kind);
// Makes the odd file at path (a sparse file holds `huge` bytes; a link that leads nowhere names
// "<name>.gone" beside it); false when it cannot be made.
bool make_odd_file(OddFile kind, const std::string &path, uint64_t huge = uint64_t(1) << 30);
// What is at path now, told as the odd kinds are (a regular file: "regular file", nothing: "missing").
std::string file_kind(const std::string &path);

// Runs save(round) over and over in a child killed with SIGKILL after a growing delay, `rounds`
// times; after each kill, whole() must hold for what the child left. The number of rounds where it
// did not.
int kill_during_saves(const std::function<void(int round)> &save, const std::function<bool()> &whole, int rounds);
