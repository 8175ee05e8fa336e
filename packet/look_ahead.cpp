/*
 * Runs a pool of workers that read areas and run their slices ahead of a consumer taking them in
 * order. The slots and the counters taken_ and next_read_ are shared under mutex_, while the
 * reading and the slices run unlocked. A worker claims a job through next_job, stores the outcome
 * in the slot and wakes take() when the awaited area is done; release() then moves the window on.
 */
#include "packet/look_ahead.h"

#include <algorithm>

#include "machine/host/open_directory.h"

namespace packet {

LookAhead::LookAhead(const machine::DriveTable& drives, int threads, std::size_t count,
                     std::size_t areas_ahead, ReadArea read)
    : count_(count),
      areas_ahead_(std::max<std::size_t>(areas_ahead, 1)),
      read_(std::move(read)),
      slots_(count) {
  const int workers = std::clamp(threads, 1, kMaxThreads);
  workers_.reserve(static_cast<std::size_t>(workers));
  try {
    // The threads use the other members at once, so workers_ must stay the last one declared.
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, &drives] { work(drives); });
  } catch (...) {
    // The destructor doesn't run when a constructor throws, and destroying a joinable thread would
    // terminate the program.
    stop_workers();  // the threads started so far
    throw;
  }
}

LookAhead::~LookAhead() {
  stop_workers();
}

void LookAhead::stop_workers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

bool LookAhead::next_job(std::size_t& k, std::size_t& slice, bool& is_read) {
  // The area being taken counts as well: with taken_ 0 and two areas ahead, areas 0 to 2 may be
  // read.
  const std::size_t window_end = std::min(count_, taken_ + areas_ahead_ + 1);
  // The earliest area's lookups first: the scan waits for it.
  for (std::size_t i = taken_; i < next_read_ && i < window_end; ++i) {
    Slot& slot = slots_[i];
    // After a failure no further slices of that area are handed out.
    if (slot.read && !slot.failure && slot.area && slot.next_slice < slot.area->slices()) {
      k = i;
      slice = slot.next_slice++;
      is_read = false;
      return true;
    }
  }
  if (next_read_ < window_end) {
    k = next_read_++;
    is_read = true;
    return true;
  }
  return false;
}

void LookAhead::work(const machine::DriveTable& drives) {
  const machine::Dos dos(drives);
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t k = 0;
    std::size_t slice = 0;
    bool is_read = false;
    // The predicate claims the job as it tests for it, under the lock, so no two workers get the
    // same one. stopping_ is tested first so that nothing is claimed during a stop.
    work_ready_.wait(lock, [&] { return stopping_ || next_job(k, slice, is_read); });
    if (stopping_) return;
    Slot& slot = slots_[k];
    AheadArea* const area = slot.area.get();
    lock.unlock();
    std::unique_ptr<AheadArea> read_area;
    std::exception_ptr failure;
    try {
      if (is_read) {
        read_area = read_(dos, k, stopping_);
      } else {
        area->run_slice(dos, slice, stopping_);
      }
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept for take()
      // to rethrow.
      failure = std::current_exception();
    }
    lock.lock();
    if (is_read) {
      slot.area = std::move(read_area);  // never null
      slot.read = true;
      slot.slices_left = slot.area ? slot.area->slices() : 0;
      // A single slice needs no wake-up, because this worker looks for a job again itself.
      if (slot.slices_left > 1) work_ready_.notify_all();  // slices for every worker
    } else {
      --slot.slices_left;
    }
    // The first failure stored is the one reported.
    if (failure && !slot.failure) slot.failure = failure;
    if (k == taken_ && done(slot)) area_done_.notify_one();  // the scan waits for this one
  }
}

AheadArea& LookAhead::take(std::size_t k, ScanStop& stop) {
  std::unique_lock lock(mutex_);
  taken_ = k;  // release() moved the window on already
  while (!done(slots_[k])) {
    // The timeout lets the stop check run even while no area finishes, and the lock is dropped for
    // it so that workers can store results.
    area_done_.wait_for(lock, ScanStop::kInterval);
    lock.unlock();
    stop.check();
    lock.lock();
  }
  if (slots_[k].failure) std::rethrow_exception(slots_[k].failure);
  return *slots_[k].area;
}

void LookAhead::release(std::size_t k) {
  // Declared outside the locked block so that the area's memory is freed after the lock is
  // released.
  std::unique_ptr<AheadArea> gone;
  {
    const std::lock_guard lock(mutex_);
    gone = std::move(slots_[k].area);
    taken_ = k + 1;
  }
  work_ready_.notify_one();  // one more area may be read
}

int LookupThreads(int requested, const machine::Dos& dos, std::string_view dos_directory) {
  if (requested > 0) return std::min(requested, LookAhead::kMaxThreads);
  const machine::Resolution resolution = dos.paths().resolve(dos_directory);
  // A directory that can't be resolved or doesn't exist gets one thread.
  if (resolution.error != machine::DosErrorCode::kNone || !resolution.exists) return 1;
  return machine::on_network_storage(resolution.host) ? LookAhead::kMaxThreads : 1;
}

}  // namespace packet
