// The simulated PMC's firmware, without threads or time: bytes in, replies out. In
// application mode it waits for the mode-switch sentence; in download mode it answers good
// frames (sync, version, data blocks) and goes back to application mode on the reboot frame.
// The caller says for each byte whether it was sent at the speed of the current mode; bytes
// that were not are garbage to the PMC.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frame_parser.h"
#include "image_collector.h"
#include "pmc_options.h"
#include "sentence_matcher.h"

namespace sim::pmc {

enum class PmcMode { kApplication, kDownload };

const char* mode_name(PmcMode mode);

struct FrameRecord {
  uint8_t command;
  std::vector<uint8_t> data;
};

struct PmcStatus {
  PmcMode mode = PmcMode::kApplication;
  unsigned heard_baud = 0;  // the program side's line speed when last looked at (0: unknown)
  uint64_t mode_switches = 0;
  uint64_t syncs = 0;  // good sync frames, answered or not
  uint64_t version_requests = 0;
  uint64_t blocks = 0;  // data blocks kept
  uint64_t images_received = 0;
  uint64_t images_rejected = 0;  // answered N: the check failed, or the image could not be written
  uint64_t images_unwritten = 0;  // of those, images that checked out but the host could not write
  uint64_t reboots = 0;
  uint64_t bad_frames = 0;
  uint64_t unheard_bytes = 0;  // sent at a speed other than the mode's
  std::string last_rejection;
  std::string last_write_error;  // "cannot write PATH: reason" of the last image not written
  std::vector<uint8_t> last_image;  // the last image accepted, as written
  std::deque<FrameRecord> frames;   // the latest good frames, oldest first
};

struct PmcReply {
  std::string bytes;
  double delay_ms = 0;  // after the frame has arrived, before the reply starts
};

class PmcModel {
 public:
  // Good frames kept in PmcStatus::frames.
  static constexpr size_t kFrameLog = 1024;

  explicit PmcModel(PmcOptions options);

  std::optional<PmcReply> receive(uint8_t byte, bool heard);
  // The line speed of the current mode.
  unsigned baud() const;
  void set_faults(const PmcFaults& faults);
  // Records the program side's speed; true when it changed.
  bool set_heard_baud(unsigned baud);
  const PmcStatus& status() const { return status_; }

 private:
  std::optional<PmcReply> on_frame(const ParsedFrame& frame);
  std::optional<PmcReply> on_block(const ParsedFrame& frame, bool last);
  std::optional<PmcReply> on_image(const ImageCheck& check);
  void enter(PmcMode mode, const char* why);
  // Forgets the image under way.
  void restart_image();
  void record(const ParsedFrame& frame);

  PmcOptions options_;
  unsigned syncs_left_unanswered_ = 0;
  unsigned blocks_seen_ = 0;  // data frames of the image under way, kept or not
  SentenceMatcher sentence_;
  FrameParser parser_;
  ImageCollector collector_;
  PmcStatus status_;
};

}  // namespace sim::pmc
