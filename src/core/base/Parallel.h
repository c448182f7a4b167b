// Work cut into chunks that are made on several threads and used in their order: the texts of a
// file's lines made side by side and written one after the other, for instance.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The threads that work side by side, the caller's included: the machine's cores, at most 8, or
// the count the environment variable TESSAREL_THREADS gives.
size_t WorkingThreads();

// Makes chunks 0 .. count - 1 with make(i, text), text empty at the call, on WorkingThreads()
// threads (the caller's among them), and gives each text to take(text) on the caller's thread in
// chunk order. make must only read what other chunks read, and write its own text; a few texts
// per thread are held at once. An exception from make or take stops the work and is thrown again
// here, once every thread stopped.
void ForEachChunkInOrder(size_t count, const std::function<void(size_t, std::string &)> &make,
                         const std::function<void(std::string_view)> &take);
// The same, with prepare(i) called on the caller's thread, in chunk order, before chunk i is
// made: for the work that must stay on one thread (the conversion service, a look-up that keeps
// state), done while other chunks are made.
void ForEachChunkInOrder(size_t count, const std::function<void(size_t)> &prepare,
                         const std::function<void(size_t, std::string &)> &make,
                         const std::function<void(std::string_view)> &take);

// Items 0 .. count - 1 written by item(i, text), which appends item i's text, in chunks of
// perChunk items made side by side (ForEachChunkInOrder) and given to take in item order.
template <typename Item>
void ForEachItemInOrder(size_t count, size_t perChunk, Item &&item, const std::function<void(std::string_view)> &take) {
  ForEachChunkInOrder((count + perChunk - 1) / perChunk,
                      [&](size_t c, std::string &text) {
                        const size_t end = count - c * perChunk < perChunk ? count : (c + 1) * perChunk;
                        for (size_t i = c * perChunk; i < end; ++i)
                          item(i, text);
                      },
                      take);
}
