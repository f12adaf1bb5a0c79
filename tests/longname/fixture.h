// A fresh emulated drive and a fresh layer for every test.
#ifndef LONGNAME_FIXTURE_H
#define LONGNAME_FIXTURE_H

// Host headers first: dos_runtime.h renames errno, remove, fopen and more
// for whatever follows it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosemu.h"
#include "longname.h"

class DosTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A writable copy of s that lives as long as the test: the layer takes char *.
    char *name(const std::string &s);
    // The file time of a UTC date, for setting and checking entry times.
    static uint64_t file_time(int year, int month, int day, int hour, int min, int sec);

private:
    std::deque<std::string> names_;
};

// The long-name services present, or absent with the carry set (DOSBox) or
// clear (MS-DOS 6).
enum class Lfn { present, absent, absent_no_carry };

// The same tests in each of those systems.
class EveryMode : public DosTest, public ::testing::WithParamInterface<Lfn> {
protected:
    void SetUp() override;
    bool lfn() const { return GetParam() == Lfn::present; }
    // Switches the services as the parameter says.
    void set_mode(bool present);
};

extern const Lfn every_mode[3];
const char *lfn_name(Lfn mode);
std::string mode_name(const ::testing::TestParamInfo<Lfn> &info);
inline void PrintTo(Lfn mode, std::ostream *os) { *os << lfn_name(mode); }

#endif
