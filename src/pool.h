// The threaded filter's records, which its files share: the pool of
// workers, the slots of the chunks in flight, and what each worker holds.
//
// One reader thread cuts the input at line ends into chunks (chunk_reader);
// worker threads filter them (pool), each with its own compiled copy of
// the pattern (the library locks a pattern for each search) and its own
// shortcuts and buffers; the main thread writes the chunks out in input
// order (ordered_writer). Chunks in flight are a small multiple of the
// workers, and their bytes a small multiple of a chunk's or else one long
// line's (chunk_reader), so memory does not grow with the input.
//
// Memory a worker allocates is resized and freed by that worker alone: its
// records of what goes out stay its own, and the main thread only reads
// them. A worker whose stack overflows may hold the allocator's lock for
// its memory for good; nobody then waits on it.
#ifndef TROVANE_POOL_H
#define TROVANE_POOL_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "chunk_out.h"
#include "filter.h"
#include "input.h"
#include "parallel.h"

// Chunks in flight for each worker: one being filtered, one waiting.
#define SLOTS_PER_WORKER 2

enum { SLOT_FREE, SLOT_READY, SLOT_TAKEN, SLOT_DONE };

// A record of what goes out, one of a worker's.
struct worker_out {
    chunk_out rec;
    int held;              // by a chunk whose output is not yet written
    int orphan;            // its worker is gone: the main thread frees it once written
};

struct chunk {
    // The reader's: the bytes and how far they are read.
    char *data;
    size_t cap;
    size_t len;            // bytes read; those from n on begin the next chunk
    size_t n;              // whole lines to filter; only the input's last may lack its end
    FILE *fp;              // the input
    long at;               // its offset of data[0]; -1 when not known
    int ends;              // LINE_OK, or what ends the input after these bytes
    unsigned long seq;
    int state;
    // The filter's.
    int matched;
    worker_out *out;       // what a worker put out; null when nothing waits to be written
    size_t out_bytes;      // what that record holds
    int stopped;           // LINE_OK, or what stopped the worker at `again`
    size_t again;
};

struct pool;

// One worker thread's means and records.
struct worker {
    pool *p;
    int gone;              // its thread ends, having freed what it held
    int reclaimed;         // its thread's stack is given back (main thread's)
    filter_job job;        // the pool's, with the worker's own pattern
    chunk_sink sink;
    worker_out outs[SLOTS_PER_WORKER];
};

struct pool {
    std::mutex lock;
    std::condition_variable work, done, room;
    std::condition_variable kept;    // a record written: its worker may take a chunk
    filter_job job;        // the main thread's, copied: workers may start work after the run
    thread_settings set;
    size_t block;          // first size of a chunk's buffer
    chunk *slots;
    int nslots;
    size_t room_bytes;     // what the chunks in flight may hold, but for one of them
    worker *workers;
    int live;              // workers that take chunks
    int running;           // worker threads not yet gone
    std::atomic<int> quit; // the main thread sent the workers away
    int stuck;             // a worker stopped for good
    int all_started;       // the main thread is done starting threads
    int overflowed;        // a worker's stack overflowed while it made its means
    int started;           // the workers have been started
    size_t longest;        // the pattern's or the template's length: the workers' stack
    direct_sink self;      // the main thread's output
    line_reader rd;        // the chunk reader's
    FILE *fp;              // the input under way
    int pipe;
    unsigned long next_take;
    std::atomic<unsigned long> first_match;   // the first chunk of the input known to match
    // The reader thread's run over the input: under way, told to read no
    // more (-n has its name), and the chunks it made.
    int reading;
    std::atomic<int> stop;
    unsigned long made;
    int left_behind;       // a reader may still wait in a read of standard input
};

inline chunk *slot_of(const pool *p, unsigned long seq)
{
    return &p->slots[seq % (unsigned long)p->nslots];
}

// What a worker's record or line keeps between chunks; more is a long
// line's, which the worker frees once it is written.
inline size_t keep_bytes(const pool *p)
{
    return 4 * p->set.chunk;
}

// Once an earlier chunk matched, -n needs no more of the input.
inline int chunk_needed(pool *p, const chunk *c)
{
    return !p->job.printname || c->seq < p->first_match;
}

// pool.cpp: a pool for `job` with these settings, its workers not yet
// started; null when memory is short.
pool *make_pool(const filter_job *job, const thread_settings *set);
// Starts the workers once, for the first input that needs them.
void start_workers(pool *p);
// Lets the workers begin their pattern work, once the main thread has
// started the threads it needs.
void let_workers_begin(pool *p);
// Short of memory: sends the workers away, each once done with its chunk
// (the main thread then filters every chunk), and waits until they are
// gone with what they held. Returns nonzero when they are; 0 when one
// stopped for good, after which nothing may be allocated.
int send_workers_away(pool *p);
// Gives back the stacks of the workers that are gone. Main thread.
void reclaim_workers(pool *p);
// Once every chunk of the input is written: waits until the workers that
// failed are gone, and gives back their stacks, so that no thread that
// ended is left unjoined.
void reclaim_failed(pool *p);

// chunk_reader.cpp: starts reading fp, of that kind, into the pool.
void start_reading(pool *p, FILE *fp, int pipe);
// Reads the chunk after `prev` (null: the first) into c. c->ends tells
// what follows its whole lines: LINE_OK more input; LINE_END nothing, or
// what ends the input there: LINE_CANNOT_READ, LINE_TOO_LONG,
// LINE_READ_NO_MEMORY (no block for the chunk) or LINE_OVER_LIMIT; p->rd
// is then a line reader whose next line is the first one not in c, in the
// block of c or of prev.
void read_next(pool *p, chunk *c, const chunk *prev);
// The reader thread: chunks 1 and on, until the input ends or it is told
// to stop; then sets p->made and clears p->reading.
void read_input_chunks(void *arg);
// Tells the reader thread to read no more, and waits for it unless it
// may wait in a read for good (a pipe on standard input, which nobody
// closes: the pool is then left to it). Returns nonzero when it was left.
int stop_reading(pool *p);

// ordered_writer.cpp: writes chunk after chunk in input order, chunk 0
// being read already. Returns what ended the input, as filter_threaded.
int write_in_order(pool *p, const char *label, int *matched);
// Filters on this thread alone, from chunk c (chunk 0) on. Returns what
// ended the input, as filter_threaded, but never LINE_STACK_OVERFLOW.
int filter_alone(pool *p, chunk *c, const char *label, int *matched);

#endif
