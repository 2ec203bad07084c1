// A sequence of plain records that holds at most a bounded part of itself in memory: records
// go in chunks; while the stores of a spill are small together every chunk stays in memory,
// beyond the spill's memory bound a store's chunks least recently used go to the scratch file
// and come back when read. Reading returns a value; a change goes through set() or update().
//
// One thread at a time: reading loads chunks.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "spill.h"

namespace gpsreport {

template <typename T>
class SpillStore {
  static_assert(std::is_trivially_copyable_v<T>, "a spill store holds plain records");

 public:
  SpillStore() : SpillStore(Spill::Shared()) {}
  explicit SpillStore(std::shared_ptr<Spill> spill)
      : spill_(std::move(spill)), per_chunk_(std::max<size_t>(1, spill_->limits().chunk_bytes / sizeof(T))) {}
  ~SpillStore() { Release(); }
  SpillStore(SpillStore&& o) noexcept { Take(o); }
  SpillStore& operator=(SpillStore&& o) noexcept {
    if (this != &o) {
      Release();
      Take(o);
    }
    return *this;
  }
  SpillStore(const SpillStore&) = delete;
  SpillStore& operator=(const SpillStore&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::shared_ptr<Spill>& spill() const { return spill_; }
  // Chunks now in memory, and those that have a place in the file.
  size_t resident_chunks() const { return resident_.size(); }
  size_t spilled_chunks() const {
    return static_cast<size_t>(std::count_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.slot >= 0; }));
  }

  void push_back(const T& value) {
    if (size_ % per_chunk_ == 0) chunks_.emplace_back();
    T* data = Load(size_ / per_chunk_);
    data[size_ % per_chunk_] = value;
    chunks_.back().dirty = true;
    ++size_;
  }

  T operator[](size_t i) const { return Load(i / per_chunk_)[i % per_chunk_]; }
  T at(size_t i) const {
    if (i >= size_) throw std::out_of_range("SpillStore::at");
    return (*this)[i];
  }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[size_ - 1]; }

  void set(size_t i, const T& value) {
    update(i, [&](T& item) { item = value; });
  }
  // Changes item i in place: `change(T&)`, which must not use this store (its chunk could go).
  template <typename Change>
  void update(size_t i, Change change) {
    size_t c = i / per_chunk_;
    T* data = Load(c);
    chunks_[c].dirty = true;
    change(data[i % per_chunk_]);
  }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;
    const_iterator(const SpillStore* store, size_t i) : store_(store), i_(i) {}
    T operator*() const { return (*store_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const SpillStore* store_;
    size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  struct Chunk {
    std::unique_ptr<T[]> data;  // null while the chunk is only in the file
    int64_t slot = -1;          // its place in the file, -1 before it first went there
    bool dirty = false;         // changed since it was last written
    uint64_t used = 0;          // when it was last loaded or touched
  };

  // Chunks a store keeps in memory however full the spill is.
  static constexpr size_t kMinResident = 2;

  size_t ChunkBytes() const { return per_chunk_ * sizeof(T); }

  void Release() {
    if (spill_) spill_->Hold(-static_cast<int64_t>(resident_.size() * ChunkBytes()));
    resident_.clear();
    chunks_.clear();
  }
  void Take(SpillStore& o) {
    spill_ = std::move(o.spill_);
    per_chunk_ = o.per_chunk_;
    size_ = std::exchange(o.size_, 0);
    chunks_ = std::move(o.chunks_);
    resident_ = std::move(o.resident_);
    clock_ = o.clock_;
    last_ = std::exchange(o.last_, static_cast<size_t>(-1));
    o.chunks_.clear();
    o.resident_.clear();
  }

  // Chunk c in memory; when the spill is full, this store's least recently used one goes to
  // the file to make room.
  T* Load(size_t c) const {
    Chunk& chunk = chunks_[c];
    if (c == last_ && chunk.data) return chunk.data.get();
    chunk.used = ++clock_;
    last_ = c;
    if (chunk.data) return chunk.data.get();
    std::unique_ptr<T[]> buffer;
    if (resident_.size() >= kMinResident && spill_->Full(ChunkBytes()) && spill_->Writable()) buffer = Evict(c);
    if (!buffer) {
      buffer = std::make_unique<T[]>(per_chunk_);
      spill_->Hold(static_cast<int64_t>(ChunkBytes()));
    }
    if (chunk.slot >= 0 && !spill_->Read(chunk.slot, buffer.get(), ChunkBytes())) std::fill_n(buffer.get(), per_chunk_, T{});
    chunk.data = std::move(buffer);
    resident_.push_back(c);
    return chunk.data.get();
  }

  // The buffer of the chunk least recently used, written out; null when none can go.
  std::unique_ptr<T[]> Evict(size_t keep) const {
    auto oldest = resident_.end();
    for (auto it = resident_.begin(); it != resident_.end(); ++it)
      if (*it != keep && (oldest == resident_.end() || chunks_[*it].used < chunks_[*oldest].used)) oldest = it;
    if (oldest == resident_.end()) return nullptr;
    Chunk& victim = chunks_[*oldest];
    if (victim.dirty || victim.slot < 0) {
      if (victim.slot < 0) victim.slot = spill_->Allocate();
      // Without a file to hold it, memory does.
      if (victim.slot < 0 || !spill_->Write(victim.slot, victim.data.get(), ChunkBytes())) return nullptr;
      victim.dirty = false;
    }
    std::unique_ptr<T[]> buffer = std::move(victim.data);
    resident_.erase(oldest);
    return buffer;
  }

  std::shared_ptr<Spill> spill_;
  size_t per_chunk_ = 1;
  size_t size_ = 0;
  mutable std::vector<Chunk> chunks_;
  mutable std::vector<size_t> resident_;  // chunks with data, by index
  mutable uint64_t clock_ = 0;
  mutable size_t last_ = static_cast<size_t>(-1);
};

}  // namespace gpsreport
