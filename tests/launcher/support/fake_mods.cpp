/*
 * Keeps a mod service in memory and exposes it through a table of plain function slots. Each slot
 * gets the service back from the user pointer, logs its call and finds the live record by the ids
 * it was handed. Slots that change a record raise `stamp`, commit copies `stamp` into `committed`,
 * and the play check compares the two. A refused change leaves its text in `error` for last_error
 * to hand out. install() copies the settings into the table, so they have to be set before it
 * runs; fake_mods_demo fills the lists with a ready set.
 */
#include "fake_mods.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

// A null source becomes an empty string, and a text that is too long is cut with its terminator
// kept. FAKE_MOD_SET passes sizeof of the field, so the field must be a real array; a pointer
// would give the pointer's size.
void fake_mod_text(char *dst, size_t size, const char *src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// The empty braces zero the whole record, so whatever a caller does not set, such as removable or
// the author link count, reads as 0 or an empty text.
KelmLauncherCModPackage fake_mod_package(const char *id, const char *title, const char *version) {
  KelmLauncherCModPackage p{};
  FAKE_MOD_SET(p.id, id);
  FAKE_MOD_SET(p.title, title);
  FAKE_MOD_SET(p.version, version);
  p.enabled = 1;
  return p;
}

KelmLauncherCModFeature fake_mod_feature(const char *package_id, const char *id, const char *title, const char *group,
                                         int enabled) {
  KelmLauncherCModFeature f{};
  FAKE_MOD_SET(f.package_id, package_id);
  FAKE_MOD_SET(f.id, id);
  FAKE_MOD_SET(f.title, title);
  FAKE_MOD_SET(f.group, group);
  f.enabled = enabled;
  return f;
}

FakeModOption fake_mod_option(const char *id, const char *label, int kind, const char *value, const char *group) {
  FakeModOption o;
  FAKE_MOD_SET(o.rec.id, id);
  FAKE_MOD_SET(o.rec.label, label);
  FAKE_MOD_SET(o.rec.value, value);
  FAKE_MOD_SET(o.rec.group, group);
  o.rec.kind = kind;
  return o;
}

FakeModResource fake_mod_resource(const char *id, const char *label, const char *kind, int required,
                                  const char *patterns, const char *accept_suffix) {
  FakeModResource r;
  FAKE_MOD_SET(r.rec.id, id);
  FAKE_MOD_SET(r.rec.label, label);
  FAKE_MOD_SET(r.rec.kind, kind);
  FAKE_MOD_SET(r.rec.patterns, patterns);
  r.rec.required = required;
  r.accept_suffix = accept_suffix;
  return r;
}

// Takes the lock itself, and std::mutex cannot be locked twice by one thread. A slot that needs
// the lock must therefore call note() first and lock afterwards, as commit, check and stamp do.
void FakeModService::note(const std::string &s) {
  std::lock_guard<std::mutex> g(lock);
  log.push_back(s);
}

// Returns a copy made under the lock, so a test can walk it while the worker thread goes on
// logging.
std::vector<std::string> FakeModService::calls() {
  std::lock_guard<std::mutex> g(lock);
  return log;
}

// rfind with position 0 can only match at the start, which makes this a prefix test. The prefix
// "get_feature" also counts "get_feature_option:..." entries; "get_feature:" with its colon counts
// only the one slot.
int FakeModService::count(const std::string &prefix) {
  std::lock_guard<std::mutex> g(lock);
  int n = 0;
  for (const std::string &s : log) n += s.rfind(prefix, 0) == 0;
  return n;
}

void FakeModService::clear_log() {
  std::lock_guard<std::mutex> g(lock);
  log.clear();
}

// Matches on the feature id alone and returns the first hit, while the slots also compare the
// package id. The pointer goes into the vector, so adding or clearing features invalidates it.
// Editing a record through it does not move `stamp`.
FakeModFeature *FakeModService::feature(const std::string &id) {
  for (FakeModFeature &f : features)
    if (id == f.rec.id) return &f;
  return nullptr;
}

// The pointer refers to the live entry and is lost once install_package or remove_package changes
// the vector.
FakeModPackage *FakeModService::package(const std::string &id) {
  for (FakeModPackage &p : packages)
    if (id == p.rec.id) return &p;
  return nullptr;
}

// The table's slots; named so that FakeModService's own members cannot hide them.
namespace fake_mod_slots {
namespace {

FakeModService &svc(void *u) { return *static_cast<FakeModService *>(u); }
// Building a std::string from a null pointer is undefined, so null gets its own word. In the log a
// null argument thus stays distinct from an empty one.
std::string s(const char *t) { return t ? t : "(null)"; }

// Returns 0 so that a slot can store the reason and refuse in one statement. Successful calls do
// not clear the text, so it stays until the next failure replaces it.
int32_t fail(FakeModService &f, const std::string &why) {
  f.error = why;
  return 0;
}

// A feature is identified by package id and feature id together. A null in either matches nothing,
// and the test for it has to come before strcmp, which may not be given null.
FakeModFeature *find_feature(FakeModService &f, const char *package_id, const char *feature_id) {
  for (FakeModFeature &x : f.features)
    if (package_id && feature_id && std::strcmp(x.rec.package_id, package_id) == 0 &&
        std::strcmp(x.rec.id, feature_id) == 0)
      return &x;
  return nullptr;
}

// Only the id is read from the caller's record. The caller holds a copy that may be out of date,
// so the other fields are taken from the service's own entry.
FakeModPackage *find_package(FakeModService &f, const KelmLauncherCModPackage *p) {
  return p ? f.package(p->id) : nullptr;
}

// Takes the list by reference because the returned pointer must lead to the stored option;
// set_option and set_feature_option write through it.
FakeModOption *find_option(std::vector<FakeModOption> &options, const KelmLauncherCModOption *o) {
  for (FakeModOption &x : options)
    if (o && std::strcmp(x.rec.id, o->id) == 0) return &x;
  return nullptr;
}

// Entry i of a list (null: the list's owner was not found) put into *out by `fill`; 1, or 0 when
// there is no such entry.
template <class T, class Out, class Fill>
int32_t lookup(const std::vector<T> *list, int32_t i, Out *out, Fill fill) {
  // With three entries, indexes 0 to 2 answer 1, while -1 and 3 answer 0 and leave *out untouched.
  // The null test lets callers pass on a failed owner lookup without a branch of their own.
  if (!list || i < 0 || size_t(i) >= list->size()) return 0;
  fill(*out, (*list)[size_t(i)]);
  return 1;
}
// The same for a list of the records themselves.
template <class T>
int32_t lookup(const std::vector<T> *list, int32_t i, T *out) {
  return lookup(list, i, out, [](T &o, const T &e) { o = e; });
}
// A record with its list's option or choice count beside it.
template <class T, class Out>
void with_options(Out &o, const T &e) {
  // The record is copied first because the assignment also overwrites the count. The count then
  // comes from the vector on each read, so builders need not keep option_count up to date.
  o = e.rec;
  o.option_count = int32_t(e.options.size());
}
// Same order as with_options: copying the record after setting choice_count would put the stored
// count back.
void with_choices(KelmLauncherCModOption &o, const FakeModOption &e) {
  o = e.rec;
  o.choice_count = int32_t(e.choices.size());
}

// stat succeeds for folders as well as files, so this serves both kinds of resource.
bool exists(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

// The size test guards the subtraction, which would wrap for a text shorter than the tail. For
// "a.zip" and ".zip", 5 - 4 = 1, so the comparison starts at index 1. An empty tail matches any
// text, and case matters.
bool ends_with(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int32_t package_count(void *u) {
  FakeModService &f = svc(u);
  f.note("package_count");
  return int32_t(f.packages.size());
}

int32_t get_package(void *u, int32_t i, KelmLauncherCModPackage *out) {
  FakeModService &f = svc(u);
  f.note("get_package:" + std::to_string(i));
  return lookup(&f.packages, i, out, with_options<FakeModPackage, KelmLauncherCModPackage>);
}

// An unknown package gives a null list, which lookup turns into 0; `error` is not set by these
// read slots.
int32_t get_option(void *u, const KelmLauncherCModPackage *p, int32_t i, KelmLauncherCModOption *out) {
  FakeModService &f = svc(u);
  f.note("get_option:" + s(p ? p->id : nullptr) + ":" + std::to_string(i));
  FakeModPackage *pk = find_package(f, p);
  return lookup(pk ? &pk->options : nullptr, i, out, with_choices);
}

// Walks from package to option to choice, and a miss at any step ends as the same 0 that an index
// past the end gives.
int32_t get_option_choice(void *u, const KelmLauncherCModPackage *p, const KelmLauncherCModOption *o, int32_t i,
                          KelmLauncherCModChoice *out) {
  FakeModService &f = svc(u);
  f.note("get_option_choice:" + s(p ? p->id : nullptr) + ":" + s(o ? o->id : nullptr) + ":" + std::to_string(i));
  FakeModPackage *pk = find_package(f, p);
  FakeModOption *op = pk ? find_option(pk->options, o) : nullptr;
  return lookup(op ? &op->choices : nullptr, i, out);
}

int32_t version_count(void *u, const KelmLauncherCModPackage *p) {
  FakeModService &f = svc(u);
  f.note("version_count:" + s(p ? p->id : nullptr));
  FakeModPackage *pk = find_package(f, p);
  return pk ? int32_t(pk->versions.size()) : 0;
}

int32_t get_version(void *u, const KelmLauncherCModPackage *p, int32_t i, KelmLauncherCModVersion *out) {
  FakeModService &f = svc(u);
  f.note("get_version:" + s(p ? p->id : nullptr) + ":" + std::to_string(i));
  FakeModPackage *pk = find_package(f, p);
  // `current` is worked out on each read by comparing with the package's version. For "hires" at
  // 1.2.0, entry 0 (1.1.0) gets 0 and entry 1 (1.2.0) gets 1. The captured pk may be null, but
  // lookup runs this body only when an entry exists.
  return lookup(pk ? &pk->versions : nullptr, i, out, [pk](KelmLauncherCModVersion &o, const std::string &v) {
    FAKE_MOD_SET(o.version, v.c_str());
    o.current = v == pk->rec.version;
  });
}

// The file only has to exist; its contents are not read. Id and title both come from the file
// name, and the version is fixed.
int32_t install_package(void *u, const char *path) {
  FakeModService &f = svc(u);
  f.note("install_package:" + s(path));
  if (!exists(path)) return fail(f, "Cannot read the package file.");
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
  // name. "mods/a.pkg" gives "a.pkg", and "a.pkg" stays as it is.
  const std::string name = std::string(path).substr(std::string(path).find_last_of('/') + 1);
  f.packages.push_back({fake_mod_package(name.c_str(), name.c_str(), "1.0.0"), {}, {"1.0.0"}});
  f.stamp++;
  return 1;
}

// The version goes into the log only; the whole package is erased with its list of versions.
// Entries in `features` that name the package stay.
int32_t remove_package(void *u, const KelmLauncherCModPackage *p, const char *version) {
  FakeModService &f = svc(u);
  f.note("remove_package:" + s(p ? p->id : nullptr) + ":" + s(version));
  // A null package ends the loop before the first pass and falls through to the failure below.
  for (size_t i = 0; p && i < f.packages.size(); i++)
    if (std::strcmp(f.packages[i].rec.id, p->id) == 0) {
      // Erasing shifts the later entries down, so the loop must not go on with the same index; the
      // return takes care of that.
      f.packages.erase(f.packages.begin() + long(i));
      f.stamp++;
      return 1;
    }
  return fail(f, "No such package.");
}

// Writing the value the package already has still moves `stamp`, so the check then asks for a new
// commit.
int32_t set_package_enabled(void *u, const KelmLauncherCModPackage *p, int32_t on) {
  FakeModService &f = svc(u);
  f.note("set_package_enabled:" + s(p ? p->id : nullptr) + "=" + std::to_string(on));
  FakeModPackage *pk = find_package(f, p);
  if (!pk) return fail(f, "No such package.");
  pk->rec.enabled = on;
  f.stamp++;
  return 1;
}

int32_t select_version(void *u, const KelmLauncherCModPackage *p, const char *version) {
  FakeModService &f = svc(u);
  f.note("select_version:" + s(p ? p->id : nullptr) + ":" + s(version));
  FakeModPackage *pk = find_package(f, p);
  if (!pk || !version) return fail(f, "No such version.");
  // This field is what get_version compares with, so the next read of the version list shows the
  // new current entry.
  FAKE_MOD_SET(pk->rec.version, version);
  f.stamp++;
  return 1;
}

// The value is kept as text, cut to the array, with no check against the option's kind, range or
// choices. A null value is stored as an empty text.
int32_t set_option(void *u, const KelmLauncherCModPackage *p, const KelmLauncherCModOption *o, const char *value) {
  FakeModService &f = svc(u);
  f.note("set_option:" + s(p ? p->id : nullptr) + ":" + s(o ? o->id : nullptr) + "=" + s(value));
  FakeModPackage *pk = find_package(f, p);
  FakeModOption *op = pk ? find_option(pk->options, o) : nullptr;
  if (!op) return fail(f, "No such option.");
  FAKE_MOD_SET(op->rec.value, value);
  f.stamp++;
  return 1;
}

// The play check as a host would answer it.
int32_t state_check(FakeModService &f) {
  // The caller must hold the lock. Features are tried in list order and the first enabled one with
  // a problem decides: a missing file in an earlier feature answers 2 before a later feature gets
  // to throw.
  for (FakeModFeature &x : f.features) {
    // Switched-off features cannot block play, whatever files they lack.
    if (!x.rec.enabled) continue;
    if (x.check_throws) throw std::runtime_error(std::string(x.rec.title) + " cannot be checked: its script is missing");
    for (FakeModResource &r : x.resources)
      if (r.rec.required && !r.rec.satisfied) {
        // Sets `error` directly because fail() would answer 0, which here means uncommitted
        // changes.
        f.error = std::string(x.rec.title) + " needs " + r.rec.label + ".";
        return 2;
      }
  }
  // A new service has stamp 1 and committed 0, so this gives 0. A commit makes both 1 and the
  // answer 1; one option change makes the stamp 2 and the answer 0 again.
  return f.committed == f.stamp ? 1 : 0;
}

int32_t commit(void *u, const char *path) {
  FakeModService &f = svc(u);
  f.note("commit:" + s(path));
  std::lock_guard<std::mutex> g(f.lock);
  // A refused commit leaves `committed` alone, so the check goes on reporting uncommitted changes.
  if (!f.commit_answer) {
    f.error = "The mod state could not be written.";
    return 0;
  }
  f.committed = f.stamp;
  return 1;
}

int32_t check(void *u, const char *path) {
  FakeModService &f = svc(u);
  f.note("check:" + s(path));
  std::lock_guard<std::mutex> g(f.lock);
  // A forced answer skips the state entirely: nothing throws, and `error` keeps its old text. When
  // state_check does throw, the lock guard releases the mutex on the way out.
  if (f.check_answer >= 0) return f.check_answer;
  return state_check(f);
}

uint64_t stamp(void *u) {
  FakeModService &f = svc(u);
  f.note("stamp");
  std::lock_guard<std::mutex> g(f.lock);
  return f.stamp;
}

// The pointer refers to the service's own string, so it holds only until `error` is next assigned.
const char *last_error(void *u) {
  FakeModService &f = svc(u);
  f.note("last_error");
  return f.error.c_str();
}

int32_t feature_count(void *u) {
  FakeModService &f = svc(u);
  f.note("feature_count");
  return int32_t(f.features.size());
}

int32_t get_feature(void *u, int32_t i, KelmLauncherCModFeature *out) {
  FakeModService &f = svc(u);
  f.note("get_feature:" + std::to_string(i));
  return lookup(&f.features, i, out, with_options<FakeModFeature, KelmLauncherCModFeature>);
}

// The package id comes as a separate argument, and only the id is read from the feature record.
FakeModFeature *feature_of(FakeModService &f, const char *package_id, const KelmLauncherCModFeature *feat) {
  return feat ? find_feature(f, package_id, feat->id) : nullptr;
}

// Feature slots log "package/feature:rest", with a slash where the package slots have only colons,
// so a test can match either form by prefix.
int32_t get_feature_option(void *u, const char *pkg, const KelmLauncherCModFeature *feat, int32_t i,
                           KelmLauncherCModOption *out) {
  FakeModService &f = svc(u);
  f.note("get_feature_option:" + s(pkg) + "/" + s(feat ? feat->id : nullptr) + ":" + std::to_string(i));
  FakeModFeature *x = feature_of(f, pkg, feat);
  return lookup(x ? &x->options : nullptr, i, out, with_choices);
}

int32_t get_feature_option_choice(void *u, const char *pkg, const KelmLauncherCModFeature *feat,
                                  const KelmLauncherCModOption *o, int32_t i, KelmLauncherCModChoice *out) {
  FakeModService &f = svc(u);
  f.note("get_feature_option_choice:" + s(pkg) + "/" + s(feat ? feat->id : nullptr) + ":" + s(o ? o->id : nullptr) +
         ":" + std::to_string(i));
  FakeModFeature *x = feature_of(f, pkg, feat);
  FakeModOption *op = x ? find_option(x->options, o) : nullptr;
  return lookup(op ? &op->choices : nullptr, i, out);
}

int32_t set_feature_enabled(void *u, const char *pkg, const KelmLauncherCModFeature *feat, int32_t on) {
  FakeModService &f = svc(u);
  f.note("set_feature_enabled:" + s(pkg) + "/" + s(feat ? feat->id : nullptr) + "=" + std::to_string(on));
  FakeModFeature *x = feature_of(f, pkg, feat);
  if (!x) return fail(f, "No such feature.");
  // Tested before anything is written, so a refusal leaves both the switch and `stamp` as they
  // were. It applies to switching on and off alike.
  if (!x->refuse_switch.empty()) return fail(f, x->refuse_switch);
  x->rec.enabled = on;
  f.stamp++;
  return 1;
}

// Follows the same steps as set_option, with the option looked up in the feature's list rather
// than the package's.
int32_t set_feature_option(void *u, const char *pkg, const KelmLauncherCModFeature *feat,
                           const KelmLauncherCModOption *o, const char *value) {
  FakeModService &f = svc(u);
  f.note("set_feature_option:" + s(pkg) + "/" + s(feat ? feat->id : nullptr) + ":" + s(o ? o->id : nullptr) + "=" +
         s(value));
  FakeModFeature *x = feature_of(f, pkg, feat);
  FakeModOption *op = x ? find_option(x->options, o) : nullptr;
  if (!op) return fail(f, "No such option.");
  FAKE_MOD_SET(op->rec.value, value);
  f.stamp++;
  return 1;
}

int32_t validation_count(void *u, const char *pkg, const KelmLauncherCModFeature *feat) {
  FakeModService &f = svc(u);
  f.note("validation_count:" + s(pkg) + "/" + s(feat ? feat->id : nullptr));
  FakeModFeature *x = feature_of(f, pkg, feat);
  return x ? int32_t(x->validation.size()) : 0;
}

int32_t get_validation(void *u, const char *pkg, const KelmLauncherCModFeature *feat, int32_t i,
                       KelmLauncherCModDiagnostic *out) {
  FakeModService &f = svc(u);
  f.note("get_validation:" + s(pkg) + "/" + s(feat ? feat->id : nullptr) + ":" + std::to_string(i));
  FakeModFeature *x = feature_of(f, pkg, feat);
  return lookup(x ? &x->validation : nullptr, i, out);
}

// Logs and succeeds without touching `stamp`, so it does not undo a commit.
int32_t apply_for_rom(void *u, const char *path) {
  svc(u).note("apply_for_rom:" + s(path));
  return 1;
}

// The resource slots are given bare ids instead of records, so they call find_feature directly.
int32_t resource_count(void *u, const char *pkg, const char *feat) {
  FakeModService &f = svc(u);
  f.note("resource_count:" + s(pkg) + "/" + s(feat));
  FakeModFeature *x = find_feature(f, pkg, feat);
  return x ? int32_t(x->resources.size()) : 0;
}

int32_t get_resource(void *u, const char *pkg, const char *feat, int32_t i, KelmLauncherCModResource *out) {
  FakeModService &f = svc(u);
  f.note("get_resource:" + s(pkg) + "/" + s(feat) + ":" + std::to_string(i));
  FakeModFeature *x = find_feature(f, pkg, feat);
  return lookup(x ? &x->resources : nullptr, i, out,
                [](KelmLauncherCModResource &o, const FakeModResource &r) { o = r.rec; });
}

int32_t set_resource(void *u, const char *pkg, const char *feat, const char *rid, const char *path) {
  FakeModService &f = svc(u);
  f.note("set_resource:" + s(pkg) + "/" + s(feat) + ":" + s(rid) + "=" + s(path));
  FakeModFeature *x = find_feature(f, pkg, feat);
  FakeModResource *r = nullptr;
  if (x)
    for (FakeModResource &y : x->resources)
      if (rid && std::strcmp(y.rec.id, rid) == 0) r = &y;
  if (!r) return fail(f, "No such resource.");
  // A null or empty path clears the choice and counts as a change. If the resource is required and
  // its feature is on, the check answers 2 from then on.
  if (!path || !path[0]) {
    r->rec.path[0] = r->rec.status[0] = 0;
    r->rec.satisfied = 0;
    f.stamp++;
    return 1;
  }
  // Existence is tested before the suffix, so a missing file with the wrong ending is reported as
  // unreadable. Either refusal keeps the path chosen earlier and its satisfied mark.
  if (!exists(path)) return fail(f, std::string(r->rec.label) + ": the file cannot be read.");
  if (!ends_with(path, r->accept_suffix))
    return fail(f, std::string(r->rec.label) + ": not a " + r->accept_suffix + " file.");
  FAKE_MOD_SET(r->rec.path, path);
  FAKE_MOD_SET(r->rec.status, "Verified");
  // This mark is what state_check reads; the path and status texts play no part in the answer.
  r->rec.satisfied = 1;
  f.stamp++;
  return 1;
}

int32_t failed_count(void *u) {
  FakeModService &f = svc(u);
  f.note("failed_count");
  return int32_t(f.failed.size());
}

int32_t get_failed(void *u, int32_t i, KelmLauncherCModDiagnostic *out) {
  FakeModService &f = svc(u);
  f.note("get_failed:" + std::to_string(i));
  return lookup(&f.failed, i, out);
}

}  // namespace
}  // namespace fake_mod_slots

// The result points at the member `table`, so it lives as long as the service, and a second call
// refills the same table.
KelmLauncherCModCallbacks *FakeModService::install() {
  KelmLauncherCModCallbacks &t = table;
  // Starts from an empty table so that a slot added to `missing` since the last call really is
  // null again.
  t = KelmLauncherCModCallbacks{};
  t.user = this;
  auto want = [&](const char *slot) { return !missing.count(slot); };
// One word serves as the log name, the table field and the function in fake_mod_slots, so a new
// slot function must be spelled exactly like its field.
#define FAKE_MOD_SLOT(name) \
  if (want(#name)) t.name = fake_mod_slots::name;
  FAKE_MOD_SLOT(package_count)
  FAKE_MOD_SLOT(get_package)
  FAKE_MOD_SLOT(get_option)
  FAKE_MOD_SLOT(get_option_choice)
  FAKE_MOD_SLOT(version_count)
  FAKE_MOD_SLOT(get_version)
  FAKE_MOD_SLOT(install_package)
  FAKE_MOD_SLOT(remove_package)
  FAKE_MOD_SLOT(set_package_enabled)
  FAKE_MOD_SLOT(select_version)
  FAKE_MOD_SLOT(set_option)
  FAKE_MOD_SLOT(commit)
  FAKE_MOD_SLOT(last_error)
  FAKE_MOD_SLOT(feature_count)
  FAKE_MOD_SLOT(get_feature)
  FAKE_MOD_SLOT(get_feature_option)
  FAKE_MOD_SLOT(get_feature_option_choice)
  FAKE_MOD_SLOT(set_feature_enabled)
  FAKE_MOD_SLOT(set_feature_option)
  FAKE_MOD_SLOT(validation_count)
  FAKE_MOD_SLOT(get_validation)
  FAKE_MOD_SLOT(apply_for_rom)
  FAKE_MOD_SLOT(resource_count)
  FAKE_MOD_SLOT(get_resource)
  FAKE_MOD_SLOT(set_resource)
  FAKE_MOD_SLOT(failed_count)
  FAKE_MOD_SLOT(get_failed)
  FAKE_MOD_SLOT(check)
  FAKE_MOD_SLOT(stamp)
#undef FAKE_MOD_SLOT
  t.package_extension = extension;
  // These are copied, not referenced: a change to the service's setting reaches the table only
  // through another install().
  t.hide_concealed = hide_concealed;
  t.check_before_play = check_before_play;
  return &t;
}

// Replaces the three lists and nothing else. The log, `error`, `missing` and both stamps carry
// over, so after an earlier commit the check can still find the stamps equal. Each push_back
// stores a copy, so a record must be complete before it is pushed.
void fake_mods_demo(FakeModService &f) {
  f.packages.clear();
  f.features.clear();
  f.failed.clear();

  // The braces follow the member order: record, options, installed versions. The record's version
  // has to be one of the list for get_version to mark an entry as current.
  FakeModPackage hires{fake_mod_package("hires", "HD Sprites", "1.2.0"), {}, {"1.1.0", "1.2.0"}};
  FAKE_MOD_SET(hires.rec.author, "Ana Ruiz and Bo Chen");
  // The links run in the opposite order to the names in the author text, so link 0 belongs to the
  // second name there.
  FAKE_MOD_SET(hires.rec.author_links[0].name, "Bo Chen");
  FAKE_MOD_SET(hires.rec.author_links[0].url, "https://bo.example.org/");
  FAKE_MOD_SET(hires.rec.author_links[1].name, "Ana Ruiz");
  FAKE_MOD_SET(hires.rec.author_links[1].url, "file:///usr/bin/xcalc");
  // Unlike the option count, this is not derived on reading and must match the number of links
  // filled in above.
  hires.rec.author_link_count = 2;
  FAKE_MOD_SET(hires.rec.description, "Redrawn sprites at four times the size.");
  FAKE_MOD_SET(hires.rec.license, "CC-BY-4.0");
  FAKE_MOD_SET(hires.rec.source_url, "https://example.org/hires");
  f.packages.push_back(hires);
  FakeModPackage music{fake_mod_package("music", "Orchestral Score", "0.9.1"), {}, {"0.9.1"}};
  FAKE_MOD_SET(music.rec.source_label, "Score sources");
  FAKE_MOD_SET(music.rec.source_url, "steam://run/1234");
  music.rec.removable = 1;
  f.packages.push_back(music);

  // Member order here is record, options, resources, validation, refuse_switch, check_throws.
  FakeModFeature hd{fake_mod_feature("hires", "hd_sprites", "HD sprites", "Graphics", 1), {}, {}, {}, "", false};
  FAKE_MOD_SET(hd.rec.package_title, "HD Sprites");
  FAKE_MOD_SET(hd.rec.package_version, "1.2.0");
  FAKE_MOD_SET(hd.rec.description, "Replaces the game's sprites with redrawn ones.");
  // The number travels as text: "50" lies on the grid, as 0 + 5 * 10.
  FakeModOption scale = fake_mod_option("scale", "Sprite scale", 2, "50");
  scale.rec.min = 0;
  scale.rec.max = 100;
  scale.rec.step = 10;
  hd.options.push_back(scale);
  hd.options.push_back(fake_mod_option("smooth", "Smooth edges", 0, "true"));
  FakeModOption palette = fake_mod_option("palette", "Palette", 1, "warm", "Colour");
  KelmLauncherCModChoice warm{}, cool{};
  FAKE_MOD_SET(warm.value, "warm");
  FAKE_MOD_SET(warm.label, "Warm");
  FAKE_MOD_SET(cool.value, "cool");
  FAKE_MOD_SET(cool.label, "Cool");
  // The option's value "warm" equals the value of the first choice, not its label. The choices
  // must be in place before the option is copied into the feature.
  palette.choices = {warm, cool};
  hd.options.push_back(palette);
  f.features.push_back(hd);

  // Starts switched off, so its missing files do not matter yet. Once it is on, the check answers
  // 2 with "Orchestral soundtrack needs Soundtrack archive.", since the archive comes first.
  FakeModFeature sound{fake_mod_feature("music", "soundtrack", "Orchestral soundtrack", "Audio", 0), {}, {}, {}, "",
                       false};
  FAKE_MOD_SET(sound.rec.package_title, "Orchestral Score");
  // The pattern list has an empty entry in the middle and offers *.ogg, but the accepted suffix is
  // .zip: an existing .ogg file is refused by set_resource.
  sound.resources.push_back(fake_mod_resource("archive", "Soundtrack archive", "file", 1, "*.zip,,*.ogg", ".zip"));
  sound.resources.push_back(fake_mod_resource("samples", "Sample folder", "directory", 1));
  // Not required, so state_check passes over it even when no file is chosen.
  sound.resources.push_back(fake_mod_resource("cover", "Cover art", "file", 0, "*.png"));
  KelmLauncherCModDiagnostic d{};
  d.severity = 2;
  FAKE_MOD_SET(d.message, "The archive must hold 24 tracks.");
  // The subject repeats the id of the archive resource. Findings are only listed; the play check
  // does not read them.
  FAKE_MOD_SET(d.subject, "archive");
  sound.validation.push_back(d);
  f.features.push_back(sound);

  // The closing true is check_throws. It takes effect only after the feature is switched on.
  FakeModFeature hud{fake_mod_feature("music", "legacy_hud", "Legacy HUD", "Audio", 0), {}, {}, {}, "", true};
  f.features.push_back(hud);

  FakeModFeature fast{fake_mod_feature("hires", "fast_text", "Fast text", "", 1), {}, {}, {}, "", false};
  fast.rec.maturity = 1;
  // The feature starts on, and with this text set set_feature_enabled cannot turn it off.
  fast.refuse_switch = "Fast text is locked while a save is open.";
  f.features.push_back(fast);

  FakeModFeature dbg{fake_mod_feature("hires", "debug_overlay", "Debug overlay", "Developer", 1), {}, {}, {}, "", false};
  // get_feature returns concealed features like the others; the service only passes hide_concealed
  // on in the table.
  dbg.rec.concealed = 1;
  dbg.rec.maturity = 2;
  f.features.push_back(dbg);


  KelmLauncherCModDiagnostic bad{};
  bad.severity = 2;
  FAKE_MOD_SET(bad.subject, "mods/old.dunmod");
  FAKE_MOD_SET(bad.message, "manifest: missing id");
  f.failed.push_back(bad);
}
