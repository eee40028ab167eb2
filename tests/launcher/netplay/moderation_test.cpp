// The moderation list and moderation.ini: what a file loads as, what a change writes, the list kept
// across starts, and the file never losing what it held (crafted names and ids, long ids, an
// unreadable file, entries the table cannot hold, the user's own edits).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/netplay/moderation.h"

namespace {

namespace fs = std::filesystem;

// One entry as the public calls report it. Equality and printing let whole lists be compared in a
// single check.
struct Listed {
  std::string id, name;
  int level;
  bool operator==(const Listed &o) const { return id == o.id && name == o.name && level == o.level; }
};

std::ostream &operator<<(std::ostream &os, const Listed &l) {
  return os << "{" << l.id << ", " << l.name << ", " << l.level << "}";
}

// Reads the list back through `kelm_moderation_get`. The buffers are wider than the 39 and 63
// characters the table keeps, so a cut seen in a result was made by the table and not here.
std::vector<Listed> listed() {
  std::vector<Listed> out;
  for (int i = 0; i < kelm_moderation_count(); i++) {
    char id[64], name[128];
    int level = -1;
    EXPECT_EQ(kelm_moderation_get(i, id, sizeof id, name, sizeof name, &level), 1);
    out.push_back({id, name, level});
  }
  return out;
}

// A temporary folder, removed with the object. The module itself stays loaded after that, so the
// next test begins by loading a folder of its own.
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/moderation_test.XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(path); }
  std::string file() const { return path + "/moderation.ini"; }
  // Binary mode keeps "\r\n" as given. The stream is a temporary that closes at the end of the
  // statement, so the file is complete before anything loads it.
  void write(const std::string &text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void load() const { kelm_moderation_load(path.c_str()); }
};

// Compared byte for byte with what a save writes. Changing the module's header means changing this
// text, the size of 561 checked below and the 13 lines counted in a later test.
const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// Runs first in the program: nothing has been loaded yet.
TEST(Moderation, SaveBeforeAnyLoadFailsAndWritesNothing) {
  const fs::path here = fs::current_path() / "moderation.ini";
  // The working directory may already hold such a file, so the check is that nothing changed, not
  // that nothing is there.
  const bool existed = fs::exists(here);
  EXPECT_EQ(kelm_moderation_save(), -1);
  kelm_moderation_set("someone", "Someone", 1);
  EXPECT_EQ(fs::exists(here), existed);
}

// Each row gives a file and the list it must load as, in order. Some sit right at a limit: "# "
// and 509 letters make 511 bytes, so a reader taking 511 at a time would see "evil-id = Planted"
// as a line of its own. Unknown escapes such as "\g" in "C:\games" keep their backslash, while
// "\x20" becomes a space that trimming does not remove.
TEST(Moderation, FileLoadsAsTheTableSays) {
  const std::string id40(40, 'k'), id39(39, 'j'), name100(100, 'n');
  struct Case {
    const char *what;
    std::string text;
    std::vector<Listed> expect;
  } cases[] = {
      {"before any section or in an unknown one: nothing",
       "early = Early\n[friends]\nfriend = Friend\n[ignored]\nok = Ok\n",
       {{"ok", "Ok", 1}}},
      {"section names in their exact case only; text after the bracket makes another section",
       "[Ignored]\na = A\n[blocked] x\nb = B\n  [blocked]\t\nc = C\n",
       {{"c", "C", 2}}},
      {"a line without = is an id with an empty name; comments and blank lines skipped",
       "[ignored]\n# note\n; note\n\n   lonely-id   \r\n",
       {{"lonely-id", "", 1}}},
      {"a 40-character key is skipped, a 39-character one kept, a long name cut to 63",
       "[blocked]\n" + id40 + " = Forty\n" + id39 + " = " + name100 + "\n",
       {{id39, std::string(63, 'n'), 2}}},
      {"trimmed around key and name; split at the first =",
       "[ignored]\n\t id1 \t=\t Name = with equals  \n",
       {{"id1", "Name = with equals", 1}}},
      {"a key twice makes two entries, in file order across sections",
       "[blocked]\ndup = First\n[ignored]\ndup = Second\nother = O\n",
       {{"dup", "First", 2}, {"dup", "Second", 1}, {"other", "O", 1}}},
      {"escapes in keys and names are read back",
       "[ignored]\n\\[odd\\=id\\x20 = \\x20spaced\\\\name\\n\n",
       {{"[odd=id ", " spaced\\name\n", 1}}},
      {"a lone backslash stands for itself",
       "[ignored]\nback\\slash = C:\\games\n",
       {{"back\\slash", "C:\\games", 1}}},
      {"a comment past 511 bytes stays one comment, its tail no entry",
       "[blocked]\n# " + std::string(509, 'c') + "evil-id = Planted\n" + "# " + std::string(3000, 'c') + "\nok = Ok\n",
       {{"ok", "Ok", 2}}},
      {"a long entry line is one entry", "[ignored]\nid2 = " + std::string(700, 'n') + "other = Other\n",
       {{"id2", std::string(63, 'n'), 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    f.write(c.text);
    f.load();
    EXPECT_EQ(listed(), c.expect);
  }
}

TEST(Moderation, AListIsKeptAcrossStartsInTheFileFormat) {
  Folder f;
  f.load();
  EXPECT_EQ(kelm_moderation_count(), 0);
  kelm_moderation_set("acc-1", "Alice", 1);
  kelm_moderation_set("acc-2", "Bob", 2);
  kelm_moderation_set("acc-3", "", 1);
  // Nothing calls save here: each change writes the file by itself. Entries are grouped by
  // section, so acc-3 comes before acc-2 although it was added later, and an empty name still
  // leaves "acc-3 = ".
  EXPECT_EQ(f.read(), kHeader +
                          "\n[ignored]\nacc-1 = Alice\nacc-3 = \n"
                          "\n[blocked]\nacc-2 = Bob\n");
  EXPECT_EQ(kHeader.size(), 561u);

  f.load();  // the next start
  // Read back section by section: the ignored entries first.
  EXPECT_EQ(listed(), (std::vector<Listed>{{"acc-1", "Alice", 1}, {"acc-3", "", 1}, {"acc-2", "Bob", 2}}));
  EXPECT_EQ(kelm_moderation_level("acc-2"), 2);
  EXPECT_TRUE(kelm_moderation_is_ignored("acc-2"));  // blocked counts as ignored
  EXPECT_TRUE(kelm_moderation_is_blocked("acc-2"));
  EXPECT_TRUE(kelm_moderation_is_ignored("acc-1"));
  EXPECT_FALSE(kelm_moderation_is_blocked("acc-1"));
  EXPECT_FALSE(kelm_moderation_is_ignored("ACC-1"));  // exact case
  EXPECT_EQ(kelm_moderation_level(nullptr), 0);
  EXPECT_EQ(kelm_moderation_level(""), 0);

  // Only blocked entries: no ignored section is written.
  kelm_moderation_set("acc-1", nullptr, 0);
  kelm_moderation_set("acc-3", nullptr, 0);
  EXPECT_EQ(listed(), (std::vector<Listed>{{"acc-2", "Bob", 2}}));
  EXPECT_EQ(f.read(), kHeader + "\n[blocked]\nacc-2 = Bob\n");
  kelm_moderation_set("acc-2", nullptr, 0);
  // An empty list keeps the file, with the header alone.
  EXPECT_EQ(f.read(), kHeader);
}

TEST(Moderation, ChangesFollowTheirRules) {
  Folder f;
  f.load();
  kelm_moderation_set("a", "Ann", 2);
  kelm_moderation_set("a", "", 1);  // blocked -> ignored only; an empty name keeps the old one
  EXPECT_EQ(listed(), (std::vector<Listed>{{"a", "Ann", 1}}));
  kelm_moderation_set("a", "Annie", 2);
  EXPECT_EQ(listed(), (std::vector<Listed>{{"a", "Annie", 2}}));

  kelm_moderation_set("b", "Ben", 1);
  kelm_moderation_set("c", "Cy", 1);
  kelm_moderation_set("a", "ignored name", 0);  // removing the first: the last takes its place
  EXPECT_EQ(listed(), (std::vector<Listed>{{"c", "Cy", 1}, {"b", "Ben", 1}}));

  const std::string before = f.read();
  kelm_moderation_set("nobody", "N", 0);  // not listed: nothing, no save
  kelm_moderation_set("", "Empty", 1);
  kelm_moderation_set(nullptr, "Null", 1);
  // Levels run from 0 to 2; another value leaves both the list and the file as they were.
  kelm_moderation_set("d", "Bad level", 3);
  EXPECT_EQ(kelm_moderation_count(), 2);
  EXPECT_EQ(f.read(), before);

  // get: index range, optional outputs, cut to fit.
  char id[2] = "?", name[3] = "??";
  int level = -1;
  EXPECT_EQ(kelm_moderation_get(2, id, sizeof id, name, sizeof name, &level), 0);
  EXPECT_EQ(kelm_moderation_get(-1, id, sizeof id, name, sizeof name, &level), 0);
  // A failed `get` leaves its outputs alone, so the starting value is still there.
  EXPECT_EQ(level, -1);
  EXPECT_EQ(kelm_moderation_get(1, id, sizeof id, name, sizeof name, &level), 1);
  EXPECT_STREQ(id, "b");
  EXPECT_STREQ(name, "Be");
  EXPECT_EQ(level, 1);
  EXPECT_EQ(kelm_moderation_get(0, nullptr, 0, nullptr, 0, nullptr), 1);

  // A full table takes nobody more.
  std::string full = "[ignored]\n";
  // Fills the table to its 512 entries through the file, so the next `set` finds no free place and
  // has to be turned away.
  for (int i = 0; i < 512; i++) full.append("x").append(std::to_string(i)).append(" = X\n");
  f.write(full);
  f.load();
  EXPECT_EQ(kelm_moderation_count(), 512);
  kelm_moderation_set("one-too-many", "Z", 2);
  EXPECT_EQ(kelm_moderation_count(), 512);
  EXPECT_EQ(kelm_moderation_level("one-too-many"), 0);
  EXPECT_EQ(f.read(), full);
}

// The return value is the length of the full list, 8 for "a;bb;ccc", whatever the buffer holds.
// That list needs 9 bytes with its terminator; with 8 the last id is left out whole and "a;bb"
// remains, because a part of an id would name another account.
TEST(Moderation, BlockedListJoinsWholeIdsThatFit) {
  Folder f;
  f.load();
  EXPECT_EQ(kelm_moderation_blocked_list(nullptr, 0), 0);
  kelm_moderation_set("a", "", 2);
  // Ignored but not blocked, so it must not appear in the list.
  kelm_moderation_set("quiet", "", 1);
  kelm_moderation_set("bb", "", 2);
  kelm_moderation_set("ccc", "", 2);
  struct Case {
    int size;
    const char *expect;
  } cases[] = {{64, "a;bb;ccc"}, {9, "a;bb;ccc"}, {8, "a;bb"}, {5, "a;bb"}, {4, "a"}, {2, "a"}, {1, ""}};
  EXPECT_EQ(kelm_moderation_blocked_list(nullptr, 0), 8);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    char buf[64];
    // Filled with a visible character, so a missing terminator would show in the comparison.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(kelm_moderation_blocked_list(buf, c.size), 8);
    EXPECT_STREQ(buf, c.expect);
  }
  char untouched[4] = "xyz";
  EXPECT_EQ(kelm_moderation_blocked_list(untouched, 0), 8);
  EXPECT_STREQ(untouched, "xyz");
}

// Names and ids come from other players: whatever they hold, they come back as one entry of their
// own and rewrite nothing else.
TEST(Moderation, CraftedNamesAndIdsComeBackExactlyAndRewriteNothing) {
  // Written as they are, the first two names would open sections and add entries, and ids starting
  // with "[", "#" or ";" would not read as entries at all. Escaping has to bring each back byte
  // for byte, outer spaces and control characters included.
  const std::pair<std::string, std::string> crafted[] = {
      {"mallory", "Mal\n[blocked]\nvictim = Victim"},
      {"eve", "Eve\r\n[ignored]\r\nfriend = x"},
      {"id=with=equals", "Name"},
      {"[blocked]", "Section id"},
      {"#comment-id", "Hash"},
      {";semi", "Semi"},
      {" spaced id ", "  spaced name  "},
      {"back\\slash\\n", "tab\there \\x41"},
      {"ctl\x01\x7f", "bell\a"},
      {"ünï", "名前 🙂"},
  };
  Folder f;
  f.load();
  for (const auto &c : crafted) kelm_moderation_set(c.first.c_str(), c.second.c_str(), 1);
  // One name above tries to list "friend" as ignored, so this entry must still be blocked after
  // the load.
  kelm_moderation_set("friend", "Friend", 2);

  f.load();
  std::vector<Listed> expect;
  for (const auto &c : crafted) expect.push_back({c.first, c.second, 1});
  expect.push_back({"friend", "Friend", 2});
  EXPECT_EQ(listed(), expect);
  EXPECT_EQ(kelm_moderation_level("victim"), 0);
  EXPECT_EQ(kelm_moderation_level("friend"), 2);
  // Every entry is one line of its own.
  const std::string text = f.read();
  // 13 header lines, a blank line and a section name, 10 entries, again a blank line and a section
  // name, then "friend": 28 in all. A raw newline in a name would raise the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13 + 2 + 10 + 2 + 1);
}

TEST(Moderation, LongIdsAreFoundAsTheyWereStored) {
  Folder f;
  f.load();
  // 39 letters and an 11-character tail make 50. The table keeps the first 39, so a lookup has to
  // cut its id in the same way or it would miss the entry.
  const std::string id50 = std::string(39, 'p') + "-tail-of-it";
  kelm_moderation_set(id50.c_str(), "Long", 1);
  EXPECT_EQ(kelm_moderation_level(id50.c_str()), 1);
  kelm_moderation_set(id50.c_str(), "Longer", 2);  // the same entry, not a second one
  EXPECT_EQ(listed(), (std::vector<Listed>{{std::string(39, 'p'), "Longer", 2}}));
  f.load();
  EXPECT_TRUE(kelm_moderation_is_blocked(id50.c_str()));
  kelm_moderation_set(id50.c_str(), nullptr, 0);
  EXPECT_EQ(kelm_moderation_count(), 0);
  // Loaded again to show that the removal reached the file and not just the table.
  f.load();
  EXPECT_EQ(kelm_moderation_count(), 0);
}

TEST(Moderation, AnUnreadableFileIsNeverReplaced) {
  Folder f;
  // Larger than any settings file is allowed to be: refused unread.
  std::string big = "[blocked]\nkept = Kept\n# " + std::string(4u << 20, 'z') + "\n";
  f.write(big);
  f.load();
  EXPECT_EQ(kelm_moderation_count(), 0);
  // The change is held in memory, but the save is refused: writing now would replace "kept", an
  // entry that was never read.
  kelm_moderation_set("new", "New", 1);
  EXPECT_EQ(kelm_moderation_level("new"), 1);  // holds for this run
  EXPECT_EQ(kelm_moderation_save(), -1);
  EXPECT_EQ(f.read(), big);

  // Once the file can be read again, the change lands on top of what it holds.
  f.write("[blocked]\nkept = Kept\n");
  kelm_moderation_set("later", "Later", 2);
  // The file's entry comes first, followed by the change that could not be saved earlier and then
  // the new one.
  EXPECT_EQ(listed(), (std::vector<Listed>{{"kept", "Kept", 2}, {"new", "New", 1}, {"later", "Later", 2}}));
  f.load();
  // The order differs after a load because the file holds the ignored section before the blocked
  // one.
  EXPECT_EQ(listed(), (std::vector<Listed>{{"new", "New", 1}, {"kept", "Kept", 2}, {"later", "Later", 2}}));

  // A folder in the file's place is not a file to read or replace.
  Folder g;
  fs::create_directory(g.file());
  g.load();
  kelm_moderation_set("x", "X", 1);
  EXPECT_EQ(kelm_moderation_save(), -1);
  EXPECT_TRUE(fs::is_directory(g.file()));
}

TEST(Moderation, WhatTheTableCannotHoldIsWrittenBack) {
  Folder f;
  std::string text = "# my own note\n[ignored]\n# about these\n";
  // The table takes id0 to id511. The eight ids after them, the 45-character key, the unknown
  // section and "late" find no place in it, yet a save must carry them over together with the
  // comments.
  for (int i = 0; i < 520; i++) text += "id" + std::to_string(i) + " = N" + std::to_string(i) + "\n";
  const std::string long_key = std::string(45, 'L') + " = Too long";
  text += long_key + "\n[friends]\npal = Pal\n; theirs\n[blocked]\nlate = Late\n";
  f.write(text);
  f.load();
  EXPECT_EQ(kelm_moderation_count(), 512);
  EXPECT_EQ(kelm_moderation_level("id511"), 1);
  EXPECT_EQ(kelm_moderation_level("id512"), 0);

  kelm_moderation_set("id0", nullptr, 0);  // a change and a save
  const std::string saved = f.read();
  // Searched with a newline on both sides, so each must survive as a whole line and not as part of
  // another.
  for (const std::string &line : {std::string("# my own note"), std::string("# about these"), long_key,
                                  std::string("[friends]"), std::string("pal = Pal"), std::string("; theirs"),
                                  std::string("id519 = N519"), std::string("id512 = N512"),
                                  std::string("late = Late")})
    EXPECT_NE(saved.find("\n" + line + "\n"), std::string::npos) << line;
  EXPECT_EQ(saved.find("\nid0 = "), std::string::npos);

  f.load();  // room for one more: the first entry past the table moves in
  EXPECT_EQ(kelm_moderation_count(), 512);
  EXPECT_EQ(kelm_moderation_level("id512"), 1);
  EXPECT_EQ(kelm_moderation_level("id0"), 0);
  // Removing id0 freed a single place, which id512 took. id513 to id519 still stand before "late"
  // in the file.
  EXPECT_EQ(kelm_moderation_level("late"), 0);  // still past the table's end
}

TEST(Moderation, ALongCommentIsWrittenBackWhole) {
  Folder f;
  // "# " and 509 letters fill 511 bytes, and the tail looks like an entry. If a save broke the
  // line there, the next load would block "evil-id".
  const std::string comment = "# " + std::string(509, 'c') + "evil-id = Planted";
  f.write("[blocked]\n" + comment + "\n");
  f.load();
  kelm_moderation_set("pal", "Pal", 1);
  const std::string saved = f.read();
  EXPECT_NE(saved.find("\n" + comment + "\n"), std::string::npos);
  EXPECT_EQ(saved.find("\nevil-id"), std::string::npos) << "never written as an entry";
  f.load();
  EXPECT_EQ(kelm_moderation_level("evil-id"), 0);
}

TEST(Moderation, EditsMadeByHandWhileRunningAreKept) {
  Folder f;
  f.load();
  kelm_moderation_set("a", "Ann", 1);
  // Added behind the module's back, after its last save. The next change has to read the file
  // again first, or its own save would wipe out these lines.
  f.write(f.read() + "\n[blocked]\nb = Bob\n# mine\n");
  kelm_moderation_set("c", "Cy", 1);
  EXPECT_EQ(listed(), (std::vector<Listed>{{"a", "Ann", 1}, {"b", "Bob", 2}, {"c", "Cy", 1}}));
  const std::string saved = f.read();
  EXPECT_NE(saved.find("\nb = Bob\n"), std::string::npos);
  EXPECT_NE(saved.find("\n# mine\n"), std::string::npos);

  // Removing the file by hand empties the list before the next change.
  fs::remove(f.file());
  kelm_moderation_set("d", "Di", 2);
  // "a", "b" and "c" are gone: the list follows the file, even when that means dropping entries
  // held in memory.
  EXPECT_EQ(listed(), (std::vector<Listed>{{"d", "Di", 2}}));
}

TEST(Moderation, AFolderPathTooLongKeepsNothing) {
  // 1105 characters before the file name is added. No file can be kept for such a folder, so
  // changes last for this run only and a save reports failure.
  const std::string folder = "/tmp/" + std::string(1100, 'f');
  kelm_moderation_load(folder.c_str());
  kelm_moderation_set("x", "X", 1);
  EXPECT_EQ(kelm_moderation_level("x"), 1);
  EXPECT_EQ(kelm_moderation_save(), -1);
}

}  // namespace
