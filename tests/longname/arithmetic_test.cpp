// The 64-bit helpers against native 64-bit arithmetic, and the conversions
// of entry times and attributes into _finddata_t.
#include "fixture.h"

namespace {

// The low half comes first in the initialiser. value() reads the same two fields back, so the pair
// must round-trip: 0x100000001 becomes low 1, high 1.
quad make_quad(uint64_t v)
{
    return quad{ (uint32_t)v, (uint32_t)(v >> 32) };
}

// The high half is widened before the shift; shifting a 32-bit operand by 32 would be undefined.
uint64_t value(quad q)
{
    return ((uint64_t)q.high << 32) | q.low;
}

// Shared by the division, subtraction and entry time tests. The values sit on both sides of the
// 31, 32, 63 and 64 bit limits, where a carry or borrow between the halves goes wrong first.
const uint64_t edge_values[] = {
    0, 1, 2, 0x7FFFFFFFULL, 0x80000000ULL, 0xFFFFFFFFULL, 0x100000000ULL, 0x100000001ULL,
    0x1FFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL, 0xFFFFFFFF00000000ULL,
    0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL, 116444736000000000ULL, 10000000ULL,
};

// Zero must stay out, because the expected value is a native division. Divisors above 0x80000000
// matter because a remainder can then be so large that doubling it no longer fits in 32 bits: with
// 0xFFFFFFFF it may reach 0xFFFFFFFE.
const uint32_t edge_divisors[] = {
    1, 2, 3, 7, 10, 0xFFFF, 0x10000, 10000000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE,
    0xFFFFFFFF,
};

TEST(QuadArithmetic, DivisionMatchesNativeOnEdgeValues)
{
    for (uint64_t n : edge_values)
        for (uint32_t d : edge_divisors)
            EXPECT_EQ(value(quad_divide(make_quad(n), d)), n / d) << n << " / " << d;
}

TEST(QuadArithmetic, DivisionMatchesNativeOnRandomValues)
{
    // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng(4);
    for (int i = 0; i < 200000; i++) {
        // The random shift of 0 to 63 spreads the dividends over all magnitudes. Without it nearly
        // all would have a high half that is not zero.
        uint64_t n = rng() >> (rng() % 64);
        // A shift of 32 to 63 leaves between 32 bits and a single bit, so small divisors turn up
        // as well as large ones. It can also leave 0, which the next check turns into 1.
        uint32_t d = (uint32_t)(rng() >> (32 + rng() % 32));
        if (d == 0)
            d = 1;
        // ASSERT stops at the first mismatch instead of printing up to 200000 of them.
        ASSERT_EQ(value(quad_divide(make_quad(n), d)), n / d) << n << " / " << d;
    }
}

TEST(QuadArithmetic, SubtractionWrapsLikeNative)
{
    // Each value is taken from each other in both orders, so results below zero are covered: 0 - 1
    // must give 0xFFFFFFFFFFFFFFFF, and 0x100000000 - 1 must borrow from the high half and give
    // 0xFFFFFFFF.
    for (uint64_t a : edge_values)
        for (uint64_t b : edge_values)
            EXPECT_EQ(value(quad_subtract(make_quad(a), make_quad(b))), a - b) << a << " - " << b;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200000; i++) {
        uint64_t a = rng(), b = rng() >> (rng() % 64);
        ASSERT_EQ(value(quad_subtract(make_quad(a), make_quad(b))), a - b);
    }
}

// The rule as one native expression: secs - 11,644,470,000 + _timezone +
// 2,209,075,200, modulo 2 to the 32nd.
uint32_t native_time(uint64_t ft, int32_t tz)
{
    // Unsigned arithmetic makes the wrap well defined, and a negative timezone is sign-extended,
    // so adding it subtracts. For 116444736000000000 and timezone 0: the division gives
    // 11644473600, the subtraction leaves 3600, and the sum is 2209078800. An entry time of 0 goes
    // below zero and wraps to 3449507088.
    return (uint32_t)(ft / 10000000ULL - 11644470000ULL + (uint64_t)(int64_t)tz + 2209075200ULL);
}

TEST_F(DosTest, UnixEpochConvertsToItsTimeValuePlusTimezone)
{
    const int32_t zones[] = { 0, 3600, -3600, 18000, -36000, 43200 };
    for (int32_t tz : zones) {
        // The conversion takes the timezone from this runtime global, so it has to be set before
        // the call.
        _timezone = tz;
        FILETIME ft = { (uint32_t)116444736000000000ULL, (uint32_t)(116444736000000000ULL >> 32) };
        // The expected number is written out here and not taken from native_time(), which gives a
        // check independent of that helper. For timezone -36000 it is 2209042800.
        EXPECT_EQ(file_time_to_time(&ft), (uint32_t)(2209078800LL + tz)) << "timezone " << tz;
    }
}

TEST_F(DosTest, FileTimeConversionMatchesNativeArithmetic)
{
    std::mt19937_64 rng(6);
    // The two INT32 limits are no real zones; they push the sum across the 32-bit boundary, where
    // only the result modulo 2 to the 32nd is kept.
    const int32_t zones[] = { 0, 3600, -3600, 28800, INT32_MIN, INT32_MAX };
    for (int32_t tz : zones) {
        _timezone = tz;
        for (uint64_t ft : edge_values) {
            FILETIME f = { (uint32_t)ft, (uint32_t)(ft >> 32) };
            EXPECT_EQ(file_time_to_time(&f), native_time(ft, tz)) << ft << " at " << tz;
        }
        for (int i = 0; i < 20000; i++) {
            uint64_t ft = rng();
            FILETIME f = { (uint32_t)ft, (uint32_t)(ft >> 32) };
            ASSERT_EQ(file_time_to_time(&f), native_time(ft, tz)) << ft << " at " << tz;
        }
    }
}

TEST_F(DosTest, LongEntryFillsFindDataMaskingTheAttributes)
{
    // Only the low seven bits survive: 0xA1 & 0x7F is 0x21, and 0x116 & 0x7F is 0x16. Bit 0x80 is
    // dropped here, while the short entry conversion keeps it and extends it as a sign.
    struct {
        uint32_t attributes;
        uint16_t expected;
    } rows[] = { { 0x20, 0x20 }, { 0xA1, 0x21 }, { 0x80, 0x00 }, { 0xFFFFFFFF, 0x7F }, { 0x116, 0x16 } };
    for (const auto &row : rows) {
        WIN32_FIND_DATA data;
        _finddata_t fd;
        memset(&data, 0, sizeof data);
        // The 0xEE fill exposes a field that the conversion forgets to write; a zero fill could
        // pass for a result.
        memset(&fd, 0xEE, sizeof fd);
        data.dwFileAttributes = row.attributes;
        // The three times differ, so a conversion that mixes up the fields fails.
        data.ftCreationTime = { 0, 0x01000000 };
        data.ftLastAccessTime = { 0x12345678, 0x01D00000 };
        data.ftLastWriteTime = { (uint32_t)116444736000000000ULL, (uint32_t)(116444736000000000ULL >> 32) };
        // The high half is set to 7 to show that it is ignored: the size expected below is the low
        // half alone.
        data.nFileSizeHigh = 7;
        data.nFileSizeLow = 0x89ABCDEF;
        strcpy(data.cFileName, "A rather long name.text");
        long_to_finddata(&data, &fd);
        // The unary plus makes a plain value. EXPECT_EQ takes its arguments by reference, and a
        // reference cannot be bound to a field of a packed record.
        EXPECT_EQ(+fd.attrib, row.expected) << std::hex << row.attributes;
        // The expected times assume timezone 0. The test does not set it, so _timezone must
        // already be 0 when the body starts.
        EXPECT_EQ(+fd.time_create, native_time(0x0100000000000000ULL, 0));
        EXPECT_EQ(+fd.time_access, native_time(0x01D0000012345678ULL, 0));
        EXPECT_EQ(+fd.time_write, 2209078800u);
        EXPECT_EQ(+fd.size, 0x89ABCDEFu);
        EXPECT_STREQ(fd.name, "A rather long name.text");
    }
}

TEST_F(DosTest, ShortEntryTimeGoesThroughMktimeAndTheAttributeKeepsItsSign)
{
    // wr_date, wr_time, timezone, seconds since 1899-12-31 00:00 UTC.
    struct {
        // The date packs years since 1980, month and day; the time packs hour, minute and half
        // seconds. In the third row 20, 2, 29 is 2000-02-29, and a seconds field of 29 means 58.
        uint16_t date, time;
        int32_t tz;
        uint32_t expected;
    } rows[] = {
        { (0 << 9) | (1 << 5) | 1, 0, 0, 2524608000u },                          // 1980-01-01 00:00:00
        { (0 << 9) | (1 << 5) | 1, 0, 3600, 2524611600u },                       // one hour west
        { (20 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 29, 0, 3160907158u },  // 2000-02-29 13:45:58
        { (44 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, -7200, 3944757598u },  // 2024-12-31 23:59:58
    };
    for (const auto &row : rows) {
        struct find_t record;
        _finddata_t fd;
        memset(&record, 0, sizeof record);
        memset(&fd, 0xEE, sizeof fd);
        _timezone = row.tz;
        record.wr_date = row.date;
        record.wr_time = row.time;
        record.size = 1234567;
        record.attrib = 0x21;
        // The name fills all 13 bytes, so the conversion must stop at the field's length and add
        // the terminator itself. The 0xEE fill in fd would otherwise run on into the string
        // compared below.
        memcpy(record.name, "ABCDEFGH.TXTxxxx", 13);  // no NUL within the field
        short_to_finddata(&record, &fd);
        EXPECT_EQ(+fd.time_write, row.expected) << std::hex << row.date << " " << row.time;
        // A short entry has one time stamp, which must appear in all three time fields.
        EXPECT_EQ(+fd.time_access, row.expected);
        EXPECT_EQ(+fd.time_create, row.expected);
        EXPECT_EQ(+fd.size, 1234567u);
        EXPECT_EQ(+fd.attrib, 0x21);
        EXPECT_EQ(std::string(fd.name), "ABCDEFGH.TXTx");
    }
    struct {
        // The attribute is extended as a signed byte: 0x80 and above gain 0xFF on top, while 0x7F
        // stays 0x007F.
        uint8_t attrib;
        uint16_t expected;
    } signs[] = { { 0x80, 0xFF80 }, { 0xA1, 0xFFA1 }, { 0xFF, 0xFFFF }, { 0x7F, 0x007F }, { 0x20, 0x0020 } };
    for (const auto &row : signs) {
        struct find_t record;
        _finddata_t fd;
        memset(&record, 0, sizeof record);
        // A zeroed record would have month 0 and day 0; this sets 1980-01-01, so that a real date
        // is converted.
        record.wr_date = (1 << 5) | 1;
        record.attrib = row.attrib;
        short_to_finddata(&record, &fd);
        EXPECT_EQ(+fd.attrib, row.expected) << std::hex << (int)row.attrib;
    }
}

// These records are exchanged with the system by raw address, so a change of packing or field type
// would shift the data silently. Offsets such as 26 for a 32-bit size hold only without alignment
// padding.
TEST(Records, FieldsSitWhereTheSystemWritesThem)
{
    EXPECT_EQ(offsetof(WIN32_FIND_DATA, ftCreationTime), 4u);
    EXPECT_EQ(offsetof(WIN32_FIND_DATA, ftLastAccessTime), 12u);
    EXPECT_EQ(offsetof(WIN32_FIND_DATA, ftLastWriteTime), 20u);
    EXPECT_EQ(offsetof(WIN32_FIND_DATA, nFileSizeLow), 32u);
    EXPECT_EQ(offsetof(WIN32_FIND_DATA, cFileName), 44u);
    EXPECT_EQ(offsetof(struct find_t, attrib), 21u);
    EXPECT_EQ(offsetof(struct find_t, wr_time), 22u);
    EXPECT_EQ(offsetof(struct find_t, wr_date), 24u);
    EXPECT_EQ(offsetof(struct find_t, size), 26u);
    EXPECT_EQ(offsetof(struct find_t, name), 30u);
    EXPECT_EQ(offsetof(long_find_t, name), 30u);
    EXPECT_EQ(offsetof(_finddata_t, time_create), 2u);
    EXPECT_EQ(offsetof(_finddata_t, time_write), 10u);
    EXPECT_EQ(offsetof(_finddata_t, size), 14u);
    EXPECT_EQ(offsetof(_finddata_t, name), 18u);
}

}  // namespace
