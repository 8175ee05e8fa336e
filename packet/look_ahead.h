#pragma once
// Reading areas ahead of the scan on a small pool of threads, for storage
// where every lookup is a round trip (a NAS mount): while the scan writes
// area i, workers read the next few areas and spread their lookups among
// themselves in slices. The scan still takes the areas strictly in order,
// one at a time, and writes them itself, so the packet is the sequential
// one byte for byte.
//
// Bounds: at most kMaxThreads workers, `areas_ahead` areas read beyond the
// one being taken (memory: those areas' data), and no worker outlives the
// pool: its destructor stops them between two slices and joins them.
// Each worker has a Dos of its own (a Dos belongs to one thread).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/dos/files.h"
#include "packet/scan_stop.h"

namespace packet {

// One area's data read ahead, and the slices of work it still has.
class AheadArea {
 public:
  virtual ~AheadArea() = default;
  virtual std::size_t slices() const { return 0; }
  // `stopping` turns true when the scan ends early: the rest of the slice
  // is not needed.
  virtual void run_slice(const machine::Dos& dos, std::size_t slice,
                         const std::atomic<bool>& stopping) {
    (void)dos;
    (void)slice;
    (void)stopping;
  }
};

class LookAhead {
 public:
  static constexpr int kMaxThreads = 16;

  // read(dos, k, stopping) reads the k-th of `count` areas on a worker;
  // never null, whatever it holds once `stopping` has turned true.
  using ReadArea = std::function<std::unique_ptr<AheadArea>(const machine::Dos& dos, std::size_t k,
                                                            const std::atomic<bool>& stopping)>;

  LookAhead(const machine::DriveTable& drives, int threads, std::size_t count,
            std::size_t areas_ahead, ReadArea read);
  ~LookAhead();
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // Area k once it is read and all its slices are done, waiting for it with
  // the caller's line checked every 10 ms (ScanStopped). Areas are taken in
  // order, each released before the next; a failure of its reading or of a
  // slice is thrown here, where the sequential scan would have met it.
  AheadArea& take(std::size_t k, ScanStop& stop);
  void release(std::size_t k);

 private:
  struct Slot {
    std::unique_ptr<AheadArea> area;
    std::exception_ptr failure;
    bool read = false;
    std::size_t next_slice = 0;
    std::size_t slices_left = 0;
  };

  void work(const machine::DriveTable& drives);
  void stop_workers();
  // With the lock held: a slice to run, or an area to read; false for none.
  bool next_job(std::size_t& k, std::size_t& slice, bool& is_read);
  bool done(const Slot& slot) const { return slot.read && (slot.failure || slot.slices_left == 0); }

  const std::size_t count_;
  const std::size_t areas_ahead_;
  const ReadArea read_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait here
  std::condition_variable area_done_;   // the scan waits here
  std::vector<Slot> slots_;
  std::size_t taken_ = 0;              // areas before it are released
  std::size_t next_read_ = 0;          // the next area to start reading
  std::atomic<bool> stopping_{false};  // written under mutex_, read anywhere
  std::vector<std::thread> workers_;
};

// The number of lookup threads for `requested` (ScanArguments::lookup_threads)
// and a directory of the scan: 0 asks the storage (a network file system gets
// the pool, a local disk one thread), others are capped at kMaxThreads.
int LookupThreads(int requested, const machine::Dos& dos, std::string_view dos_directory);

}  // namespace packet
