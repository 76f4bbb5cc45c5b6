#pragma once
// ParallelRows: runs a loop over the rows of a picture on several threads.
//
// The rows [0, count) are cut into bands of consecutive rows; the calling
// thread and up to ImagingThreadCount() - 1 helper threads take bands from a
// shared counter until none is left, so that a slow thread (the machine may
// be busy) holds up at most one band. The call returns when every band is
// done and every helper is joined. A band that throws stops the others from
// taking new bands; the first exception is raised again in the caller once
// all helpers are joined, so a join never waits longer than one band.
//
// The body must write only what belongs to its rows (its output rows, its
// own scratch memory): bands run at the same time in any order. Work smaller
// than minRowsPerThread rows a thread runs on the calling thread alone, as
// does any call while ImagingThreadCount() is 1.

#include <functional>

// The number of threads a picture loop may use: the count forced by
// CScopedImagingThreads, else the processors this process may run on.
int ImagingThreadCount();

// Runs body(firstRow, endRow) over bands covering [0, count) exactly once.
void ParallelRows(int count, int minRowsPerThread, const std::function<void(int firstRow, int endRow)>& body);

// Forces the thread count of picture loops while it lives (tests and
// benchmarks compare one thread with many), and restores the previous
// forced count, if any, when it goes. A count below 1 is taken as 1. While a
// count is forced, loops are split whatever their size (minRowsPerThread is
// not applied), so that tests can split small pictures.
class CScopedImagingThreads {
 public:
  explicit CScopedImagingThreads(int count);
  ~CScopedImagingThreads();
  CScopedImagingThreads(const CScopedImagingThreads&) = delete;
  CScopedImagingThreads& operator=(const CScopedImagingThreads&) = delete;

 private:
  int m_previous;
};
