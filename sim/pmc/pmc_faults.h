// Faults the simulated PMC can be told to show, for tests and demonstrations. Blocks are
// counted from 1 within each image; a block fault hits that block of every image.
#pragma once

#include <climits>
#include <cstddef>

namespace sim::pmc {

constexpr unsigned kEvery = UINT_MAX;

struct PmcFaults {
  unsigned unanswered_syncs = 0;   // this many sync frames get no answer (kEvery: none is answered)
  unsigned silent_block = 0;       // this block is not answered (and not kept)
  unsigned wrong_ack_block = 0;    // this block is answered with wrong_ack
  char wrong_ack = 'N';
  unsigned slow_ack_block = 0;     // this block (kEvery: each block) is answered slow_ack_ms late
  double slow_ack_ms = 0;
  size_t version_length = 8;       // bytes of the version text sent (fewer: a short version)

  bool hits(unsigned block_fault, unsigned block) const {
    return block_fault == kEvery || (block_fault != 0 && block_fault == block);
  }
};

}  // namespace sim::pmc
