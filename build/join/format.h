// printf-style formatting into a string, for the tools' messages.
#ifndef JOIN_FORMAT_H
#define JOIN_FORMAT_H

#include <string>

std::string strf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
