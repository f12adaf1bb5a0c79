/* Time values: seconds since 1899-12-31 00:00:00 UTC, unsigned 32 bits.
   Local time is UTC plus nothing: no time zone is configured. */
#include <stdint.h>
#include <time.h>

#include "dosrt.h"

/* Converts between second counts, broken-down times and packed DOS date and time words. Both
   directions go through a day number relative to 1970, shifted by EPOCH_DAYS to reach the 1899
   base. mktime adds _timezone to local seconds and time_to_dos subtracts it again, so the two must
   stay in step. */
long _timezone = 0;

/* Days from 1899-12-31 to 1970-01-01. */
#define EPOCH_DAYS 25568L

/* Days since 1970-01-01 of a date in the proleptic Gregorian calendar
   (month 1 to 12). */
static long days_from_civil(long y, int m, int d)
{
    /* Years start in March here, which puts the leap day last: 1970-01-01 becomes year 1969, era
       4, yoe 369, doy 306, doe 135080, and the result is 0. */
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* Fills the date fields of *t from days since 1970-01-01 (not negative). */
static void civil_from_days(long z, struct tm *t)
{
    long days = z;
    z += 719468;
    long era = z / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int m = (int)(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
    t->tm_mday = (int)(doy - (153 * mp + 2) / 5 + 1);
    t->tm_mon = m - 1;
    t->tm_year = (int)(y - 1900);
    t->tm_wday = (int)((days + 4) % 7);
    t->tm_yday = (int)(days - days_from_civil(y, 1, 1));
}

time_t mktime(struct tm *t)
{
    long year = 1900L + t->tm_year + t->tm_mon / 12;
    int mon = t->tm_mon % 12;
    /* C division truncates toward zero, so tm_mon -1 leaves year unchanged and mon -1; this turns
       it into December of the year before. */
    if (mon < 0) {
        mon += 12;
        year--;
    }
    /* Counting from the first of the month lets tm_mday run past the month's end or below 1. */
    long long days = days_from_civil(year, mon + 1, 1) + (long long)t->tm_mday - 1;
    long long secs = (days + EPOCH_DAYS) * 86400 + (long long)t->tm_hour * 3600
                   + (long long)t->tm_min * 60 + t->tm_sec;
    /* On failure *t is left untouched. */
    if (secs < 0 || secs > 0xffffffffLL)
        return (time_t)-1;
    uint32_t local = (uint32_t)secs;
    t->tm_sec = (int)(local % 60);
    t->tm_min = (int)(local / 60 % 60);
    t->tm_hour = (int)(local / 3600 % 24);
    t->tm_isdst = 0;
    civil_from_days((long)(local / 86400) - EPOCH_DAYS, t);
    return (time_t)(local + (uint32_t)_timezone);
}

void dos_time_to_tm(uint16_t date, uint16_t time, struct tm *t)
{
    t->tm_year = (date >> 9) + 80;
    t->tm_mon = ((date >> 5) & 15) - 1;
    t->tm_mday = date & 31;
    t->tm_hour = time >> 11;
    t->tm_min = (time >> 5) & 63;
    t->tm_sec = (time & 31) * 2;
    t->tm_isdst = 0;
}

void time_to_dos(time_t value, uint16_t *date, uint16_t *time)
{
    struct tm t;
    uint32_t local = (uint32_t)value - (uint32_t)_timezone;
    civil_from_days((long)(local / 86400) - EPOCH_DAYS, &t);
    unsigned secs = (unsigned)(local % 86400);
    /* The field counts from 1980; earlier years become 0 while month and day are kept. */
    int year = t.tm_year - 80;
    if (year < 0)
        year = 0;
    *date = (uint16_t)(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    *time = (uint16_t)((secs / 3600) << 11 | (secs / 60 % 60) << 5 | (secs % 60) / 2);
}
