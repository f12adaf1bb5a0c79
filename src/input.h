// Reading an input as lines of any length.
#ifndef TROVANE_INPUT_H
#define TROVANE_INPUT_H

#include <stddef.h>
#include <stdio.h>

// Reads one input as lines of any length, in blocks; or hands out lines
// that are in memory already.
struct line_reader {
    FILE *fp;      // null for lines in memory
    char *data;    // the block buffer; lines are handed out inside it
    size_t cap;
    size_t pos;    // start of the next line
    size_t end;    // end of the bytes read so far
    size_t seen;   // bytes from pos known to hold no newline
    size_t limit;  // the longest line that can be searched
    int eof;
    long at;       // the input's offset of data[0]; -1 when not known
};

// How reading or filtering a line ended. Each error is told by the message
// of the same name in messages.h: LINE_CANNOT_READ a read error;
// LINE_TOO_LONG a line, or the line that substitution makes of it, that
// does not fit in memory; LINE_READ_NO_MEMORY no memory for the first
// block, whatever the line; LINE_OVER_LIMIT a line longer than `limit`;
// LINE_SEARCH_NO_MEMORY a search that ran out of memory;
// LINE_STACK_OVERFLOW a stack that overflowed in the regex library;
// LINE_DAMAGED_MATCH a match the library gave with a group that ends
// before it begins, told as the pattern layer's "damaged match string".
enum {
    LINE_OK = 1,
    LINE_END = 0,
    LINE_CANNOT_READ = -1,
    LINE_TOO_LONG = -2,
    LINE_READ_NO_MEMORY = -3,
    LINE_OVER_LIMIT = -4,
    LINE_SEARCH_NO_MEMORY = -5,
    LINE_STACK_OVERFLOW = -6,
    LINE_DAMAGED_MATCH = -7
};

// Starts reading fp, keeping the block buffer of an earlier input. Lines
// may be as long as the pattern layer can search.
void reader_start(line_reader *r, FILE *fp);

// Starts handing out the n bytes at `data`, whole lines of which only the
// last may lack its newline, as lines of an input that ends there. Nothing
// is read, and the bytes stay where they are.
void reader_over(line_reader *r, char *data, size_t n);

// Hands out the next line without its newline. The bytes stay valid and
// writable until the next call. Returns LINE_OK, LINE_END, or an error:
// LINE_CANNOT_READ, LINE_TOO_LONG, LINE_READ_NO_MEMORY or LINE_OVER_LIMIT.
int next_line(line_reader *r, char **line, size_t *len);

// Shows the bytes read and not yet handed out, at least one whole line or
// the rest of the input; at_end tells which. Returns like next_line.
int peek_lines(line_reader *r, char **text, size_t *len, int *at_end);

// Drops the first n bytes that peek_lines showed.
void skip_bytes(line_reader *r, size_t n);

// For a reader whose block is handed out whole (the threaded filter's
// chunks), which takes no lines from it (pos stays 0); in block_reader.cpp,
// which only the builds with threads compile:
// Reads once into the block behind what it holds, at most `most` bytes,
// first making room as next_line does. Returns LINE_OK when bytes came,
// LINE_END at the end of the input, or an error: LINE_CANNOT_READ;
// LINE_TOO_LONG or LINE_READ_NO_MEMORY when the block cannot grow;
// LINE_OVER_LIMIT when the block holds no newline and more bytes than a
// line may have. REQUIRES: a full block holds no newline (one that does
// is handed out first).
int read_once(line_reader *r, size_t most);

// Goes on reading in the block *data of *cap bytes (null and 0: none),
// leaving r's block to its owner: the bytes of r's block from `from` on, an
// unfinished line, move to the front of the new one, which is made `first`
// bytes large, or as large as the line needs as the reader grows a block.
// Returns LINE_OK, or LINE_TOO_LONG (with a line to hold) or
// LINE_READ_NO_MEMORY when memory ran out. REQUIRES: *data is not r's
// block, unless no byte moves.
int reader_move_on(line_reader *r, size_t from, char **data, size_t *cap, size_t first);

#endif
