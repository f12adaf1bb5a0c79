// Putting the DOS program in front of the Windows image, as its stub.
#ifndef JOIN_JOIN_H
#define JOIN_JOIN_H

#include <stdint.h>

#include <string>

#include "bytes.h"

// What the joining did, for the tool to tell.
struct join_info {
    uint64_t dos_size;        // the DOS program as written, up to its load module's end
    uint64_t dos_dropped;     // bytes of the DOS file after its load module, left out
    bool relocs_moved;        // the relocation table was moved up to 40h
    uint32_t pe_at;           // file offset of the PE signature
    uint32_t headers_size;    // the new SizeOfHeaders
    uint32_t header_room;     // RVA of the first section: the most the headers may take
    int64_t headers_shift;    // how far the PE headers moved in the file
    int64_t sections_shift;   // how far everything after them moved
    bool checksum_set;        // the CheckSum was recomputed (it is left 0 when it was 0)
};

// Builds in `out` the DOS program of `dos` followed by the Windows image of
// `win` from its PE signature on, with the field at 3Ch and every file
// offset of the image moved to match. The image's layout in memory is
// unchanged, so the DOS program and the PE headers must fit below its first
// section. Returns false with the reason in `why` when an input is not what
// it must be or they do not fit; the names are for the messages.
bool join_images(const bytes &dos, const char *dos_name, const bytes &win, const char *win_name,
                 bytes &out, join_info &info, std::string &why);

#endif
