// Inputs for the joining tests: a small real DOS program made here, the
// Windows images the test build links, and the programs that run them.
#ifndef JOIN_FIXTURES_H
#define JOIN_FIXTURES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "bytes.h"

// A DOS program that prints "hello from dos" through a far pointer it
// finds only if its three relocation entries are applied. Its relocation
// table starts at reloc_at (1Ch or 40h and later); pad grows the load
// module by that many bytes.
bytes make_dos_program(uint16_t reloc_at, size_t pad);

// Load module offsets of the relocated words, in table order.
enum { DOS_RELOC_COUNT = 3 };

// Reads a Windows image the test build linked into the fixture folder;
// false (the test skips) where it was not built.
bool load_windows_image(const char *name, bytes &b);

// The joined file of make_dos_program(reloc_at, pad) and the named image,
// or a failure of the test.
bytes join_or_fail(uint16_t reloc_at, size_t pad, const char *image);

// A fresh folder for one test's files.
std::string scratch_dir(const char *name);

void write_or_fail(const std::string &path, const bytes &b);

// Runs a shell command; returns its exit code, its standard output in out.
int run_command(const std::string &cmd, std::string &out);

bool have_program(const char *name);

// Runs exe under Wine (with no messages of Wine's own); returns the exit code.
int run_wine(const std::string &exe, std::string &out);

// Runs the 8.3-named program `name` in folder `dir` under DOSBox, its
// standard output gathered into out; returns false if DOSBox failed.
bool run_dosbox(const std::string &dir, const char *name, std::string &out);

#endif
