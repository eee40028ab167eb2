// The generated program: empty (no name, no translated banks, no hook sites, no RAM views).
// A translator's output replaces this file.
