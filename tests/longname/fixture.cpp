#include "fixture.h"

namespace {

// The drive's temporary directory goes when the run ends.
class DriveCleanup : public ::testing::Environment {
public:
    void TearDown() override { dosemu_shutdown(); }
};

const auto *const cleanup = ::testing::AddGlobalTestEnvironment(new DriveCleanup);

}  // namespace

void DosTest::SetUp()
{
    dosemu_reset();
    // The far heap was emptied with the drive; the layer's table went with it.
    dos_find_handle = -1;
    find_slots = nullptr;
    find_slot_count = 0;
}

char *DosTest::name(const std::string &s)
{
    names_.push_back(s);
    return &names_.back()[0];
}

uint64_t DosTest::file_time(int year, int month, int day, int hour, int min, int sec)
{
    // Days from civil, as in the C++20 calendar.
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = (int64_t)era * 146097 + doe - 719468;
    int64_t unix_seconds = days * 86400 + hour * 3600 + min * 60 + sec;
    return (uint64_t)(unix_seconds + 11644473600LL) * 10000000ULL;
}

void EveryMode::SetUp()
{
    DosTest::SetUp();
    set_mode(lfn());
}

void EveryMode::set_mode(bool present)
{
    dosemu_set_long_names(present);
    dosemu_set_absence_carry(GetParam() != Lfn::absent_no_carry);
}

const Lfn every_mode[3] = { Lfn::present, Lfn::absent, Lfn::absent_no_carry };

std::string mode_name(const ::testing::TestParamInfo<Lfn> &info)
{
    return lfn_name(info.param);
}

const char *lfn_name(Lfn mode)
{
    switch (mode) {
    case Lfn::present:
        return "long_names";
    case Lfn::absent:
        return "absent";
    default:
        return "absent_no_carry";
    }
}
